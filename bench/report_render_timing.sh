#!/usr/bin/env bash
# The report page of a generated schema of many classes in headless
# Chromium: the seconds from starting the browser to its screenshot of the
# page with one class open (the script has run and the view is drawn), over
# several rounds, with the best and the median. The page's size is printed
# too.
#
#   bench/report_render_timing.sh [BUILD_DIR [CLASSES [ROUNDS]]]
#
# BUILD_DIR defaults to build/release (built beforehand), CLASSES to 4000,
# ROUNDS to 5. Needs chromium (scripts/setup installs it).
set -euo pipefail

build="${1:-build/release}"
classes="${2:-4000}"
rounds="${3:-5}"
tool="$build/tools/ocschema/ocschema"
bench="$build/bench/schema_file_bench"
for program in "$tool" "$bench"; do
    [[ -x "$program" ]] || { echo "report_render_timing: $program is not built" >&2; exit 2; }
done
browser="$(command -v chromium || command -v chromium-browser || true)"
[[ -n "$browser" ]] || { echo "report_render_timing: chromium is not installed" >&2; exit 2; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
schema="$scratch/schema-$classes.xml"
page="$scratch/report-$classes.html"
"$bench" --generate "$classes" "$schema" >/dev/null
"$tool" report "$schema" -o "$page" >/dev/null

times=()
for ((round = 1; round <= rounds; round++)); do
    shot="$scratch/shot-$round.png"
    start=$(date +%s%N)
    # A fresh profile each round, so that no round reads another's cache.
    "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --user-data-dir="$scratch/profile-$round" --window-size=1280,900 \
        --screenshot="$shot" "file://$page#class-Class4" >/dev/null 2>&1
    end=$(date +%s%N)
    [[ -s "$shot" ]] || { echo "report_render_timing: no screenshot in round $round" >&2; exit 1; }
    times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
done

printf '%s classes, page %s bytes, %s rounds\n' "$classes" "$(stat -c %s "$page")" "$rounds"
printf 'seconds to the screenshot: %s\n' "${times[*]}"
printf '%s\n' "${times[@]}" | sort -n |
    awk '{ t[NR] = $1 } END { printf "best %.3f  median %.3f\n", t[1], t[int((NR + 1) / 2)] }'
