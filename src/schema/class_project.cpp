#include "schema/class_project.h"
