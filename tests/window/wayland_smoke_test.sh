#!/usr/bin/env bash
# The windows under Wayland: a headless Weston (desktop shell) in a private runtime folder, and
# in it wayland_smoke_check on Qt's Wayland platform. Passes when the check exits 0 and its
# standard error tells of no protocol error. Exit 77 (skipped) only when Weston cannot start.
#   wayland_smoke_test.sh CHECK_PROGRAM PICTURE_FOLDER
set -uo pipefail
check=$1
pictures=$2
socket=quillet-test

command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=""
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

# Pixman draws the screen into memory, so that it can be taken; --debug lets any client take it.
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-pixman --debug \
    --socket="$socket" --idle-time=0 --width=1024 --height=640 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "SKIP: Weston did not start"
    tail -n 5 "$runtime/weston.log"
    exit 77
fi

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    "$check" "$pictures" 2>"$runtime/check.err"
code=$?
cat "$runtime/check.err" >&2
# libwayland prints "interface@id: error N: text" for the error that ends a connection.
if grep -Eiq 'protocol error|@[0-9]+: error [0-9]+:' "$runtime/check.err"; then
    echo "FAIL: the compositor reported a protocol error" >&2
    exit 1
fi
if [ "$code" -ne 0 ]; then
    echo "FAIL: the check ended with $code" >&2
    exit 1
fi
echo "search, preview, maximise and close ran under Weston"
