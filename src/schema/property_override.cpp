#include "schema/property_override.h"
