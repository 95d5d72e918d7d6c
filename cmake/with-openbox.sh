#!/bin/sh
# Runs a command under openbox, a reparenting window manager, on the X server
# named by DISPLAY (one of with-xvfb.sh), and stops the manager afterwards; the
# command's exit status is the script's.
#   with-openbox.sh command [argument...]
# The command starts once openbox manages the screen: openbox runs its
# start-up command only after it has taken the screen over.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvr-openbox.XXXXXX")
wm=
stop() {
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT
# openbox splits its start-up command as a shell would, and the folder's path
# (under TMPDIR) may hold spaces or quotes: it goes in single quotes, each of
# its own quotes written as '\''.
quoted=$(printf '%s' "$dir/ready" | sed "s/'/'\\\\''/g")
openbox --startup "touch '$quoted'" >"$dir/openbox.log" 2>&1 &
wm=$!
# A bounded wait (600 x 0.1 s) that ends early when openbox is ready or gone.
tries=0
while [ ! -e "$dir/ready" ]; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$tries" -ge 600 ]; then
        echo "with-openbox.sh: openbox did not take the screen over:" >&2
        cat "$dir/openbox.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done
status=0
"$@" || status=$?
# A manager gone before the command ended leaves its windows unmanaged (no
# frame, no maximising); the checks that fail then say nothing of why.
if ! kill -0 "$wm" 2>/dev/null; then
    echo "with-openbox.sh: openbox ended while the command ran:" >&2
    cat "$dir/openbox.log" >&2
fi
exit "$status"
