#!/usr/bin/env bash
# Writes the reference pictures the window tests compare dialogs with
# (gridscope/tests/references/*.png) from the current build. Run it after a
# deliberate change of a dialog's look, look at the pictures, commit them.
#   scripts/window-references.sh            (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target gridscope_tests
mkdir -p gridscope/tests/references
QZ_WRITE_REFERENCES="$PWD/gridscope/tests/references" \
  "$BUILD_DIR/tests/gridscope_tests" --gtest_filter='GridscopeWindow.DialogTextShowsWholeInItsFont'
ls -l gridscope/tests/references
