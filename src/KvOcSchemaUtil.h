// KvOcSchemaUtil: object-classification schemas for a CAD host.
//
// The umbrella header: includes the whole public API. A host includes this
// (or the single headers it needs), installs its host services through the
// host seam (host/sdk/host_services.h) and then uses the value types, the
// ranges and the schema-file records.
#pragma once

#include "platform/export.h"
#include "platform/com.h"
#include "platform/oleauto.h"

#include "types/primitive_type.h"
#include "types/numeric_types.h"
#include "types/choice_types.h"
#include "types/name_types.h"
#include "types/enum_type.h"
#include "types/true_color.h"

#include "ranges/primitive_range.h"
#include "ranges/integer_ranges.h"
#include "ranges/real_ranges.h"
#include "ranges/small_ranges.h"
#include "ranges/enum_range.h"
