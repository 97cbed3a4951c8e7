#!/usr/bin/env bash
# Runs every end-to-end test (tests/e2e/*.test.mjs) against BUILD_DIR under a virtual display
# and a private D-Bus session with a Secret Service; screenshots land in BUILD_DIR/e2e-screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
export TOVREL_BUILD_DIR="$build"
mkdir -p "$build/e2e-screenshots"
shopt -s nullglob
tests=("$here"/*.test.mjs)
if [ "${#tests[@]}" -eq 0 ]; then
  echo "e2e: no tests"
  exit 0
fi
# Each test file starts its own driver and launcher; run them one at a time so windows and
# web processes do not compete for the one virtual display.
exec xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$here/../../scripts/with-secret-service" node --test --test-concurrency=1 "${tests[@]}"
