// Test support: the schema file writer as it was built over the DOM (the
// whole file as a tree, then saved by the DOM), kept as the reference the
// library's streaming writer must match byte for byte.
#pragma once

#include "platform/com.h"

#include <string>

class OcClassProject;

namespace kvoc::test {

// The bytes the DOM writer gives for the project, saved through path (a
// scratch file, left in place). S_OK, or the failure code of building the
// tree or of saving it (bytes then untouched).
HRESULT DomSchemaFileBytes(OcClassProject& project, const std::wstring& path, std::string& bytes);

} // namespace kvoc::test
