// The exported C function through which the host asks the value type of one
// of its property-inspector entries.
#pragma once

#include "platform/export.h"

class CPropertyCollectable;
class OcPrimitiveType;

// A new value type for the inspector entry (the caller deletes it through
// its virtual destructor), the same as OcPrimitiveType::MakeType(entry).
// Null when the entry is null, gives no type, or the type cannot be made;
// no exception leaves the function.
KVOC_EXTERN_C OcPrimitiveType* kvocMakePrimitiveType(CPropertyCollectable* entry);
