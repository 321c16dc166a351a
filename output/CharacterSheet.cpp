#include "CharacterSheet.h"
