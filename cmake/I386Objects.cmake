# The freestanding libraries compiled a second time as for the 32-bit DOS target, so that
# every build checks what only holds there (the header copy is the image's 1,872-byte header,
# pointers are 32-bit) and that nothing calls into a runtime the DOS program does not have.
# Needs g++-multilib; without it the i386 objects are skipped.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m32 -march=i386 -ffreestanding")
set(CMAKE_REQUIRED_LINK_OPTIONS "-m32")
check_cxx_source_compiles("#include <stdint.h>\nint main() { return sizeof(void*) == 4 ? 0 : 1; }"
    KVT_HAVE_I386_COMPILER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT KVT_HAVE_I386_COMPILER)
    message(STATUS "No 32-bit compiler (g++-multilib): the i386 objects are skipped")
endif()

# kvt_i386_objects(NAME SOURCES...): an OBJECT library NAME of the sources for the DOS target.
function(kvt_i386_objects name)
    if(NOT KVT_HAVE_I386_COMPILER)
        return()
    endif()
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE
        -m32 -march=i386 -ffreestanding -fno-pic -fno-exceptions -fno-rtti
        # As dos/build.sh: the arguments of a call are stored into space reserved once per
        # function, on a stack kept to 4-byte alignment (nothing on a 386 needs more),
        # instead of being pushed and popped around each of the tick's port calls.
        -mpreferred-stack-boundary=2 -maccumulate-outgoing-args)
    # The port services as the in and out instructions themselves (host/port_instructions.h).
    target_compile_definitions(${name} PRIVATE KVT_HOST_INLINE_PORTS)
    kvt_warnings(${name})
    kvt_freestanding(${name})
endfunction()
