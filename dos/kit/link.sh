#!/usr/bin/env bash
# Links a 32-bit DOS program: the start-up code, the given objects and libraries, laid out
# by the linker script into a flat image, behind the extender stub.
#
# Usage: link.sh OUT.EXE MAIN OBJECT_OR_LIBRARY...
#   MAIN   the program's main function (extern "C", no arguments); what it returns is the
#          exit code
# Needs nasm, and g++ (or KVT_DOS_CXX) with 32-bit support, objcopy, objdump and nm.
# The stub's sources are found beside this script in stub/, or in KVT_DOS_STUB.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: link.sh OUT.EXE MAIN OBJECT_OR_LIBRARY..." >&2; exit 2; }
out=$1 main=$2
shift 2
stub=${KVT_DOS_STUB:-$(cd "$(dirname "$0")" && pwd)/stub}
cxx=${KVT_DOS_CXX:-g++}
name=$(basename "$out")
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtlink.XXXXXX")
trap 'rm -rf "$work"' EXIT

nasm -f elf32 -DPROGRAM_MAIN="$main" -o "$work/start.o" "$stub/start.asm"
"$cxx" -m32 -nostdlib -static -no-pie -Wl,-T,"$stub/program.ld" \
    -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments \
    -o "$work/program.elf" "$work/start.o" "$@"
# A 386 or 486 faults on endbr32 (F3 0F 1E FB): none may reach the image.
if objdump -d "$work/program.elf" | grep -q endbr32; then
    echo "link.sh: $name: the image contains endbr32 (build with -fcf-protection=none)" >&2
    exit 1
fi
objcopy -O binary "$work/program.elf" "$work/program.bin"
memory=$((0x$(nm "$work/program.elf" | awk '$3 == "__image_end" { print $1 }')))
nasm -f bin -I"$stub/" -DIMAGE_FILE="'$work/program.bin'" -DIMAGE_MEMORY="$memory" \
    -o "$out.tmp" "$stub/extender.asm"
mv "$out.tmp" "$out"
