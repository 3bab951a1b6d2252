// Speed of the schema model at scale: resolving the superclass names and
// linking every override tree of projects of 400 and 4,000 classes, each
// introducing 40 integer properties and overriding 10 inherited ones, and
// walking the effective properties of the deepest class of a 50-level
// chain that holds 1,000 properties, 20 introduced and 20 overridden per
// class. Projects are built (and destroyed) outside the timed part. Build
// in Release and run:
//
//     schema_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The growth from 400 to 4,000 classes is the ratio of the two link times.
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_iterator.h"
#include "schema/property_override.h"
#include "tests/schema/random_project.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const std::wstring kCategories[] = {L"General", L"Size", L"Data", L"Text"};

using kvoc::testing::ProjectBuilder;

// An override of name listed in the class's category, setting read-only
// false so that linking checks it against the rules.
void AddOverride(OCClassDef* cls, const std::wstring& category, const std::wstring& name) {
    ProjectBuilder::Override(cls, category, name)->SetReadOnly(false, true);
}

// classes classes, each below a random earlier one (a root one time in
// sixteen), listed in a shuffled order; each introduces properties
// properties and overrides overrides of those its ancestors introduced.
std::unique_ptr<OcClassProject> MakeProject(int classes, int properties, int overrides) {
    std::mt19937 random(42);
    std::vector<int> parent(classes, -1);
    for (int i = 1; i < classes; ++i)
        if (random() % 16 != 0)
            parent[i] = static_cast<int>(random() % i);
    std::vector<int> order(classes);
    for (int i = 0; i < classes; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    auto project = std::make_unique<OcClassProject>();
    const auto name = [](int i) { return L"C" + std::to_wstring(i); };
    const auto propertyName = [](int cls, int k) {
        return L"P" + std::to_wstring(cls) + L"_" + std::to_wstring(k);
    };
    ProjectBuilder builder(*project);
    for (int i : order) {
        OCClassDef* cls = builder.Class(name(i), parent[i] >= 0 ? name(parent[i]) : std::wstring());
        for (int k = 0; k < properties; ++k)
            ProjectBuilder::Property(cls, kCategories[k % 4], propertyName(i, k));
        if (parent[i] >= 0)
            for (int k = 0; k < overrides; ++k) {
                // A property of the superclass or of an ancestor above it.
                int up = parent[i];
                while (parent[up] >= 0 && random() % 2 == 0)
                    up = parent[up];
                const int chosen = static_cast<int>(random() % properties);
                AddOverride(cls, kCategories[chosen % 4], propertyName(up, chosen));
            }
    }
    return project;
}

void BM_ResolveAndLink(benchmark::State& state) {
    const int classes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<OcClassProject> project = MakeProject(classes, 40, 10);
        state.ResumeTiming();
        const bool linked = project->ResolveClassHierarchy() && project->ConnectOverrides();
        benchmark::DoNotOptimize(linked);
        state.PauseTiming();
        if (!linked)
            state.SkipWithError("the project did not link");
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * classes);
}
BENCHMARK(BM_ResolveAndLink)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_IterateDeepestOfChain(benchmark::State& state) {
    constexpr int kLevels = 50;
    constexpr int kPerLevel = 20; // 50 x 20 = 1,000 properties
    auto project = std::make_unique<OcClassProject>();
    ProjectBuilder builder(*project);
    for (int level = 0; level < kLevels; ++level) {
        OCClassDef* cls =
            builder.Class(L"L" + std::to_wstring(level),
                          level > 0 ? L"L" + std::to_wstring(level - 1) : std::wstring());
        for (int k = 0; k < kPerLevel; ++k) {
            ProjectBuilder::Property(cls, kCategories[k % 4],
                                     L"P" + std::to_wstring(level) + L"_" + std::to_wstring(k));
            if (level > 0) // the previous level's properties, overridden here
                AddOverride(cls, kCategories[k % 4],
                            L"P" + std::to_wstring(level - 1) + L"_" + std::to_wstring(k));
        }
    }
    if (!project->ResolveClassHierarchy() || !project->ConnectOverrides()) {
        state.SkipWithError("the chain did not link");
        return;
    }
    OCClassDef* deepest = project->FindClassDef(L"L" + std::to_wstring(kLevels - 1));
    std::int64_t given = 0;
    for (auto _ : state) {
        OcPropertyIterator iterator;
        iterator.Init(deepest);
        for (OcPropertyOverride* node = nullptr; iterator.Next(&node);)
            ++given;
    }
    state.SetItemsProcessed(given);
    state.counters["properties"] =
        benchmark::Counter(static_cast<double>(given) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IterateDeepestOfChain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
