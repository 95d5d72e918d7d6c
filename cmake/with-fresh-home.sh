#!/bin/sh
# Runs a command with HOME in a new empty folder that is removed afterwards, so
# that settings, caches and standard-path test folders start empty every run.
home=$(mktemp -d "${TMPDIR:-/tmp}/kvr-home.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 143' TERM INT
mkdir -m 700 "$home/runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime"
"$@"
