#include "schema/category.h"
