#!/bin/sh
# Runs a program from a new private folder whose hw/ holds only the named
# plug-ins, so that a test sees the drivers it names and not the program's
# bin/hw/. The program is linked (copied across file systems) into the folder,
# which is removed afterwards.
#
#   with-own-hw.sh program [plug-in file ...] -- [argument ...]
program=$1
shift
# A run killed outright (a test timing out) cannot remove its folder; the
# folders whose owning shell is gone are removed here first.
for owner in "${TMPDIR:-/tmp}"/kvr-hw.*.owner; do
    [ -f "$owner" ] || continue
    kill -0 "$(cat "$owner" 2>/dev/null)" 2>/dev/null || rm -rf "${owner%.owner}" "$owner"
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/kvr-hw.XXXXXX") || exit 1
# The owner file appears whole, by a rename: a sweep of another run that
# read it while it was still empty would take this run for a dead one.
echo $$ > "$dir.pid" && mv "$dir.pid" "$dir.owner" || exit 1
trap 'rm -rf "$dir" "$dir.owner"' EXIT
trap 'exit 143' TERM INT
mkdir "$dir/hw" || exit 1
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    cp "$1" "$dir/hw/" || exit 1
    shift
done
[ "$1" = "--" ] && shift
name=$(basename "$program")
ln "$program" "$dir/$name" 2>/dev/null || cp "$program" "$dir/$name" || exit 1
"$dir/$name" "$@"
