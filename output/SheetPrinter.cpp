#include "SheetPrinter.h"
