#include "schema/base_property.h"
