#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zenovaris {

// The career log: every die the rules roll for a character and every choice made for it, in the
// order they happen, each with what it was for. Plain data kept in the record (its Log); the
// words a screen shows for an entry are the screen's, not the rules'.

// What an entry is. The choices come first; the rest are rolls.
enum class LogStep : std::uint8_t {
    // Choices. Item is the index of the item among all of its kind: the service in kServices,
    // the table among the four skill tables, the item in its cascade list (Detail: the list),
    // Yes 0 and No 1, Benefits 0 and Cash 1.
    NewCharacter,
    ChoseService,
    ChoseSkillTable,
    ChoseCascade,
    ChoseReenlist,
    ChoseMusteringOut,
    // Rolls.
    Characteristic,         // Detail: the characteristic rolled
    Enlistment,             // Detail: the service applied to
    Draft,                  // Detail: the service drafted into
    Survival,
    Commission,             // Detail: the rung reached (0, the first) when it succeeded
    Promotion,              // Detail: the rung reached; Amount 1 when the rank rose, 0 at the top rung
    SkillRoll,              // Detail: the table
    Reenlistment,           // the roll after Yes
    MandatoryReenlistment,  // the roll after No: a 12 serves on
    Retirement,             // the roll from seven terms on: a 12 serves on
    Aging,                  // Detail: the characteristic; Amount: what it lost
    AgingCrisis,            // Detail: the characteristic
    Benefit,
    Cash,                   // Amount: the credits gained
};

inline constexpr bool IsChoice(LogStep step) { return step < LogStep::Characteristic; }

// The three dice of the rules (Dice.h); None for a choice.
enum class DiceForm : std::uint8_t { None, TwoToTwelve, OneToSix, OneToEleven };

// The lowest and highest value a dice form gives.
inline constexpr int LowestOf(DiceForm form) { return form == DiceForm::TwoToTwelve ? 2 : 1; }
inline constexpr int HighestOf(DiceForm form)
{
    return form == DiceForm::TwoToTwelve ? 12 : form == DiceForm::OneToSix ? 6 : form == DiceForm::OneToEleven ? 11 : 0;
}

struct LogEntry {
    LogStep Step = LogStep::NewCharacter;
    DiceForm Form = DiceForm::None;
    std::uint8_t Detail = 0;    // see LogStep
    std::uint8_t Item = 0;      // a choice: the item's index (see LogStep)
    std::int8_t Rolled = 0;     // the die as it fell, before any modifier
    std::int8_t Modifier = 0;   // what the rule added to it
    std::int8_t Needed = 0;     // what the roll plus its modifier had to reach; 0 when it met no number
    bool Succeeded = false;     // it reached Needed
    std::int32_t Amount = 0;    // see LogStep
    std::uint16_t Term = 0;     // the term the entry belongs to; 0 before the first term

    // Whether the roll was compared with a number of the rules.
    bool Compared() const { return Needed != 0; }
    int Total() const { return Rolled + Modifier; }

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

using CareerLog = std::vector<LogEntry>;

// Appends a choice.
inline void LogChoice(CareerLog& log, LogStep step, int term, int item, int detail = 0)
{
    LogEntry entry;
    entry.Step = step;
    entry.Term = static_cast<std::uint16_t>(term);
    entry.Item = static_cast<std::uint8_t>(item);
    entry.Detail = static_cast<std::uint8_t>(detail);
    log.push_back(entry);
}

// Appends a roll that met no number of the rules.
inline void LogRoll(CareerLog& log, LogStep step, DiceForm form, int term, int rolled, int modifier = 0, int detail = 0,
                    int amount = 0)
{
    LogEntry entry;
    entry.Step = step;
    entry.Form = form;
    entry.Term = static_cast<std::uint16_t>(term);
    entry.Rolled = static_cast<std::int8_t>(rolled);
    entry.Modifier = static_cast<std::int8_t>(modifier);
    entry.Detail = static_cast<std::uint8_t>(detail);
    entry.Amount = amount;
    log.push_back(entry);
}

// Appends a roll compared with `needed`; returns whether the roll plus its modifier reached it.
inline bool LogCompared(CareerLog& log, LogStep step, DiceForm form, int term, int rolled, int modifier, int needed,
                        int detail = 0, int amount = 0)
{
    LogRoll(log, step, form, term, rolled, modifier, detail, amount);
    log.back().Needed = static_cast<std::int8_t>(needed);
    log.back().Succeeded = rolled + modifier >= needed;
    return log.back().Succeeded;
}

}  // namespace zenovaris
