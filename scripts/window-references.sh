#!/usr/bin/env bash
# Writes the reference pictures the window tests compare dialogs with
# (gridscope/tests/references/*.png, crossfix/tests/references/*.png) from
# the current build. Run it after a deliberate change of a dialog's look,
# look at the pictures, commit them.
#   scripts/window-references.sh            (BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target gridscope_tests crossfix_tests gs_host qz3d_host crfx_host
mkdir -p gridscope/tests/references crossfix/tests/references
export QZ_WRITE_REFERENCES=1
"$BUILD_DIR/tests/gridscope_tests" \
  --gtest_filter='GridscopeWindow.DialogTextShowsWholeInItsFont:Qz3dWindow.TextShowsWholeInItsFont'
"$BUILD_DIR/tests/crossfix_tests" --gtest_filter='CrossfixWindow.DialogsAndListsShowTheirTextWhole'
ls -l gridscope/tests/references crossfix/tests/references
