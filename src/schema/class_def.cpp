#include "schema/class_def.h"
