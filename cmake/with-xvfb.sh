#!/bin/sh
# Runs a command under an X server (Xvfb) of its own, with DISPLAY and
# XAUTHORITY set for it, and stops the server afterwards; the command's exit
# status is the script's.
#   with-xvfb.sh [-s "server arguments"] command [argument...]
# The server chooses a free display number itself and reports it once it takes
# connections (-displayfd), so runs started at the same moment never share a
# display, as the lock-file scan of `xvfb-run -a` can let them. Clients
# authenticate with a cookie of this run's own.
set -eu
server_args="-screen 0 1920x1080x24"
if [ "${1:-}" = "-s" ]; then
    server_args="$2"
    shift 2
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvr-xvfb.XXXXXX")
server=
stop() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT
export XAUTHORITY="$dir/auth"
# One MIT-MAGIC-COOKIE-1 entry for any address and display number: the server
# reads it at start, and the client finds it on whatever display the server chose.
: >"$XAUTHORITY"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$(mcookie)" |
    xauth -q -f "$XAUTHORITY" nmerge -
mkfifo "$dir/display"
# shellcheck disable=SC2086
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp $server_args 3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
read -r number <"$dir/display" || number=
if [ -z "$number" ]; then
    echo "with-xvfb.sh: the X server did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
fi
export DISPLAY=":$number"
status=0
"$@" || status=$?
exit "$status"
