// Links against the shared library and calls one exported class function
// that needs no host: the type number of a type name. It sees the public
// headers only: the library's internal ones are not on its include path.
#include "KvOcSchemaUtil.h"

#if __has_include("ranges/member_list_scanner.h") || __has_include("host/resource_strings.h")
#error "an internal header of the library is visible to its users"
#endif

int main() {
    return OcPrimitiveType::FindType(L"OcNumericI4") == OcPrimitiveType::kOcNumericI4 ? 0 : 1;
}
