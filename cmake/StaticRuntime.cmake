# kvt_static_runtime(TARGET): a program that carries the C++ runtime inside it. Loading and
# relocating libstdc++ and libgcc at every start costs about 1.7 ms on this kind of machine,
# more than a short render's whole mixing; linked in, the program starts in a third of that.
# Builds with sanitizers keep the shared runtime the sanitizers expect.
function(kvt_static_runtime target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT KVT_SANITIZE)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
