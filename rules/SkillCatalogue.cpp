#include "SkillCatalogue.h"
