#!/usr/bin/env bash
# The game in a real X11 window under Xvfb, driven by real key and mouse
# events (xdotool) as a player would: a first start (full screen) on a
# display of the given size, a name typed with corrections and confirmed with
# Enter, Escape on the main menu and in its question, a click on a dialog's OK
# button, and Quit; then a second start while the game runs, and SIGTERM.
# Prints PASS or FAIL per check; exits 1 when one failed.
# Not part of ./test.sh: run it before stopping work on the window, input or
# display code.
#
#   scripts/window-check.sh [WIDTHxHEIGHT] [game program] [assets folder]
#
# Defaults: 1280x1024, build/asan/game/hogame and the "assets" folder beside
# it. WAIT (seconds, default 20) is how long the game may take to start;
# SHOTS names a folder that keeps every screenshot taken.
set -uo pipefail

size=${1:-1280x1024}
game=${2:-build/asan/game/hogame}
assets=${3:-$(dirname "$game")/assets}
start_wait=${WAIT:-20}
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "usage: $0 [WIDTHxHEIGHT] [game] [assets]" >&2; exit 2; }
for tool in Xvfb xdotool convert import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 2; }
done
[[ -x $game ]] || { echo "no game program at $game (build it first)" >&2; exit 2; }

work=$(mktemp -d)
game_pid=""
xvfb_pid=""
cleanup() {
    # SIGTERM ends a working game as its Quit does, without asking; a game
    # left behind by a failed check may no longer run its loop: KILL ends either.
    [[ -n $game_pid ]] && kill -KILL "$game_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

failures=0
check() { # check <what> <0|1>
    if [[ $2 == 1 ]]; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# A fresh data folder: the first start, which is full screen.
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$game" "$assets" --multiple >"$work/game.log" 2>&1 &
game_pid=$!

window=""
for _ in $(seq $((start_wait * 10))); do
    window=$(xdotool search --onlyvisible --name . 2>/dev/null | head -1)
    [[ -n $window ]] && break
    sleep 0.1
done
if [[ -z $window ]]; then
    check "the game opens a window" 0
    cat "$work/game.log"
    exit 1
fi

# Where the game's 1024x768 picture sits on the screen: scaled to fit the
# window's surface as it is, centred.
picture() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local sx=$((WIDTH * 768)) sy=$((HEIGHT * 1024))
    if ((sx <= sy)); then pw=$WIDTH; ph=$((WIDTH * 768 / 1024)); else ph=$HEIGHT; pw=$((HEIGHT * 1024 / 768)); fi
    px=$((X + (WIDTH - pw) / 2))
    py=$((Y + (HEIGHT - ph) / 2))
}
# Screen point of a picture point.
at() { echo "$((px + $1 * pw / 1024)) $((py + $2 * ph / 768))"; }
shots=0
shoot() {
    picture
    import -window root "$work/shot.png"
    if [[ -n ${SHOTS:-} ]]; then
        shots=$((shots + 1))
        mkdir -p "$SHOTS"
        cp "$work/shot.png" "$SHOTS/$(printf %03d "$shots").png"
    fi
}
# measure <x> <y> <w> <h> <expr> <maxima|minima>: over a picture region, 0..255.
measure() {
    local x0 y0 x1 y1
    read -r x0 y0 < <(at "$1" "$2")
    read -r x1 y1 < <(at $(($1 + $3)) $(($2 + $4)))
    convert "$work/shot.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -fx "$5" \
        -format "%[fx:int(255*$6+0.5)]" info:
}
lightest="min(r,min(g,b))"
# The small parchment panel of the name dialog and of the questions.
panel_shown() { shoot; (($(measure 296 470 16 10 "$lightest" minima) > 100)); }
settle() { sleep "${1:-2}"; }
key() { xdotool key --window "$window" "$@"; }
typed() { xdotool type --window "$window" --delay 60 "$1"; }
click() {
    local sx sy
    picture
    read -r sx sy < <(at "$1" "$2")
    xdotool mousemove "$sx" "$sy"
    sleep 0.3
    xdotool click 1
}

# ends_with_zero <what>: the game ends by itself within 20 s, with code 0.
ends_with_zero() {
    for _ in $(seq 40); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.5; done
    if kill -0 "$game_pid" 2>/dev/null; then
        check "$1" 0
    else
        wait "$game_pid"
        check "$1" $(($? == 0))
        game_pid=""
    fi
}

# The game starts at the name dialog.
for _ in $(seq "$start_wait"); do panel_shown && break; sleep 1; done
echo "display $size: window ${WIDTH}x${HEIGHT} at $X,$Y, picture ${pw}x${ph} at $px,$py"
panel_shown
check "the first start asks for a name" $((!$?))

typed "x"
key BackSpace
key Return
settle
panel_shown
check "Backspace empties the field: Enter on no name keeps the dialog" $((!$?))
typed "Ada"
key Return
settle
panel_shown
check "Enter confirms the name" $?
shoot
check "the whole menu shows, its title ribbon included" $(($(measure 230 60 30 30 "r-b" minima) > 35))
check "the menu greets the new player" $(($(measure 440 214 140 24 "r-b" maxima) > 35))

key Escape
settle
panel_shown
check "Escape on the main menu asks whether to quit" $((!$?))
key Escape
settle
panel_shown
check "Escape answers the question with No" $?

# Change player, New: a second name, confirmed with a click on OK.
click 512 271
settle
click 712 299
settle
typed "Bob"
panel_shown
check "the player list opens the name dialog" $((!$?))
click 407 453
settle
panel_shown
check "the OK button answers a click on itself" $?
key Escape
settle

# Quit by its button, and Yes.
click 512 642
settle
panel_shown
check "the Quit button answers a click on itself" $((!$?))
click 407 437
ends_with_zero "Yes ends the game"

# The same player starts again, without "--multiple": a second start raises
# the running game and ends with 0, and a termination signal (as at logout)
# ends the game by itself with 0, its progress saved, without a question.
log="$work/data/brassKite/Orvella Jubiloom/logfile.txt"
rm -f "$log" # the game holds the lock once its new log shows its display
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$game" "$assets" >"$work/game2.log" 2>&1 &
game_pid=$!
for _ in $(seq $((start_wait * 10))); do grep -q "Pixel Shader Version" "$log" 2>/dev/null && break; sleep 0.1; done
XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$game" "$assets" >"$work/second.log" 2>&1
check "a second start ends with 0, saying so" \
    $(($? == 0 && $(grep -c "already running for this user" "$work/second.log") == 1))
for _ in $(seq 50); do grep -q "bringing this window to the front" "$log" && break; sleep 0.1; done
check "a second start brings the running game to the front" \
    $(grep -q "bringing this window to the front" "$log" && echo 1 || echo 0)
kill -TERM "$game_pid"
ends_with_zero "SIGTERM ends the game without asking"

echo "$failures failed"
((failures == 0))
