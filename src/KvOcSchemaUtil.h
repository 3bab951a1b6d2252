// KvOcSchemaUtil: object-classification schemas for a CAD host.
//
// The umbrella header: includes the whole public API. A host includes this
// (or the single headers it needs), installs its host services through the
// host seam (host/sdk/host_services.h) and then uses the value types, the
// ranges, the schema model, the records that carry foreign XML and the
// exported C functions.
#pragma once

#include "platform/com.h"
#include "platform/export.h"
#include "platform/oleauto.h"
#include "platform/xml_dom.h"

#include "host/sdk/host_services.h"
#include "host/sdk/kv_classes.h"
#include "host/sdk/kv_inspector_support.h"
#include "host/sdk/kv_services.h"
#include "host/sdk/pvx_collections.h"

#include "types/choice_types.h"
#include "types/enum_type.h"
#include "types/name_types.h"
#include "types/numeric_types.h"
#include "types/primitive_type.h"
#include "types/true_color.h"

#include "ranges/enum_range.h"
#include "ranges/integer_ranges.h"
#include "ranges/name_set_ranges.h"
#include "ranges/primitive_range.h"
#include "ranges/real_ranges.h"
#include "ranges/small_ranges.h"
#include "ranges/true_color_range.h"

#include "records/app_data.h"
#include "records/storage_hint.h"

#include "schema/applies_to.h"
#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/link_problem.h"
#include "schema/property_iterator.h"
#include "schema/property_override.h"

#include "schemafile/project_file.h"
#include "schemafile/schema_diagnostics.h"

#include "plugin/doc_data.h"
#include "plugin/doc_list.h"
#include "plugin/plugin_lifecycle.h"

#include "exports/host_exports.h"
#include "exports/inspector_exports.h"
#include "exports/schema_file_exports.h"
#include "exports/storage_hint_exports.h"
#include "exports/value_type_exports.h"
