#!/usr/bin/env bash
# Builds DOS programs: flat 32-bit images of our freestanding C++ behind the extender stub.
#
# Usage: dos/build.sh [BUILD_DIR]       (default: build-dos)
#   BUILD_DIR/KVTDEMO.EXE   the demo, from player/, gus/, demo/ and the tune's source
#   BUILD_DIR/STUBCHK.EXE   the extender's own checks (tests/dos/programs)
#   BUILD_DIR/KEYAFTER.COM  a resident program that types a key after a delay (for runs)
# The tune's C++ source comes from the hosted build's generator: KVT_TUNE_SOURCE names it,
# or the newest demo/copper_lantern_image.cpp in build/ or build-*/ is used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-dos}" && cd "${1:-build-dos}" && pwd)
obj=$out/obj
mkdir -p "$obj"

cxx=${KVT_DOS_CXX:-g++}
cxxflags=(-m32 -march=i386 -O2 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti
          -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector
          -fno-pic -fno-pie -fcf-protection=none -fno-tree-loop-distribute-patterns
          -nostdlib -Wall -Wextra -I"$root"
          # Call arguments stored into space reserved once per function, on a stack kept to
          # 4-byte alignment, rather than pushed and popped around every port call.
          -mpreferred-stack-boundary=2 -maccumulate-outgoing-args)
own_flags=(-Werror)

# compile SOURCE [extra flags...]: prints the object's path.
compile() {
    local src=$1; shift
    local o="$obj/$(echo "${src#"$root"/}" | tr '/' '_').o"
    case $src in
        *.asm) nasm -f elf32 "$@" -o "$o" "$src" ;;
        *) "$cxx" "${cxxflags[@]}" "$@" -c "$src" -o "$o" ;;
    esac
    echo "$o"
}

# link NAME MAIN OBJECTS...: the image NAME.bin and the program NAME.EXE.
link() {
    local name=$1 main=$2; shift 2
    local start
    start=$(compile "$root/dos/stub/start.asm" -DPROGRAM_MAIN="$main")
    mv "$start" "$obj/start_$name.o"
    "$cxx" -m32 -nostdlib -static -no-pie -Wl,-T,"$root/dos/stub/program.ld" \
        -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments \
        -o "$obj/$name.elf" "$obj/start_$name.o" "$@"
    # A 386 or 486 faults on endbr32 (F3 0F 1E FB): none may reach the image.
    if objdump -d "$obj/$name.elf" | grep -q endbr32; then
        echo "$name: the image contains endbr32" >&2
        exit 1
    fi
    objcopy -O binary "$obj/$name.elf" "$obj/$name.bin"
    local memory
    memory=$((0x$(nm "$obj/$name.elf" | awk '$3 == "__image_end" { print $1 }')))
    nasm -f bin -DIMAGE_FILE="'$obj/$name.bin'" -DIMAGE_MEMORY="$memory" \
        -o "$out/$name.EXE.tmp" "$root/dos/stub/extender.asm"
    mv "$out/$name.EXE.tmp" "$out/$name.EXE"
}

host_objects=(
    "$(compile "$root/dos/host/host_dos.cpp" "${own_flags[@]}")"
    "$(compile "$root/dos/host/host_dos.asm")"
    "$(compile "$root/dos/stub/runtime.cpp" "${own_flags[@]}")"
)

# The extender's checks.
link STUBCHK stub_checks_main "${host_objects[@]}" \
    "$(compile "$root/tests/dos/programs/stub_checks.cpp" "${own_flags[@]}")" \
    "$(compile "$root/tests/dos/programs/count_irq0.asm")"

nasm -f bin -o "$out/KEYAFTER.COM" "$root/dos/keyafter.asm"

# The demo, when its sources are there.
tune=${KVT_TUNE_SOURCE:-}
if [ -z "$tune" ]; then
    tune=$(ls -t "$root"/build/demo/copper_lantern_image.cpp "$root"/build-*/demo/copper_lantern_image.cpp 2>/dev/null \
           | head -n 1 || true)
fi
if [ ! -f "$root/demo/demo_main.cpp" ] || [ -z "$tune" ] || [ ! -f "$tune" ]; then
    echo "dos/build.sh: the demo's sources are not there yet (demo/demo_main.cpp and the" \
         "generated tune source; build the hosted demo first or set KVT_TUNE_SOURCE)" >&2
    exit 2
fi
core_objects=()
for src in "$root"/player/*.cpp "$root"/gus/*.cpp; do
    core_objects+=("$(compile "$src")")
done
core_objects+=("$(compile "$root/dos/host/timer_entry.cpp" "${own_flags[@]}")"
               "$(compile "$root/dos/host/timer_entry.asm")")
link KVTDEMO demo_main "${host_objects[@]}" "${core_objects[@]}" \
    "$(compile "$root/demo/demo_main.cpp")" "$(compile "$tune")"
echo "$out/KVTDEMO.EXE"
