// Links against the installed shared library and calls one exported class
// function that needs no host: the type number of a type name.
#include "KvOcSchemaUtil.h"

int main() {
    return OcPrimitiveType::FindType(L"OcNumericI4") == OcPrimitiveType::kOcNumericI4 ? 0 : 1;
}
