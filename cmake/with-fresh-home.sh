#!/bin/sh
# Runs a command with HOME in a new empty folder that is removed afterwards, so
# that settings, caches and standard-path test folders start empty every run.
# A run killed outright (a test timing out) cannot remove its folder; the
# folders whose owning shell is gone are removed here first.
for owner in "${TMPDIR:-/tmp}"/kvr-home.*.owner; do
    [ -f "$owner" ] || continue
    kill -0 "$(cat "$owner" 2>/dev/null)" 2>/dev/null || rm -rf "${owner%.owner}" "$owner"
done
home=$(mktemp -d "${TMPDIR:-/tmp}/kvr-home.XXXXXX") || exit 1
# The owner file appears whole, by a rename: a sweep of another run that
# read it while it was still empty would take this run for a dead one.
echo $$ > "$home.pid" && mv "$home.pid" "$home.owner" || exit 1
trap 'rm -rf "$home" "$home.owner"' EXIT
trap 'exit 143' TERM INT
mkdir -m 700 "$home/runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime"
"$@"
