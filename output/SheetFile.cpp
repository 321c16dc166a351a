#include "SheetFile.h"
