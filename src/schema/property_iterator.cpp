#include "schema/property_iterator.h"
