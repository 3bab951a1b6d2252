// Speed of going from a type number or name to a class: making and destroying
// a type object and an entire range of every number, finding every name, and
// a type's Name() and Type() through the base interface. Build in Release and
// run:
//
//     type_catalog_bench
//
// Each figure is per pass over the twenty types (the numbers 0 to 22 for the
// factories, so the numbers without a class are asked too).
#include "ranges/primitive_range.h"
#include "types/enum_type.h"
#include "types/primitive_type.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Types = OcPrimitiveType::Types;

constexpr int kHighest = 22;

std::vector<std::unique_ptr<OcPrimitiveType>> AllTypes() {
    std::vector<std::unique_ptr<OcPrimitiveType>> types;
    for (int number = 0; number <= kHighest; ++number) {
        if (OcPrimitiveType* type = OcPrimitiveType::MakeType(static_cast<Types>(number)))
            types.emplace_back(type);
    }
    return types;
}

void BM_MakeType(benchmark::State& state) {
    for (auto _ : state) {
        for (int number = 0; number <= kHighest; ++number) {
            const std::unique_ptr<OcPrimitiveType> type(
                OcPrimitiveType::MakeType(static_cast<Types>(number)));
            benchmark::DoNotOptimize(type.get());
        }
    }
}
BENCHMARK(BM_MakeType);

void BM_MakeRange(benchmark::State& state) {
    OcEnumType enumeration;
    for (auto _ : state) {
        for (int number = 0; number <= kHighest; ++number) {
            const std::unique_ptr<OcPrimitiveRange> range(
                OcPrimitiveRange::MakeRange(static_cast<Types>(number), &enumeration));
            benchmark::DoNotOptimize(range.get());
        }
    }
}
BENCHMARK(BM_MakeRange);

void BM_FindType(benchmark::State& state) {
    std::vector<std::wstring> names;
    for (const auto& type : AllTypes())
        names.push_back(type->Name());
    for (auto _ : state) {
        for (const std::wstring& name : names)
            benchmark::DoNotOptimize(OcPrimitiveType::FindType(name));
    }
}
BENCHMARK(BM_FindType);

void BM_NameAndType(benchmark::State& state) {
    const auto types = AllTypes();
    for (auto _ : state) {
        for (const auto& type : types) {
            benchmark::DoNotOptimize(&type->Name());
            benchmark::DoNotOptimize(type->Type());
        }
    }
}
BENCHMARK(BM_NameAndType);

} // namespace

BENCHMARK_MAIN();
