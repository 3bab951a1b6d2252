#include "exports/value_type_exports.h"

#include "types/primitive_type.h"

OcPrimitiveType* kvocMakePrimitiveType(CPropertyCollectable* entry) {
    try {
        return OcPrimitiveType::MakeType(entry);
    } catch (...) {
        // Allocation or a host failure while filling an enumeration: the
        // host sees no type rather than an exception across the C boundary.
        return nullptr;
    }
}
