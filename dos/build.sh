#!/usr/bin/env bash
# Builds DOS programs: flat 32-bit images of our freestanding C++ behind the extender stub.
#
# Usage: dos/build.sh [BUILD_DIR]       (default: build-dos)
#   BUILD_DIR/kit/          the kit for DOS programs of one's own (docs/dos-programming.md):
#                           lib/libkvtplayer.a, include/, stub/, link.sh, cxxflags, example/
#   BUILD_DIR/KVTDEMO.EXE   the demo, from demo/ and the tune's source, linked with the kit
#   BUILD_DIR/KVTPLAY.EXE   the kit's example, built from the kit alone
#   BUILD_DIR/STUBCHK.EXE   the extender's own checks (tests/dos/programs)
#   BUILD_DIR/EXITCHK.EXE   the ways out of a playing program (tests/dos/programs)
#   BUILD_DIR/PROBE.COM     reports the state a program left the machine in
#   BUILD_DIR/HOSTSTUB.COM  answers as a VCPI server and a DPMI host would be found
#   BUILD_DIR/DPMIHOST.COM  a small DPMI host that runs one client on a processor in real mode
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
          -nostdlib -Wall -Wextra
          # Call arguments stored into space reserved once per function, on a stack kept to
          # 4-byte alignment, rather than pushed and popped around every port call.
          -mpreferred-stack-boundary=2 -maccumulate-outgoing-args)
own_flags=(-Werror)

# compile SOURCE [extra flags...]: prints the object's path. The project's own sources
# include from the source tree, the kit's example only from the kit.
compile() {
    local src=$1; shift
    local o="$obj/$(echo "${src#"$root"/}" | tr '/' '_').o"
    local include=$root
    [ "${src#"$out"/kit/}" = "$src" ] || include=$out/kit/include
    case $src in
        *.asm) nasm -f elf32 "$@" -o "$o" "$src" ;;
        *) "$cxx" "${cxxflags[@]}" -I"$include" "$@" -c "$src" -o "$o" ;;
    esac
    echo "$o"
}

host_objects=(
    "$(compile "$root/dos/host/host_dos.cpp" "${own_flags[@]}")"
    "$(compile "$root/dos/host/host_dos.asm")"
    "$(compile "$root/dos/stub/runtime.cpp" "${own_flags[@]}")"
)

nasm -f bin -o "$out/KEYAFTER.COM" "$root/dos/keyafter.asm"
nasm -f bin -o "$out/PROBE.COM" "$root/tests/dos/programs/probe.asm"
nasm -f bin -o "$out/HOSTSTUB.COM" "$root/tests/dos/programs/host_standin.asm"
nasm -f bin -o "$out/DPMIHOST.COM" "$root/tests/dos/programs/dpmi_standin.asm"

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
# The player and the driver reach the card with the in and out instructions inline
# (host/port_instructions.h); the host layer keeps the callable port services for programs.
core_objects=()
for src in "$root"/player/*.cpp "$root"/gus/*.cpp; do
    core_objects+=("$(compile "$src" -DKVT_HOST_INLINE_PORTS)")
done
core_objects+=("$(compile "$root/dos/host/timer_entry.cpp" "${own_flags[@]}")"
               "$(compile "$root/dos/host/timer_entry.asm")")

# The kit: one library with the player, the card driver and the DOS host layer, the two
# headers a program includes, the stub's sources, the link script and the example.
kit=$out/kit
rm -rf "$kit.tmp"
mkdir -p "$kit.tmp/lib" "$kit.tmp/include/player" "$kit.tmp/include/host" "$kit.tmp/stub" \
         "$kit.tmp/example"
ar rcs "$kit.tmp/lib/libkvtplayer.a" "${host_objects[@]}" "${core_objects[@]}"
cp "$root/player/player.h" "$kit.tmp/include/player/"
cp "$root/host/host.h" "$root/host/port_instructions.h" "$kit.tmp/include/host/"
cp "$root/dos/stub/extender.asm" "$root/dos/stub/dpmi_client.asm" "$root/dos/stub/start.asm" \
   "$root/dos/stub/program.ld" "$kit.tmp/stub/"
cp "$root/dos/kit/link.sh" "$kit.tmp/"
cp "$root/dos/kit/kvtplay.cpp" "$kit.tmp/example/"
# The compiler flags every object of a kit program is built with, one line.
echo "${cxxflags[*]}" > "$kit.tmp/cxxflags"
rm -rf "$kit"
mv "$kit.tmp" "$kit"
link() {
    KVT_DOS_CXX=$cxx "$kit/link.sh" "$@"
}
library=$kit/lib/libkvtplayer.a

# The example, from the kit's own files only.
link "$out/KVTPLAY.EXE" kvtplay_main \
    "$(compile "$kit/example/kvtplay.cpp" "${own_flags[@]}")" "$library"

tune_object=$(compile "$tune")
link "$out/KVTDEMO.EXE" demo_main "$(compile "$root/demo/demo_main.cpp")" "$tune_object" \
    "$library"

# The extender's checks.
link "$out/STUBCHK.EXE" stub_checks_main \
    "$(compile "$root/tests/dos/programs/stub_checks.cpp" "${own_flags[@]}")" \
    "$(compile "$root/tests/dos/programs/count_irq0.asm")" "$library"
link "$out/EXITCHK.EXE" exit_checks_main \
    "$(compile "$root/tests/dos/programs/exit_checks.cpp" "${own_flags[@]}")" \
    "$(compile "$root/tests/dos/programs/fault_in_irq0.asm")" "$tune_object" "$library"
echo "$out/KVTDEMO.EXE"

