#!/bin/sh
# A tiny demo game of the Tovrel development server: it shows what the launcher handed it and
# quits after a few seconds. A real game would connect to $TOVREL_PLAY with its ticket.
name=$(basename "$0")
message="Tovrel demo game: $name
TOVREL_PLAY=$TOVREL_PLAY
TOVREL_TICKET=$TOVREL_TICKET
TOVREL_JOIN=$TOVREL_JOIN"
seconds=${TOVREL_DEMO_GAME_SECONDS:-4}
# The log beside the game is what a test or a curious developer can read afterwards.
printf '%s\n' "$message" > "$(dirname "$0")/last-run.log" 2>/dev/null || true
if [ "$seconds" -gt 0 ] && [ -n "$DISPLAY$WAYLAND_DISPLAY" ] && command -v zenity >/dev/null 2>&1; then
  timeout "$seconds" zenity --info --title="$name" --text="$message" >/dev/null 2>&1
elif [ "$seconds" -gt 0 ] && [ -n "$DISPLAY" ] && command -v xmessage >/dev/null 2>&1; then
  timeout "$seconds" xmessage -center "$message" >/dev/null 2>&1
else
  printf '%s\n' "$message"
  sleep "$seconds"
fi
exit 0
