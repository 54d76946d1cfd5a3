#!/usr/bin/env bash
# First look at a bundled multibeam file with the built programs: what
# swathstats says it holds (format, pings, soundings, time span, navigation
# and depth ranges), then a depth histogram. Needs a build
# (scripts/setup-and-build.sh).
#   bash scripts/demo.sh [swath file]
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${BUILD_DIR:-build}/bin"
# A build folder given by its full path is not under the checkout.
case "$BIN" in /*) ;; *) BIN="$PWD/$BIN" ;; esac
FILE="${1:-testdata/all/em710_g.all}"
# The programs find one another on PATH.
export PATH="$BIN:$PATH"

echo "== swathstats -I $FILE"
summary="$(swathstats -I "$FILE")"
echo "$summary"

# Depth histogram of the good soundings over the file's own depth range,
# bins centred on whole metres when that gives a dozen bins or fewer.
read -r dmin dmax nbins < <(awk '/^Minimum Depth:/ {
  lo = int($3); hi = int($6) + 1; n = hi - lo + 1; if (n > 12) n = 12; print lo, hi, n }' <<<"$summary")
if [ -n "${dmin:-}" ]; then
  echo
  echo "Depth histogram (valuebins -A0; bin centre in metres, soundings):"
  valuebins -A0 -N"$nbins" -D"$dmin/$dmax" -I "$FILE" | awk '
    BEGIN { n = 0; max = 0 }
    NF == 2 { v[n] = $1; c[n] = $2; if ($2 > max) max = $2; n++ }
    END { for (i = 0; i < n; i++) {
            bar = ""; for (j = 0; j < (max ? int(40 * c[i] / max + 0.5) : 0); j++) bar = bar "#"
            printf "  %7.1f %6d %s\n", v[i], c[i], bar } }'
fi
