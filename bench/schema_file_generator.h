// Benchmark schemas: a class project of any number of classes, built in
// memory through the schema model and written by the schema writer, so that
// its file is in the writer's own form.
//
// Each class has 40 properties of its own in four categories (integers with
// ranges, reals, texts, enumerations and yes/no values; some creatable with
// a storage hint of either form) and one application-data item. Classes come
// in chains of five, and each class below a chain's root overrides every
// fifth integer property of each of its ancestors with narrower ranges and
// new defaults, so override trees reach four levels below their roots.
// Sixteen enumerations are shared by the enumeration properties.
//
// Needs an installed host (the reference host) while it runs.
#pragma once

#include <memory>
#include <string>

class OcClassProject;

namespace kvoc::bench {

// A resolved and linked project of that many classes; the caller owns it.
// Null when the model refuses a link (a fault of the generator).
std::unique_ptr<OcClassProject> MakeBenchmarkProject(int classes);

// The bytes of the benchmark project's schema file, written through path (a
// scratch file the caller chooses, left in place). Empty when the project
// cannot be made or saved.
std::string MakeBenchmarkSchemaFile(int classes, const std::wstring& path);

} // namespace kvoc::bench
