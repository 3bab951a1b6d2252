// Speed of the integer interval range at scale: reading and writing a range
// text of n items, containment and intersection of two n-interval ranges,
// against a plain sort-and-merge of the same numbers measured in the same
// run. Build in Release and run:
//
//     range_bench --benchmark_counters_tabular=true --benchmark_repetitions=10
//
// Each figure is per operation on the whole range; items/s is n per second.
//
// The reader and its baselines do the same work on the same inputs: each
// iteration takes the next of a few differently shuffled lists of the same
// intervals (so that no side sorts one order again and again, which lets the
// processor learn the sort's branches), and builds its result from nothing
// (a new range; a new merged list).
#include "ranges/integer_ranges.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Pair {
    std::int32_t low;
    std::int32_t high;
};

// n disjoint, non-touching intervals [stride*i + offset, ... + width].
std::vector<Pair> Intervals(std::int64_t n, std::int32_t stride, std::int32_t offset,
                            std::int32_t width) {
    std::vector<Pair> pairs;
    pairs.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        pairs.push_back({stride * i + offset, stride * i + offset + width});
    return pairs;
}

std::vector<Pair> Shuffled(std::vector<Pair> pairs, unsigned seed = 12345) {
    std::mt19937 random(seed);
    std::shuffle(pairs.begin(), pairs.end(), random);
    return pairs;
}

// Differently shuffled copies of the n intervals the reading benchmarks
// take: many at small n, a few at large n (their texts stay below 30 MB).
std::vector<std::vector<Pair>> ShuffledInputs(std::int64_t n) {
    const std::int64_t count = std::clamp<std::int64_t>(400000 / n, 2, 64);
    const std::vector<Pair> pairs = Intervals(n, 3, 0, 1);
    std::vector<std::vector<Pair>> inputs;
    for (std::int64_t i = 0; i < count; ++i)
        inputs.push_back(Shuffled(pairs, static_cast<unsigned>(12345 + i)));
    return inputs;
}

std::wstring TextOf(const std::vector<Pair>& pairs) {
    std::wstring text;
    for (const Pair& p : pairs) {
        if (!text.empty())
            text += L',';
        text += L'[' + std::to_wstring(p.low) + L',' + std::to_wstring(p.high) + L']';
    }
    return text;
}

std::unique_ptr<OcNumericI4Range> RangeOf(const std::vector<Pair>& pairs) {
    auto range = std::make_unique<OcNumericI4Range>();
    range->FromString(TextOf(pairs));
    return range;
}

// The baseline: sort the pairs by low bound and merge overlapping or
// touching ones, as any interval-set builder must.
std::vector<Pair> SortAndMerge(std::vector<Pair> pairs) {
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.low < b.low; });
    std::vector<Pair> merged;
    merged.reserve(pairs.size());
    for (const Pair& p : pairs) {
        if (!merged.empty() && std::int64_t{p.low} - 1 <= merged.back().high) {
            merged.back().high = std::max(merged.back().high, p.high);
        } else {
            merged.push_back(p);
        }
    }
    return merged;
}

// The baseline reader: the same numbers parsed from the same text with the C
// library, then sorted and merged.
std::vector<Pair> ParseSortAndMerge(const std::wstring& text) {
    std::vector<Pair> pairs;
    const wchar_t* at = text.c_str();
    while ((at = std::wcschr(at, L'[')) != nullptr) {
        wchar_t* end = nullptr;
        const auto low = static_cast<std::int32_t>(std::wcstol(at + 1, &end, 10));
        const auto high = static_cast<std::int32_t>(std::wcstol(end + 1, &end, 10));
        pairs.push_back({low, high});
        at = end;
    }
    return SortAndMerge(std::move(pairs));
}

void Finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

std::vector<std::wstring> TextsOf(const std::vector<std::vector<Pair>>& inputs) {
    std::vector<std::wstring> texts;
    texts.reserve(inputs.size());
    for (const std::vector<Pair>& pairs : inputs)
        texts.push_back(TextOf(pairs));
    return texts;
}

void BM_RangeRead(benchmark::State& state) {
    const std::vector<std::wstring> texts = TextsOf(ShuffledInputs(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        OcNumericI4Range range;
        range.FromString(texts[next++ % texts.size()]);
        benchmark::DoNotOptimize(range.GetIntervals().data());
    }
    Finish(state);
}

void BM_BaselineParseSortMerge(benchmark::State& state) {
    const std::vector<std::wstring> texts = TextsOf(ShuffledInputs(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseSortAndMerge(texts[next++ % texts.size()]));
    Finish(state);
}

void BM_BaselineSortMerge(benchmark::State& state) {
    const std::vector<std::vector<Pair>> inputs = ShuffledInputs(state.range(0));
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SortAndMerge(inputs[next++ % inputs.size()]));
    Finish(state);
}

void BM_RangeWrite(benchmark::State& state) {
    auto range = RangeOf(Intervals(state.range(0), 3, 0, 1));
    std::wstring text;
    for (auto _ : state) {
        range->ToString(text);
        benchmark::DoNotOptimize(text.data());
    }
    Finish(state);
}

void BM_RangeContains(benchmark::State& state) {
    // Every interval of a lies in one of b: the walk goes through both lists.
    auto a = RangeOf(Intervals(state.range(0), 4, 0, 1));
    auto b = RangeOf(Intervals(state.range(0), 4, 0, 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(*a <= *b);
    Finish(state);
}

void BM_RangeIntersect(benchmark::State& state) {
    // Neither contains the other; each interval of a overlaps one of b.
    auto a = RangeOf(Intervals(state.range(0), 4, 0, 1));
    auto b = RangeOf(Intervals(state.range(0), 4, 1, 1));
    for (auto _ : state) {
        std::unique_ptr<OcPrimitiveRange> product(*a * *b);
        benchmark::DoNotOptimize(product.get());
    }
    Finish(state);
}

#define KVOC_RANGE_BENCHMARK(name, complexity)                                                     \
    BENCHMARK(name)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(complexity)

KVOC_RANGE_BENCHMARK(BM_RangeRead, benchmark::oNLogN);
KVOC_RANGE_BENCHMARK(BM_BaselineParseSortMerge, benchmark::oNLogN);
KVOC_RANGE_BENCHMARK(BM_BaselineSortMerge, benchmark::oNLogN);
KVOC_RANGE_BENCHMARK(BM_RangeWrite, benchmark::oN);
KVOC_RANGE_BENCHMARK(BM_RangeContains, benchmark::oN);
KVOC_RANGE_BENCHMARK(BM_RangeIntersect, benchmark::oN);

} // namespace

BENCHMARK_MAIN();
