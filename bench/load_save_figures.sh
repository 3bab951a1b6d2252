#!/usr/bin/env bash
# The figures of loading and saving schema files, each set against what
# libxml2 alone takes for the same bytes, on generated schemas of 400, 4,000
# and 20,000 classes (schema_file_bench --generate). Every measurement runs in
# a fresh process (bench/load_save_probe.cpp), the kinds interleaved round
# after round; each figure is printed per round and as the median of the
# rounds.
#
#   bench/load_save_figures.sh [BUILD_DIR [ROUNDS]]      (build/release, 5)
#   LARGE=1 bench/load_save_figures.sh ...   also the 33,000-class check
#                                            (a 200 MB file; minutes, GiBs)
#   SIZES="400 4000" bench/load_save_figures.sh ...   other class counts
#
# The figures, per class count:
#   load/raw cold   the whole load (OcClassProject construction, parse, build,
#                   resolve, link, destruction) ÷ xmlReadMemory + xmlFreeDoc
#                   of the file's bytes, each the first in its process
#   load/raw warm   the same, each the second in its process
#   peak load/raw   the high-water mark of resident memory (VmHWM) of the
#                   load's process ÷ that of the raw parse's
#   save/raw cold   OcClassProject::Save straight after the load ÷ libxml2's
#                   dump of the parsed document to memory, write, fsync and
#                   rename, each the first in its process
#   save/raw warm   the same, each the second (a save alone)
#   diff/load       `ocschema diff FILE FILE` ÷ one load, both whole
#                   processes timed from outside (load_save_probe spawn);
#                   the load's process is schema_file_bench --peak load
#                   (start a host, load, destroy the project)
#   diff copy/load  `ocschema diff FILE COPY` (two files: two loads and the
#                   comparison of two projects) ÷ one load
#   check/load      `ocschema check FILE` ÷ one load, as diff/load
#   allocs/class    operator new and libxml2 allocations of the cold load ÷
#                   classes
#   teardown share  the project's destruction ÷ the whole cold load
#   load ms/class   the cold load's milliseconds per class, and its growth
#                   between class counts (1.00: linear)
#   check peak MiB  the maximum resident size of `ocschema check` (LARGE
#                   only: with the file's size and their ratio)
set -euo pipefail

build="${1:-build/release}"
rounds="${2:-5}"
sizes="${SIZES:-400 4000 20000}"
tool="$build/tools/ocschema/ocschema"
bench="$build/bench/schema_file_bench"
probe="$build/bench/load_save_probe"
for program in "$tool" "$bench" "$probe"; do
    [[ -x "$program" ]] || { echo "load_save_figures: $program is not built" >&2; exit 2; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# figure FILE NAME: the value of NAME in a probe's output.
figure() { awk -v name="$2" '$1 == name { print $2 }' "$1"; }

# probe OUTPUT ARGS...: one fresh process of the probe, its lines in OUTPUT.
probe() {
    local output="$1"
    shift
    "$probe" "$@" >"$output" || { echo "load_save_figures: $probe $* failed" >&2; exit 1; }
}

# The whole process of one load, timed from outside as the tool's commands
# are.
one_load() { "$probe" spawn "$bench" --peak load "$1"; }

# ratio A B: A ÷ B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A values
# record KEY VALUE: appends a round's value.
record() { values[$1]+="$2 "; }

for classes in $sizes; do
    "$bench" --generate "$classes" "$scratch/schema-$classes.xml" >/dev/null
    cp "$scratch/schema-$classes.xml" "$scratch/copy-$classes.xml"
done

for ((round = 1; round <= rounds; round++)); do
    for classes in $sizes; do
        schema="$scratch/schema-$classes.xml"
        out="$scratch/out.txt"
        probe "$out.raw" raw "$schema"
        probe "$out.load" load "$schema"
        probe "$out.rawsave" rawsave "$schema" "$scratch/rawsaved.xml"
        probe "$out.save" save "$schema" "$scratch/saved.xml"
        one_load "$schema" >"$out.one"
        "$probe" spawn "$tool" diff "$schema" "$schema" >"$out.diff"
        "$probe" spawn "$tool" diff "$schema" "$scratch/copy-$classes.xml" >"$out.diffcopy"
        "$probe" spawn "$tool" check "$schema" >"$out.check"
        for name in one diff diffcopy check; do
            [[ "$(figure "$out.$name" status)" == 0 ]] ||
                { echo "load_save_figures: the $name run failed on $schema" >&2; exit 1; }
        done
        record "$classes load/raw cold" \
            "$(ratio "$(figure "$out.load" cold_ms)" "$(figure "$out.raw" cold_ms)")"
        record "$classes load/raw warm" \
            "$(ratio "$(figure "$out.load" warm_ms)" "$(figure "$out.raw" warm_ms)")"
        record "$classes peak load/raw" \
            "$(ratio "$(figure "$out.load" peak_kib)" "$(figure "$out.raw" peak_kib)")"
        record "$classes save/raw cold" \
            "$(ratio "$(figure "$out.save" cold_ms)" "$(figure "$out.rawsave" cold_ms)")"
        record "$classes save/raw warm" \
            "$(ratio "$(figure "$out.save" warm_ms)" "$(figure "$out.rawsave" warm_ms)")"
        record "$classes diff/load" "$(ratio "$(figure "$out.diff" ms)" "$(figure "$out.one" ms)")"
        record "$classes diff copy/load" \
            "$(ratio "$(figure "$out.diffcopy" ms)" "$(figure "$out.one" ms)")"
        record "$classes check/load" \
            "$(ratio "$(figure "$out.check" ms)" "$(figure "$out.one" ms)")"
        record "$classes allocs/class" "$(ratio "$(figure "$out.load" allocations)" "$classes")"
        record "$classes teardown share" \
            "$(ratio "$(figure "$out.load" cold_teardown_ms)" "$(figure "$out.load" cold_ms)")"
        record "$classes load ms/class" \
            "$(awk -v ms="$(figure "$out.load" cold_ms)" -v n="$classes" \
                'BEGIN { printf "%.4f", ms / n }')"
    done
done

# median VALUES...: the middle value (the lower of the two middle ones).
median() { tr ' ' '\n' <<<"$*" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%s rounds; each line: the figure per round | its median\n' "$rounds"
for classes in $sizes; do
    printf '\n%s classes, %s bytes\n' "$classes" "$(stat -c %s "$scratch/schema-$classes.xml")"
    for name in "load/raw cold" "load/raw warm" "peak load/raw" "save/raw cold" "save/raw warm" \
        "diff/load" "diff copy/load" "check/load" "allocs/class" "teardown share" "load ms/class"; do
        list="${values[$classes $name]}"
        printf '  %-16s %s| %s\n' "$name" "$list" "$(median $list)"
    done
done

# Growth of the load's cost per class from one class count to the next.
printf '\ngrowth of the median load ms/class (1.00: linear)\n'
previous=""
for classes in $sizes; do
    current="$(median ${values[$classes load ms/class]})"
    if [[ -n "$previous" ]]; then
        printf '  %s -> %s classes  %s\n' "$previous_classes" "$classes" \
            "$(awk -v a="$current" -v b="$previous" 'BEGIN { printf "%.2f", a / b }')"
    fi
    previous="$current"
    previous_classes="$classes"
done

if [[ -n "${LARGE:-}" ]]; then
    large="$scratch/schema-33000.xml"
    "$bench" --generate 33000 "$large" >/dev/null
    bytes="$(stat -c %s "$large")"
    "$probe" spawn "$tool" check "$large" >"$scratch/large.txt"
    peak="$(figure "$scratch/large.txt" peak_kib)"
    printf '\n33000 classes, %s bytes: check peak %s MiB, %s times the file\n' "$bytes" \
        "$((peak / 1024))" "$(awk -v p="$peak" -v b="$bytes" 'BEGIN { printf "%.1f", p * 1024 / b }')"
fi
