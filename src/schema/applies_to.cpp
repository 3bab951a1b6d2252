#include "schema/applies_to.h"
