#!/usr/bin/env bash
# Runs a DOS program in DOSBox, unattended and headless, and reports what it did.
#
# Usage: dos/run.sh [options] PROGRAM.EXE
#   --dir DIR           the folder mounted as C:, kept afterwards (default: a temporary
#                       folder, removed at the end)
#   --gus on|off        the emulated Gravis UltraSound (default on; ULTRASND=240,3,3,5,5)
#   --ems on|off        DOSBox's EMS memory, and with it its VCPI server, which puts the
#                       processor into virtual 8086 mode (default off)
#   --cpu TYPE          DOSBox 0.74's cputype: auto, 386, 386_slow, 386_prefetch,
#                       486_slow or pentium_slow (default auto); anything else is refused,
#                       since DOSBox would quietly run its auto type instead
#   --cycles N|max      emulated instructions per millisecond (default max)
#   --key TENTHS        press Enter after this many tenths of a second of emulated time
#                       (KEYAFTER.COM, found next to the program)
#   --record FILE.raw   record the audio: signed 16-bit little-endian stereo, 44,100 Hz,
#                       through SDL's disk driver (paced by the wall clock)
#   --capture FILE.wav  record DOSBox's own capture, exact in emulated time, from the
#                       program's start (needs Xvfb and xdotool: the capture key goes to a
#                       window on a virtual screen)
#   --args TEXT         the program's command line
#   --file PATH         copy PATH into the mounted folder too, under its upper-case name,
#                       for the program or the --before commands (repeatable)
#   --keyboard          before the program (after the --before commands), wait for Enter
#                       typed on DOSBox's keyboard, which goes through IRQ 1 and the BIOS
#                       keyboard handler (needs Xvfb and xdotool, as --capture)
#   --set NAME=VALUE    set a DOS environment variable for the program (repeatable)
#   --before COMMAND    a DOS command to run before the program, for instance an earlier
#                       run of it (repeatable; --set and --before keep their order)
#   --timeout SECONDS   give up after this long (default 60): exit status 124
#   --window            show DOSBox's window and play through the sound device, with the
#                       program's output on its screen (no timeout, nothing recorded)
# The program's standard output is copied to ours and its exit code becomes our exit status;
# DIR keeps OUT.TXT (the output), RC.TXT (the exit code) and DOSBOX.LOG.
set -euo pipefail

dir="" gus=on cpu=auto cycles=max key="" record="" capture="" timeout=60 window=no args="" ems=off keyboard=no
lines=() files=()
while [ $# -gt 1 ]; do
    case $1 in
        --dir) dir=$2; shift 2 ;;
        --gus) gus=$2; shift 2 ;;
        --cpu) cpu=$2; shift 2 ;;
        --ems) ems=$2; shift 2 ;;
        --cycles) cycles=$2; shift 2 ;;
        --key) key=$2; shift 2 ;;
        --record) record=$2; shift 2 ;;
        --capture) capture=$2; shift 2 ;;
        --args) args=" $2"; shift 2 ;;
        --file) files+=("$2"); shift 2 ;;
        --set) lines+=("set $2"); shift 2 ;;
        --before) lines+=("$2"); shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --window) window=yes; shift ;;
        --keyboard) keyboard=yes; shift ;;
        *) echo "dos/run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: dos/run.sh [options] PROGRAM.EXE" >&2; exit 2; }
program=$1
[ -f "$program" ] || { echo "dos/run.sh: $program: no such program" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dos/run.sh: dosbox is not installed" >&2; exit 2; }

if [ -z "$dir" ]; then
    # A folder of our own goes again when we end, however we end.
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kvtdos.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -f "$dir/OUT.TXT" "$dir/RC.TXT"
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$dir/$name"
for file in ${files[@]+"${files[@]}"}; do
    [ -f "$file" ] || { echo "dos/run.sh: $file: no such file" >&2; exit 2; }
    cp "$file" "$dir/$(basename "$file" | tr '[:lower:]' '[:upper:]')"
done
mkdir -p "$dir/ULTRASND"

case $cpu in
    auto) core=auto ;;
    # The types other than auto run on the normal core: the dynamic one ignores them.
    386 | 386_slow | 386_prefetch | 486_slow | pentium_slow) core=normal ;;
    *)
        echo "dos/run.sh: unknown --cpu $cpu (DOSBox 0.74 knows auto, 386, 386_slow," \
             "386_prefetch, 486_slow, pentium_slow)" >&2
        exit 2
        ;;
esac
[[ $cycles =~ ^(max|[1-9][0-9]*)$ ]] ||
    { echo "dos/run.sh: --cycles takes a number or max, not $cycles" >&2; exit 2; }
for setting in "gus:$gus" "ems:$ems"; do
    case ${setting#*:} in
        on | off) ;;
        *) echo "dos/run.sh: --${setting%%:*} takes on or off, not ${setting#*:}" >&2; exit 2 ;;
    esac
done
ems_enabled=false
[ "$ems" = on ] && ems_enabled=true
gus_enabled=true
cycles_setting=max
[ "$cycles" = max ] || cycles_setting="fixed $cycles"
[ "$gus" = off ] && gus_enabled=false

{
    echo '@echo off'
    for line in ${lines[@]+"${lines[@]}"}; do echo "$line"; done
    if [ "$keyboard" = yes ]; then
        # The key is typed once READY.TXT shows that everything before has run.
        echo 'echo ready> READY.TXT'
        echo 'pause > NUL'
    fi
    if [ -n "$key" ]; then
        cp "$(dirname "$program")/KEYAFTER.COM" "$dir/KEYAFTER.COM"
        echo "KEYAFTER $key"
    fi
    # The capture key is sent while the batch file waits here.
    [ -n "$capture" ] && echo 'pause > NUL'
    if [ "$window" = yes ]; then
        echo "$name$args"
    else
        echo "$name$args > OUT.TXT"
    fi
    # The exit code by the errorlevel ladder: the last line written is the code.
    echo 'echo 0>> RC.TXT'
    for n in $(seq 1 255); do echo "if errorlevel $n echo $n>> RC.TXT"; done
} | sed 's/$/\r/' > "$dir/RUN.BAT"

cat > "$dir/dosbox.conf" <<CONF
[sdl]
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
captures=$dir
[cpu]
core=$core
cputype=$cpu
cycles=$cycles_setting
[mixer]
nosound=false
rate=44100
blocksize=1024
prebuffer=20
[sblaster]
sbtype=none
[gus]
gus=$gus_enabled
gusrate=44100
gusbase=240
gusirq=5
gusdma=3
ultradir=C:\\ULTRASND
[speaker]
pcspeaker=false
tandy=off
disney=false
[dos]
xms=true
ems=$ems_enabled
umb=true
[autoexec]
mount c "$dir"
c:
call RUN.BAT
exit
CONF

if [ "$window" = yes ]; then
    dosbox -conf "$dir/dosbox.conf" -exit >"$dir/DOSBOX.LOG" 2>&1 || true
    exit "$(tr -d '\r' < "$dir/RC.TXT" 2>/dev/null | tail -n 1 || echo 125)"
fi
# DOSBox on a virtual screen. With --capture, ctrl+F6 starts its wave capture and Return ends
# the pause before the program; the capture is closed when DOSBox exits. With --keyboard,
# Return ends the pause that follows the --before commands.
run_on_screen() {
    # Xvfb picks a free display and writes its number when it is ready.
    rm -f "$dir/XDISPLAY"
    Xvfb -displayfd 3 -screen 0 800x600x24 3>"$dir/XDISPLAY" >/dev/null 2>&1 &
    local xvfb=$!
    local tries=0
    while [ ! -s "$dir/XDISPLAY" ] && [ $tries -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
    local display
    display=$(tr -d '\n' < "$dir/XDISPLAY")
    local sound=("${audio[@]}")
    if [ -n "$capture" ]; then
        rm -f "$dir"/*.wav
        sed -i 's/^nosound=false/nosound=true/' "$dir/dosbox.conf"
        sound=(SDL_AUDIODRIVER=dummy)
    fi
    rm -f "$dir/READY.TXT"
    env DISPLAY=":$display" "${sound[@]}" timeout "$timeout" \
        dosbox -conf "$dir/dosbox.conf" -exit >"$dir/DOSBOX.LOG" 2>&1 &
    local box=$!
    local window
    window=$(DISPLAY=":$display" timeout 20 xdotool search --sync --onlyvisible --name DOSBox | head -n 1)
    sleep 0.5
    if [ -n "$capture" ]; then
        DISPLAY=":$display" xdotool windowfocus --sync "$window" key --delay 100 ctrl+F6 Return
    fi
    if [ "$keyboard" = yes ]; then
        while [ ! -f "$dir/READY.TXT" ] && kill -0 "$box" 2>/dev/null; do sleep 0.1; done
        sleep 0.3
        DISPLAY=":$display" xdotool windowfocus --sync "$window" key Return 2>/dev/null || true
    fi
    local status=0
    wait "$box" || status=$?
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    if [ "$status" -eq 124 ]; then
        echo "dos/run.sh: $name did not finish within $timeout s" >&2
        exit 124
    fi
    if [ -n "$capture" ]; then
        local wav
        wav=$(ls "$dir"/*.wav 2>/dev/null | head -n 1 || true)
        [ -n "$wav" ] || { echo "dos/run.sh: DOSBox made no capture (see $dir/DOSBOX.LOG)" >&2; exit 125; }
        mv "$wav" "$capture"
    fi
    [ -f "$dir/RC.TXT" ] || { echo "dos/run.sh: $name did not come back to DOS" >&2; exit 125; }
    [ -f "$dir/OUT.TXT" ] && cat "$dir/OUT.TXT"
}

audio=(SDL_AUDIODRIVER=dummy)
if [ -n "$record" ]; then
    # Without the delay the disk driver runs faster than real time and DOSBox's mixer
    # squeezes the sound: the pitch comes out several times too high.
    audio=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$record" SDL_DISKAUDIODELAY=23)
fi
if [ -n "$capture" ] || [ "$keyboard" = yes ]; then
    run_on_screen
    exit "$(tr -d '\r' < "$dir/RC.TXT" | tail -n 1)"
fi
status=0
env SDL_VIDEODRIVER=dummy "${audio[@]}" timeout "$timeout" \
    dosbox -conf "$dir/dosbox.conf" -exit >"$dir/DOSBOX.LOG" 2>&1 || status=$?
if [ "$status" -eq 124 ]; then
    echo "dos/run.sh: $name did not finish within $timeout s" >&2
    exit 124
fi
if [ ! -f "$dir/RC.TXT" ]; then
    echo "dos/run.sh: $name did not come back to DOS (see $dir/DOSBOX.LOG)" >&2
    exit 125
fi
[ -f "$dir/OUT.TXT" ] && cat "$dir/OUT.TXT"
exit "$(tr -d '\r' < "$dir/RC.TXT" | tail -n 1)"
