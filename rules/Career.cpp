#include "Career.h"
