# Warnings for every target of the project; the build is meant to stay clean with them.
function(kvt_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wimplicit-fallthrough
        -Wnon-virtual-dtor -Wcast-align -Wdouble-promotion -Wformat=2)
    # GCC 12 at -O3 reports overlapping copies, reads past the end and uninitialised members
    # inside its own <string>, <vector> and <regex> code (false reports, gone in later GCC);
    # hosted code gets none of these there. The freestanding core, which uses none of that
    # code, turns the uninitialised-member warning back on.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict -Wno-maybe-uninitialized
            -Wno-stringop-overread -Wno-stringop-overflow)
    endif()
    if(KVT_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Flags that keep the player core freestanding: no exceptions, no RTTI, no runtime pieces.
function(kvt_freestanding target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
        -fno-asynchronous-unwind-tables -fno-stack-protector)
    if(NOT KVT_SANITIZE)
        target_compile_options(${target} PRIVATE -Wmaybe-uninitialized)
    endif()
endfunction()
