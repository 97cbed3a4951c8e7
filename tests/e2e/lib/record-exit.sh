#!/usr/bin/env bash
# Runs the launcher named by TOVREL_E2E_BINARY with the driver's arguments and writes its exit
# status to TOVREL_E2E_EXIT_FILE, so a test can see the code the launcher ended with.
"$TOVREL_E2E_BINARY" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
status=$?
printf '%s\n' "$status" > "$TOVREL_E2E_EXIT_FILE"
exit "$status"
