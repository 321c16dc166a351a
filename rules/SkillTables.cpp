#include "SkillTables.h"
