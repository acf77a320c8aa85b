#!/usr/bin/env bash
# Plays the synthetic data set's first mission with the real corvexa in a
# virtual X screen and saves one picture of each screen into a folder:
#   scripts/screenshots.sh /tmp/corvexa-pictures
# It uses the Release build of scripts/run.sh (CORVEXA_RUN_BUILD, or build/),
# built when missing, and the data set of scripts/write-synthetic-data.sh
# (or the folder CORVEXA_SYNTHETIC_DATA names). Installs what it needs to
# drive the window: xvfb, xdotool, x11-apps (xwd), x11-utils (xwininfo),
# netpbm and python3. Every wait is for what the step needs (a change of the
# picture, a line of the log) with generous limits, so that a busy machine
# only makes it slower.
#
# The run passes only when the mission was won: the log says so and the
# debriefing's status reads "COMPLETED". Otherwise it fails, keeping the
# debriefing's picture and showing the log's last lines. Pictures are named
# for what they show (the won or lost film, the debriefing of a completed or
# failed mission). CORVEXA_SCREENSHOTS_LOSE=1 makes the squad kill itself
# instead, to see that failure.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <folder for the pictures>" >&2; exit 1; }
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
pictures=$(cd "$1" && pwd)

packages=(xvfb xauth xdotool x11-apps x11-utils netpbm python3)
"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" screenshots "${packages[@]}"

build=${CORVEXA_RUN_BUILD:-$top/build}
if [ ! -x "$build/bin/corvexa" ]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVEXA_TESTS=OFF -DCORVEXA_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target corvexa
fi
program="$build/bin/corvexa"

# The system's Python, the one installed above: a version manager's shim in
# front of it costs a second a call, and the picture helpers run hundreds of
# times.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

work=$(mktemp -d "${TMPDIR:-/tmp}/corvexa-screenshots.XXXXXX")
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "screenshots: $*" >&2
  if [ -f "$work/output.txt" ]; then
    echo "--- the program's output:" >&2
    tail -n 30 "$work/output.txt" >&2
  fi
  if [ -f "$work/user/game.log" ]; then
    echo "--- the last lines of game.log:" >&2
    tail -n 15 "$work/user/game.log" >&2
  fi
  exit 1
}

data=${CORVEXA_SYNTHETIC_DATA:-}
if [ -z "$data" ]; then
  data="$work/data"
  "$top/scripts/write-synthetic-data.sh" "$data"
fi

# A screen of its own: Xvfb picks a free display number and writes it.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n 1 "$work/display")"

# The squad carries gauss guns (a loadout, the -L option): from where it
# starts they reach the target of mission 1, and a shell's blast kills it
# wherever the shell lands near it, so winning needs no walk and no lucky hit
# (rifle shots often miss, and the hits they make knock the target out of
# the aim), only the cross-hair on the target and the right button held.
# The blast spares no one: only the agent at the east end of the squad's
# row fires, so that no shell leaves through the others, and only at the
# target's corner of the view, so that no shell is fired at a civilian
# crossing the squad's row (the blast of a shell fired there, or of one that
# hits such a civilian at the muzzle, kills the whole squad).
cat >"$work/loadout.txt" <<'LOADOUT'
weapons = gauss
LOADOUT

# SDL's software renderer: Xvfb has no GPU, and the pictures come out the
# same on every machine.
mkdir -p "$work/user"
SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software \
  "$program" -w 1 -d "$data" -u "$work/user" -L "$work/loadout.txt" >"$work/output.txt" 2>&1 &
game_pid=$!

# The program's window once it is on the screen. SDL may open a window and
# close it again while it starts: a window that is gone is looked for anew.
window=""
find_window() {
  local start=$SECONDS
  window=""
  while [ $((SECONDS - start)) -lt 60 ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "corvexa ended before its window opened"
    window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && xwininfo -id "$window" >/dev/null 2>&1 && break
    window=""
    sleep 0.2
  done
  [ -n "$window" ] || fail "no corvexa window on the screen after 60 s"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}
find_window

# The window's picture as a PPM with 8-bit channels, read from xwd's dump by
# its own masks and byte order (xwdtopnm takes the padding byte of a 32-bit
# pixel for a colour, and black comes out blue).
cat >"$work/xwd2ppm.py" <<'PY'
import struct
import sys

data = sys.stdin.buffer.read()
if len(data) < 100:
    sys.exit("xwd2ppm: no picture")
head = struct.unpack(">25I", data[:100])
header_size, width, height = head[0], head[4], head[5]
byte_order, bits_per_pixel, bytes_per_line = head[7], head[11], head[12]
masks, colours = head[14:17], head[19]
start = header_size + colours * 12
if start + bytes_per_line * height > len(data):
    sys.exit("xwd2ppm: picture cut short")
out = bytearray(width * height * 3)
shifts = [(m & -m).bit_length() - 1 if m else 0 for m in masks]
whole_bytes = bits_per_pixel == 32 and all(
    m and m >> s == 0xFF and s % 8 == 0 for m, s in zip(masks, shifts))
if whole_bytes:
    # Each channel is one byte of the pixel: copied a row at a time.
    at = [s // 8 if byte_order == 0 else 3 - s // 8 for s in shifts]
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
        for c in range(3):
            out[y * width * 3 + c:(y + 1) * width * 3:3] = row[at[c]::4]
else:
    size = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    for y in range(height):
        for x in range(width):
            at = start + y * bytes_per_line + x * size
            pixel = int.from_bytes(data[at:at + size], order)
            for c in range(3):
                top = masks[c] >> shifts[c]
                value = (pixel & masks[c]) >> shifts[c]
                out[(y * width + x) * 3 + c] = value * 255 // top if top else 0
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(out))
PY
# How many pixels two pictures of the same size differ in.
cat >"$work/ppmdiff.py" <<'PY'
import sys

a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
if len(a) != len(b):
    print(1 << 30)
    sys.exit(0)
start = a.index(b"255\n") + 4
print(sum(1 for i in range(start, len(a), 3) if a[i:i + 3] != b[i:i + 3]))
PY
differ() {
  "$python" "$work/ppmdiff.py" "$1" "$2"
}
grab() {
  kill -0 "$game_pid" 2>/dev/null || fail "corvexa ended while $step"
  if ! xwd -silent -id "$window" 2>/dev/null | "$python" "$work/xwd2ppm.py" >"$1" 2>/dev/null; then
    find_window
    xwd -silent -id "$window" | "$python" "$work/xwd2ppm.py" >"$1" ||
      fail "$step: the window's picture could not be read"
  fi
}

# Out of the way of every screen's options, so that nothing shows as hovered.
# In gameplay a mouse within 15 pixels of the window's edge scrolls the map:
# there it waits over the empty corner of the view instead.
park="636 396"
park_mouse() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $park
}

click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.3
  park_mouse
}

key() {
  xdotool key "$@"
}

# Waits, polling, until the picture has settled for a second and a half: a
# film played out, a transition over. Blinking marks of an animated screen
# (a few thousand pixels) do not count. Fails after `limit` seconds: the
# limits are generous, for a machine busy with other work.
wait_still() {
  local limit=$1 start=$SECONDS same=0
  grab "$work/still-a.ppm"
  while [ $((SECONDS - start)) -lt "$limit" ]; do
    sleep 0.25
    grab "$work/still-b.ppm"
    if [ "$(differ "$work/still-a.ppm" "$work/still-b.ppm")" -lt 6000 ]; then
      same=$((same + 1))
      [ "$same" -ge 6 ] && return 0
    else
      same=0
    fi
    mv "$work/still-b.ppm" "$work/still-a.ppm"
  done
  fail "$step: the picture did not settle within $limit s"
}

# Waits until the picture differs from the one in $1 by more than blinking
# marks do, then until it settles.
wait_change() {
  local before=$1 limit=$2 start=$SECONDS
  while :; do
    grab "$work/now.ppm"
    [ "$(differ "$before" "$work/now.ppm")" -ge 6000 ] && break
    [ $((SECONDS - start)) -lt "$limit" ] || fail "$step: the picture did not change within $limit s"
    sleep 0.25
  done
  wait_still "$limit"
}

# Does what the arguments say (a key or a click) and waits for the screen it
# leads to: the picture changes, then settles.
act() {
  grab "$work/before.ppm"
  "$@"
  wait_change "$work/before.ppm" 90
}

# Waits until the log says the line, at most `limit` seconds.
wait_log() {
  local line=$1 limit=$2 start=$SECONDS
  until grep -qF "$line" "$work/user/game.log" 2>/dev/null; do
    kill -0 "$game_pid" 2>/dev/null || fail "corvexa ended while $step"
    [ $((SECONDS - start)) -lt "$limit" ] || fail "$step: the log did not say \"$line\" within $limit s"
    sleep 0.25
  done
}

# Saves the picture under its number and name: the window as it is now, or
# the picture already taken that the second argument names. It must differ
# from the one before, or the step did not lead to a new screen.
count=0
last=""
save() {
  local name=$1 ppm
  count=$((count + 1))
  ppm="$work/$(printf '%02d' "$count")-$name.ppm"
  if [ $# -ge 2 ]; then
    cp "$2" "$ppm"
  else
    grab "$ppm"
  fi
  if [ -n "$last" ] && cmp -s "$last" "$ppm"; then
    fail "$step: the picture did not change, the screen was not reached"
  fi
  pnmtopng "$ppm" >"$pictures/$(printf '%02d' "$count")-$name.png" 2>/dev/null
  last=$ppm
  echo "screenshots: $(printf '%02d' "$count")-$name.png"
}

# How many pixels of a picture have the colour "r g b".
pixels_of() {
  ppmhist -noheader "$1" | awk -v r="$2" -v g="$3" -v b="$4" \
    '$1 == r && $2 == g && $3 == b { n += $5 } END { print n + 0 }'
}

# The gameplay screen's panel ends in a line of its own colour down the
# whole height of the window at x = 128; no other screen has it.
in_gameplay() {
  [ "$(pnmcut -left 128 -top 0 -width 1 -height 400 "$1" | pixels_of /dev/stdin 0 195 255)" -ge 380 ]
}

# The debriefing underlines its subtitle from x = 20 in a colour of its own,
# two rows at y = 116 and 117; no other screen has that line.
in_debriefing() {
  [ "$(pnmcut -left 20 -top 116 -width 120 -height 2 "$1" | pixels_of /dev/stdin 243 190 12)" -ge 230 ]
}

# The letters of the debriefing's status (from x = 310 on the row at
# y = 118), counted as runs of columns holding the statistics' colour: the
# menu font leaves a clear column between letters.
cat >"$work/letters.py" <<'PY'
import sys

data = open(sys.argv[1], "rb").read()
fields = data.split(maxsplit=4)
width = int(fields[1])
pixels = fields[4]
ink = bytes((243, 190, 12))
runs, inside = 0, False
for x in range(310, width):
    lit = any(pixels[((118 + y) * width + x) * 3:((118 + y) * width + x) * 3 + 3] == ink
              for y in range(14))
    runs += lit and not inside
    inside = lit
print(runs)
PY
status_letters() {
  "$python" "$work/letters.py" "$1"
}
# The status text of a completed mission, in the English of the engine's
# own language file.
completed_text=$(sed -n 's/^DEBRIEF_MIS_COMP *= *//p' "$top/data/lang/english.lng")
completed_letters=$(printf '%s' "$completed_text" | tr -d ' ' | wc -c)

# The cursor's picture round a window point: the arrow when nothing is under
# it, a cross-hair over a ped. The arrow's own colour tells them apart.
pointer_colour="96 216 232"
over_something() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.15
  grab "$work/probe-full.ppm"
  pnmcut -left $(($1 - 10)) -top $(($2 - 10)) -width 21 -height 21 "$work/probe-full.ppm" >"$work/probe.ppm"
  # shellcheck disable=SC2086
  [ "$(pixels_of "$work/probe.ppm" $pointer_colour)" -lt 20 ]
}

step="showing the title"
# The first picture that is not all black, once it settles.
start=$SECONDS
while :; do
  grab "$work/now.ppm"
  [ "$(pixels_of "$work/now.ppm" 0 0 0)" -lt 200000 ] && break
  [ $((SECONDS - start)) -lt 120 ] || fail "$step: the window stayed black for 120 s"
  sleep 0.25
done
wait_still 120
save title

step="skipping the title film to the main menu"
act click 320 8
save main

step="opening the configuration (F1)"
act key F1
save configuration

step="going back to the main menu (Escape)"
act key Escape
step="opening load and save (F4)"
act key F4
save load-save

step="going back to the main menu (Escape)"
act key Escape
step="beginning the campaign: the world map (F2)"
act key F2
# Country 9: its sprite's origin (290, 70) on the map, its shape 32 x 20 in
# from (16, 12), doubled.
step="choosing country 9 on the world map"
# The country's mark may change only a few pixels: the picture is taken once
# it settles, and must still differ from the map before.
click 354 114
wait_still 90
save world-map

step="opening country 9's briefing"
act click 81 359
save briefing

step="accepting the briefing: the equipment screen"
act click 81 359
save equipment

step="opening research"
act click 80 246
save research

step="going back to the equipment screen (Escape)"
act key Escape
step="accepting the squad: the loading screen"
park="600 40"
grab "$work/before.ppm"
click 80 358
# The loading screen shows for two seconds: caught as soon as it is there.
start=$SECONDS
while :; do
  grab "$work/now.ppm"
  [ "$(differ "$work/before.ppm" "$work/now.ppm")" -ge 6000 ] && break
  [ $((SECONDS - start)) -lt 90 ] || fail "$step: the picture did not change within 90 s"
  sleep 0.1
done
sleep 0.3
save loading

step="starting the mission: gameplay"
wait_log "Mission starts" 120
park_mouse
start=$SECONDS
until grab "$work/now.ppm" && in_gameplay "$work/now.ppm"; do
  [ $((SECONDS - start)) -lt 90 ] || fail "$step: no gameplay screen within 90 s"
  sleep 0.25
done
sleep 1
save gameplay-running
in_gameplay "$last" || fail "$step: no gameplay screen"

step="pausing the game (P)"
# Paused, the running picture stops: it settles.
key p
wait_still 90
save gameplay-paused

step="playing the mission"
key p
sleep 0.5
lose=${CORVEXA_SCREENSHOTS_LOSE:-}
if [ -n "$lose" ]; then
  # The whole squad takes its own life: a lost mission, on purpose.
  key 0
  sleep 0.3
  key ctrl+d
  wait_log "Mission failed" 120
else
  # The agent at the east end of the row, its gun drawn, shoots at the
  # target where it stands.
  key 4
  sleep 0.3
  key F1
  sleep 0.3
fi
# Points round a spot, nearest first: where to look for the target.
offsets=$(awk 'BEGIN { for (y = -24; y <= 24; y += 6) for (x = -30; x <= 30; x += 6)
                         printf "%d %d %d\n", x * x + y * y, x, y }' | sort -n | cut -d" " -f2-)
# The target stands at this point of the first view until it is shot at;
# every round looks for it round there, never near the squad.
aim_x=353
aim_y=249
ended=""
for round in $(seq 1 12); do
  target=""
  if [ -z "$lose" ]; then
    while read -r dx dy <&4; do
      if over_something $((aim_x + dx)) $((aim_y + dy)); then
        target="$((aim_x + dx)) $((aim_y + dy))"
        break
      fi
    done 4<<<"$offsets"
  fi
  if [ -n "$target" ]; then
    set -- $target
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.1
    xdotool mousedown 3
    sleep 2
    xdotool mouseup 3
  fi
  sleep 1
  park_mouse
  sleep 0.5
  # Space goes on to the won film only once the objective is complete, which
  # waits for the target's fall: it is pressed again while the gameplay
  # screen stays. The film is short, so its first frames are caught as they
  # come.
  start=$SECONDS
  pressed=-10
  while [ $((SECONDS - start)) -lt 20 ]; do
    if [ $((SECONDS - pressed)) -ge 2 ]; then
      key space
      pressed=$SECONDS
    fi
    grab "$work/after-space.ppm"
    if ! in_gameplay "$work/after-space.ppm"; then
      ended=yes
      break
    fi
  done
  [ -n "$ended" ] && break
  echo "screenshots: round $round, the mission goes on (aimed at: ${target:-nothing found})"
done
[ -n "$ended" ] || fail "the target was not killed: the mission did not end after 12 rounds"
# How it ended, as the game logged it: the film and the debriefing are
# named for it.
outcome=lost
film=lost-film
if grep -qF "Mission completed" "$work/user/game.log"; then
  outcome=completed
  film=won-film
fi
step="showing the $film"
# The film lasts a moment at the top left of a black window: the black
# pictures before it are passed over. A busy machine may show the debriefing
# before the film is caught; then there is no picture of the film.
start=$SECONDS
while [ "$(pixels_of "$work/after-space.ppm" 0 0 0)" -ge 256000 ]; do
  [ $((SECONDS - start)) -lt 30 ] || fail "$step: the window stayed black for 30 s"
  grab "$work/after-space.ppm"
done
if in_debriefing "$work/after-space.ppm"; then
  echo "screenshots: the $film ended before a picture of it was taken"
else
  save "$film" "$work/after-space.ppm"
fi

step="going on to the debriefing"
# The film runs to its end and the debriefing follows on its own; a click
# goes on from a film that holds its last frame.
start=$SECONDS
clicked=""
until grab "$work/now.ppm" && in_debriefing "$work/now.ppm"; do
  [ $((SECONDS - start)) -lt 180 ] || fail "$step: no debriefing within 180 s"
  if [ -z "$clicked" ] && [ $((SECONDS - start)) -ge 10 ]; then
    click 320 8
    clicked=yes
  fi
  sleep 0.25
done
wait_still 90
grab "$work/debriefing.ppm"
in_debriefing "$work/debriefing.ppm" || fail "$step: no debriefing"
letters=$(status_letters "$work/debriefing.ppm")
if [ "$outcome" = completed ] && [ "$letters" -eq "$completed_letters" ]; then
  save debriefing-mission-completed "$work/debriefing.ppm"
else
  save debriefing-mission-not-completed "$work/debriefing.ppm"
  grep -F "[Mission] [endWithStatus]" "$work/user/game.log" >&2 || true
  fail "the mission was not won: the debriefing's status has $letters letters where \"$completed_text\" has $completed_letters (picture: $pictures/$(printf '%02d' "$count")-debriefing-mission-not-completed.png)"
fi

step="quitting"
# SIGTERM: a job started in the background of a script ignores SIGINT.
kill -TERM "$game_pid"
code=0
wait "$game_pid" || code=$?
game_pid=""
if [ "$code" -ne 0 ]; then
  fail "corvexa ended with code $code"
fi
if grep -q "ERROR:" "$work/output.txt"; then
  fail "the program reported an error"
fi
echo "screenshots: $count pictures in $pictures"
