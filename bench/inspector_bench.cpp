// Speed of the property inspector's functions over a selection: building
// the collection of n selected objects with 50 properties each (10 of them
// points, collapsed), and finding a property in that collection. Build in
// Release and run:
//
//     inspector_bench
//
// The build opens each object once and looks the property sources up once
// per class, so its time grows with the objects, not with objects times
// properties.
#include "exports/host_exports.h"
#include "exports/inspector_exports.h"
#include "host/sdk/pvx_collections.h"
#include "plugin/plugin_lifecycle.h"
#include "refhost/reference_host.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using kvoc::refhost::ElementKind;
using kvoc::refhost::PropertySpec;

constexpr int kProperties = 50;
constexpr int kPoints = 10;

struct Selection {
    kvoc::refhost::ScopedReferenceHost host;
    std::vector<KvDbObjectId> ids;
    int handle = 0;

    explicit Selection(int objects) {
        host->Classes().AddClass(L"BenchEntity", L"KvDbEntity");
        std::vector<PropertySpec> specs;
        for (int i = 0; i < kProperties; ++i) {
            const bool point = i < kPoints;
            specs.push_back({100 + i, L"Property" + std::to_wstring(i),
                             point ? VARTYPE(VT_ARRAY | VT_R8) : VARTYPE(VT_R8),
                             L"Group" + std::to_wstring(i % 5), false,
                             point ? ElementKind::kPoint : ElementKind::kNone});
        }
        host->Inspector().AddAutomationClass(L"BenchEntity", std::move(specs));
        auto& db = host->CurrentDocument()->Db();
        for (int i = 0; i < objects; ++i)
            ids.push_back(db.AddEntity(L"BenchEntity"));
        // Started as a host starts the library, which finds the builder.
        kvrxEntryPoint(kvocInitAppMsg, &handle);
    }
    ~Selection() { kvrxEntryPoint(kvocUnloadAppMsg, &handle); }
};

void BuildCollection(benchmark::State& state) {
    Selection selection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CCollectionVector collection;
        benchmark::DoNotOptimize(kvocGetCollectionVector(static_cast<int>(selection.ids.size()),
                                                         selection.ids.data(), &collection, true));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BuildCollection)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void FindProperty(benchmark::State& state) {
    Selection selection(static_cast<int>(state.range(0)));
    CCollectionVector collection;
    kvocGetCollectionVector(static_cast<int>(selection.ids.size()), selection.ids.data(),
                            &collection, true);
    CStringArray id;
    id.Add(L"Property" + std::to_wstring(kPoints - 1)); // a point: named by type information
    id.Add(L"Group" + std::to_wstring((kPoints - 1) % 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(kvocGetAt(&collection, id));
}
BENCHMARK(FindProperty)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
