#include "Benefits.h"
