# Warnings for every target of the project; the build is meant to stay clean with them.
function(kvt_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wimplicit-fallthrough
        -Wnon-virtual-dtor -Wcast-align -Wdouble-promotion -Wformat=2)
    if(KVT_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Flags that keep the player core freestanding: no exceptions, no RTTI, no runtime pieces.
function(kvt_freestanding target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
        -fno-asynchronous-unwind-tables -fno-stack-protector)
endfunction()
