#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"

namespace zenovaris {

// What an action says to a screen reader: one short line of what it did, in words of the window's
// own ("Strength raised to 9.", "Pilot-1 gained."). Sighted users read the same in the labels, the
// skills box and the sheet as they change; nothing shows these lines.

// The kinds of action that change the career or the sheet.
enum class ActionKind {
    None,          // no action, or one that did nothing
    NewCharacter,
    Service,       // a service chosen: enlistment or draft, and the first term
    SkillTable,    // a roll on a skill table
    Cascade,       // a cascade item chosen
    Reenlistment,  // Yes or No: another term, or mustering out
    Benefit,       // a roll on the benefits table
    Cash,          // a roll on the cash table
    View,          // View Character, or Return in the name box
    Print,         // Print Character clicked: the print goes out
    Saved,         // the screen saved the sheet
    Printed,       // the screen handed the sheet to the printer
};

// What one action left behind, as a result line needs it.
struct ActionFacts {
    ActionKind Kind = ActionKind::None;
    const CharacterRecord& Before;                  // the record before the action
    const CharacterRecord& After;                   // and after it
    const std::vector<std::string>& CascadeOffered; // the cascade list's items when the action opened it
    int BenefitRoll = 0;                            // Benefit: the modified roll made
    bool SheetShown = false;                        // View: the sheet is shown now
};

// Returns the result line of an action: its sentences one after another, each ending with a
// full stop; "" when the action has nothing to tell beyond its prompt lines.
std::string ResultLine(const ActionFacts& facts);

// Returns what a screen reader speaks for an action: its result line, then each prompt line it
// wrote, one sentence after another.
std::string SpokenText(std::string_view result, const std::vector<std::string>& promptLines);

}  // namespace zenovaris
