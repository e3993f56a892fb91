#!/bin/sh
# A second start by the same user on the same data folder without
# "--multiple" asks the first to come to the front, says so and exits with 0,
# whether or not either start has $XDG_RUNTIME_DIR (a second terminal, su,
# ssh); a start on another data folder runs, and so does one with
# "--multiple". A copy of the program under another file name meets the
# first just the same: the lock is the store's. A termination signal then
# ends the first at once with 0, without asking. A start right after the
# running game is killed runs. A lock folder that cannot be made private (a
# link) is named on the terminal, and a second start is still refused.
# usage: second_instance.sh <zbplay> <asset folder> <scratch folder>
set -u
zbplay=$1 assets=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
mkdir -m 700 "$work/run"
export XDG_DATA_HOME="$work/data"
log_a="$work/data/ZbTest/ZbPlay Test/logfile.txt"

XDG_RUNTIME_DIR="$work/run" "$zbplay" "$assets" --headless --frames 100000 >"$work/a.out" 2>&1 &
first=$!
stop_first() { kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; }

# The first instance holds the lock once its window is up (its device line is
# logged); $1 names it in the failure, $2 is its output.
wait_first() {
  local tries=0
  until grep -q "Pixel Shader Version" "$log_a" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$first" 2>/dev/null; then
      echo "$1 did not start"; cat "$2"; stop_first; exit 1
    fi
    sleep 0.1
  done
}
wait_first "the first instance" "$work/a.out"

env -u XDG_RUNTIME_DIR "$zbplay" "$assets" --headless --frames 5 >"$work/b.out" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q "0 frames drawn" "$work/b.out" ||
   ! grep -q "already running for this user: its window was brought to the front" "$work/b.out"; then
  echo "second start: exit $rc"; cat "$work/b.out"; stop_first; exit 1
fi

tries=0
until grep -q "bringing this window to the front" "$log_a" 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 300 ]; then echo "the first instance was not asked to come to the front"; stop_first; exit 1; fi
  sleep 0.1
done

XDG_DATA_HOME="$work/other" "$zbplay" "$assets" --headless --frames 5 >"$work/c.out" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q "5 frames drawn" "$work/c.out"; then
  echo "start on another data folder: exit $rc"; cat "$work/c.out"; stop_first; exit 1
fi

# This one starts its log anew in the first one's file, which goes on writing
# at its own place in it (so the file may hold gaps of zero bytes: grep -a).
"$zbplay" "$assets" --headless --frames 5 --multiple >"$work/d.out" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q "5 frames drawn" "$work/d.out"; then
  echo "start with --multiple: exit $rc"; cat "$work/d.out"; stop_first; exit 1
fi

# A copy under another file name guards the same store.
cp "$zbplay" "$work/renamed-copy"
"$work/renamed-copy" "$assets" --headless --frames 5 >"$work/e.out" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q "0 frames drawn" "$work/e.out" ||
   ! grep -q "already running for this user: its window was brought to the front" "$work/e.out"; then
  echo "start of a renamed copy: exit $rc"; cat "$work/e.out"; stop_first; exit 1
fi

# A termination signal ends the first one by itself, as its Quit does.
kill -TERM "$first"
wait "$first"
rc=$?
if [ $rc -ne 0 ]; then echo "the first instance exited with $rc"; cat "$work/a.out"; exit 1; fi
if ! grep -aq "Termination signal 15: the game ends as its Quit does" "$log_a"; then
  echo "the first instance did not log the termination signal"; cat "$log_a"; exit 1
fi

# A start right after the running game is killed runs: the lock goes with
# the killed game once the system has taken it down, and the start waits
# for that.
for n in 1 2 3 4 5; do
  rm -f "$log_a"
  "$zbplay" "$assets" --headless --frames 100000 >"$work/h.out" 2>&1 &
  first=$!
  wait_first "the game to be killed ($n)" "$work/h.out"
  kill -KILL "$first"
  "$zbplay" "$assets" --headless --frames 5 >"$work/i.out" 2>&1
  rc=$?
  wait "$first" 2>/dev/null
  if [ $rc -ne 0 ] || ! grep -q "5 frames drawn" "$work/i.out"; then
    echo "start right after a kill ($n): exit $rc"; cat "$work/i.out"; exit 1
  fi
done

# The lock folder a link: both starts say so, naming it; the second is refused.
data="$work/data/ZbTest/ZbPlay Test"
rm -rf "$data/.instance" "$log_a"
mkdir -p "$work/elsewhere"
ln -s "$work/elsewhere" "$data/.instance"
"$zbplay" "$assets" --headless --frames 100000 >"$work/f.out" 2>&1 &
first=$!
wait_first "the first instance beside a linked lock folder" "$work/f.out"
warning="Warning: $data/.instance is a link"
"$zbplay" "$assets" --headless --frames 5 >"$work/g.out" 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q "0 frames drawn" "$work/g.out" ||
   ! grep -q "holds the data folder but did not answer within a second: no window was brought" "$work/g.out" ||
   ! grep -qF "$warning" "$work/g.out" || ! grep -qF "remove $data/.instance" "$work/g.out"; then
  echo "second start beside a linked lock folder: exit $rc"; cat "$work/g.out"; stop_first; exit 1
fi
if ! grep -qF "$warning" "$work/f.out" || ! grep -aqF "$warning" "$log_a"; then
  echo "the first start did not name the linked lock folder"; cat "$work/f.out"; stop_first; exit 1
fi
if [ ! -L "$data/.instance" ]; then echo "the link was changed"; stop_first; exit 1; fi
kill -TERM "$first"
wait "$first"
echo "second instance: ok"
