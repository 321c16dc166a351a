#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "Dice.h"

namespace zenovaris {

inline constexpr std::string_view kServices[] = {"Navy", "Marines", "Army", "Scouts", "Merchants", "Other"};

// Resets the record to a new character and rolls its six characteristics in profile order.
void StartCharacter(CharacterRecord& record, Dice& dice);

// Applies for `service` and, when refused, drafts by one die. Gives the automatic skill of the
// service served, sets Service and leaves Roll at 0. Returns true when the application
// succeeded, false when the character was drafted.
bool EnlistOrDraft(CharacterRecord& record, Dice& dice, std::string_view service);

// What happened in one term, in the order the window reports it.
struct TermReport {
    bool Survived = false;
    bool Commissioned = false;
    bool Promoted = false;  // only when the rank moved; a roll at the top rank reports nothing
    bool DiedOfAgingCrisis = false;
};

// Serves one term: survival, commission and promotion (gated on Terms, Dead and Commissioned),
// the end-of-term counters and aging (also after a death), and the aging crisis. Roll ends at 0.
// The caller checks MusteredOut; in the first term (Terms 0) no commission can happen and aging
// has no effect.
TermReport ServeTerm(CharacterRecord& record, Dice& dice);

// Returns the ranks of the service's ladder, lowest first; none for a service without one.
std::vector<std::string_view> RankLadder(std::string_view service);

// Returns the title of rung `rung` (0, the lowest) of the service's ladder, or "" when it has none.
std::string_view RankOf(std::string_view service, std::size_t rung);

// Returns the lowest two-to-twelve roll that grants re-enlistment for the service, or 0.
int ReenlistTarget(std::string_view service);

// The answers to "Do you want to re-enlist for another term?", as the log numbers them.
inline constexpr int kAnswerYes = 0;
inline constexpr int kAnswerNo = 1;

// Rolls for a wished re-enlistment. Returns true when granted; otherwise sets MusteredOut to 1.
// Roll ends at 0.
bool RollReenlistment(CharacterRecord& record, Dice& dice);

// Rolls for an unwished extra term (after "No", and the retirement roll from 7 terms on, when
// nobody is asked).
// Returns true on a 12, leaving MusteredOut at 0; otherwise sets MusteredOut to 1. Roll ends at 0.
bool RollMandatoryReenlistment(CharacterRecord& record, Dice& dice);

// Returns whether the end of this term brings the retirement roll (from 7 terms on) instead of
// the choice to re-enlist.
bool RetirementRollDue(const CharacterRecord& record);

// Returns whether the term's skill rolls are spent and no cascade choice waits: the time for the
// end-of-term decision.
bool TermDecisionDue(const CharacterRecord& record);

// Returns whether a mustering-out roll is left, benefits or cash.
bool MusteringOutRollLeft(const CharacterRecord& record);

// Returns whether one of the mustering-out rolls left may still be a cash roll.
bool CashRollLeft(const CharacterRecord& record);

// Returns the retirement pay for the terms served; `current` when fewer than 5.
int RetirementPayFor(int terms, int current);

// Starts mustering out: sets the retirement pay for the terms served.
void BeginMusteringOut(CharacterRecord& record);

// Returns the noble title for a Social standing, or "" below 11.
std::string_view TitleFor(int social);

// Names the character and gives the title its Social standing earns, if any.
void NameCharacter(CharacterRecord& record, std::string name);

}  // namespace zenovaris
