#!/usr/bin/env bash
# The ocschema tool's check, show and diff on a generated schema of many
# classes, each against the library's own load of the same file in a fresh
# process (schema_file_bench --peak load: read, resolve, link, destroy).
# diff loads two files, so it is set against two loads. The commands run
# interleaved, round after round, so that a change in the machine's load
# touches all of them; the best and the median of the rounds are printed.
#
#   bench/ocschema_timing.sh [BUILD_DIR [CLASSES [ROUNDS]]]
#
# BUILD_DIR defaults to build/release (built beforehand), CLASSES to 4000,
# ROUNDS to 5. The schema is written once to a temporary folder.
set -euo pipefail

build="${1:-build/release}"
classes="${2:-4000}"
rounds="${3:-5}"
tool="$build/tools/ocschema/ocschema"
bench="$build/bench/schema_file_bench"
for program in "$tool" "$bench"; do
    [[ -x "$program" ]] || { echo "ocschema_timing: $program is not built" >&2; exit 2; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
schema="$scratch/schema-$classes.xml"
"$bench" --generate "$classes" "$schema" >/dev/null
# An edited copy: one default changed, so diff has one change to find.
edited="$scratch/edited-$classes.xml"
sed '0,/default="[^"]*"/s//default="7"/' "$schema" >"$edited"

# Seconds of one run of the command, its output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

declare -A times
names=(load check show diff-same diff-edited)
for ((round = 1; round <= rounds; round++)); do
    times[load]+="$(seconds "$bench" --peak load "$schema") "
    times[check]+="$(seconds "$tool" check "$schema") "
    times[show]+="$(seconds "$tool" show "$schema") "
    times[diff-same]+="$(seconds "$tool" diff "$schema" "$schema") "
    times[diff-edited]+="$(seconds "$tool" diff "$schema" "$edited") "
done

# "best median" of a list of seconds.
best_and_median() {
    tr ' ' '\n' <<<"$1" | grep . | sort -n |
        awk '{ t[NR] = $1 } END { printf "%.3f %.3f", t[1], t[int((NR + 1) / 2)] }'
}

read -r load_best load_median <<<"$(best_and_median "${times[load]}")"
printf '%s classes, %s rounds, %s bytes\n' "$classes" "$rounds" "$(stat -c %s "$schema")"
printf "%-12s %7s %7s   %s\n" command best median "ratio to the load (best, median)"
for name in "${names[@]}"; do
    read -r best median <<<"$(best_and_median "${times[$name]}")"
    loads=1
    [[ "$name" == diff-* ]] && loads=2
    awk -v name="$name" -v best="$best" -v median="$median" -v loads="$loads" \
        -v load_best="$load_best" -v load_median="$load_median" 'BEGIN {
            printf "%-12s %7.3f %7.3f   %.2f %.2f%s\n", name, best, median,
                best / (loads * load_best), median / (loads * load_median),
                loads == 2 ? " (of two loads)" : ""
        }'
done
