/*
 * Turns the entries of a character's log into sentences for the user. LogLines walks the log from
 * a given position and hands each entry that is not a choice to LogLine, which joins when it
 * happened, what was rolled, the dice and the outcome. The helpers above them supply the words,
 * and for skills and benefits they look the roll up in the rule tables again, because the wording
 * is not read from the entry. Nothing here changes the record.
 */
#include "LogLines.h"

#include "Benefits.h"
#include "Career.h"
#include "SkillTables.h"

namespace zenovaris {

namespace {

// The middle dot is two bytes in UTF-8, so a line's size in bytes is larger than its count of
// characters.
constexpr std::string_view kDot = " \xC2\xB7 ";  // " · "

std::string_view CharacteristicName(int characteristic)
{
    // The range is checked before the cast; a number outside 0 to 5 gives an empty name.
    return characteristic >= 0 && characteristic < 6 ? NameOf(static_cast<Characteristic>(characteristic)) : std::string_view{};
}

std::string_view ServiceName(int number)
{
    // The size is cast to int so that a negative number is compared as negative and not as a huge
    // unsigned value.
    return number >= 0 && number < static_cast<int>(std::size(kServices)) ? kServices[number] : std::string_view{};
}

std::string_view CascadeWords(int cascade) { return cascade == kBladeCascade ? "a blade cascade" : "a gun cascade"; }

// to_string writes the minus itself, so only zero and above need a sign added: 2 gives "+2", -1
// gives "-1", 0 gives "+0".
std::string Signed(int change) { return (change < 0 ? "" : "+") + std::to_string(change); }

// "rolled 7 (2 to 12) + 1 = 8": the die, its form's range, and the modifier where there is one.
std::string Rolled(const LogEntry& entry)
{
    std::string text = "rolled " + std::to_string(entry.Rolled) + " (" + std::to_string(LowestOf(entry.Form)) + " to " +
                       std::to_string(HighestOf(entry.Form)) + ")";
    if (entry.Modifier != 0)
        text += " + " + std::to_string(entry.Modifier) + " = " + std::to_string(entry.Total());
    if (entry.Compared()) text += ", needed " + std::to_string(entry.Needed);
    return text;
}

std::string SkillResult(const LogEntry& entry, std::string_view service)
{
    if (entry.Detail >= std::size(kSkillTables)) return "nothing";
    // The table is read with the bare die, without the modifier, unlike BenefitWords, which reads
    // with the total.
    const std::optional<Effect> effect = LookUpSkillTable(kSkillTables[entry.Detail], service, entry.Rolled);
    if (!effect) return "nothing";
    switch (effect->Kind) {
    case EffectKind::Characteristic: return std::string(NameOf(effect->Of)) + " " + Signed(effect->Amount);
    case EffectKind::Skill: return std::string(effect->Target) + " +1";
    case EffectKind::BladeCascade: return "a blade cascade";
    case EffectKind::GunCascade: return "a gun cascade";
    case EffectKind::VehicleCascade: return "a vehicle cascade";
    }
    return "nothing";
}

std::string BenefitWords(const LogEntry& entry, std::string_view service)
{
    const BenefitResult benefit = BenefitFor(service, entry.Total());
    switch (benefit.Kind) {
    case BenefitKind::Nothing: break;
    case BenefitKind::Passage: return "passage " + std::to_string(benefit.Value);
    case BenefitKind::Characteristic: return std::string(NameOf(benefit.Of)) + " " + Signed(benefit.Value);
    case BenefitKind::Weapon: return std::string(CascadeWords(benefit.Value));
    case BenefitKind::AidSociety: return "Aid Society membership";
    case BenefitKind::ScoutShip: return "Scout Starship (type S)";
    case BenefitKind::FreeTrader: return "Free Trader Starship (type A)";
    }
    return "nothing";
}

}  // namespace

std::string LogLine(const LogEntry& entry, std::string_view service)
{
    if (IsChoice(entry.Step)) return {};
    // Mustering out is tested first, so a benefit rolled with Term at 3 reads "Mustering out" and
    // not "Term 3".
    std::string when = entry.Step == LogStep::Benefit || entry.Step == LogStep::Cash ? std::string("Mustering out")
                       : entry.Term == 0                                         ? std::string("Before service")
                                                                                  : "Term " + std::to_string(entry.Term);
    std::string what, result;
    const bool reached = entry.Succeeded;
    switch (entry.Step) {
    // No result is set here, so the line ends after the roll.
    case LogStep::Characteristic: what = CharacteristicName(entry.Detail); break;
    case LogStep::Enlistment:
        what = std::string(ServiceName(entry.Detail)) + " enlistment";
        result = reached ? "enlisted" : "refused";
        break;
    case LogStep::Draft:
        what = "Draft";
        result = std::string(ServiceName(entry.Detail));
        break;
    case LogStep::Survival:
        what = "Survival";
        result = reached ? "survived" : "died";
        break;
    case LogStep::Commission:
        what = "Commission";
        // An entry with no number to reach is tested first; otherwise it would read as a
        // commission won or missed.
        result = !entry.Compared() ? std::string("none in this service")
                 : reached         ? "commissioned, " + std::string(RankOf(service, entry.Detail))
                                   : std::string("not commissioned");
        break;
    case LogStep::Promotion:
        what = "Promotion";
        // A roll can succeed and still raise nothing: Amount 0 then means the rank could go no
        // higher.
        result = !reached                ? std::string("not promoted")
                 : entry.Amount == 0      ? std::string("at the top rank already")
                                          : "promoted to " + std::string(RankOf(service, entry.Detail));
        break;
    case LogStep::SkillRoll:
        what = entry.Detail < std::size(kSkillTables) ? std::string(kSkillTables[entry.Detail]) : std::string("Skill table");
        result = SkillResult(entry, service);
        break;
    case LogStep::Reenlistment:
        what = "Re-enlistment";
        result = reached ? "re-enlisted" : "mustered out";
        break;
    case LogStep::MandatoryReenlistment:
        what = "After No";
        result = reached ? "serves another term" : "mustered out";
        break;
    case LogStep::Retirement:
        what = "Retirement roll";
        result = reached ? "serves another term" : "retired";
        break;
    case LogStep::Aging:
        what = "Aging, " + std::string(CharacteristicName(entry.Detail));
        // Amount holds the loss as a positive number, so it is negated for display: 2 is shown as
        // "-2".
        result = reached ? std::string("no loss") : std::string(CharacteristicName(entry.Detail)) + " " + Signed(-entry.Amount);
        break;
    case LogStep::AgingCrisis:
        what = "Aging crisis, " + std::string(CharacteristicName(entry.Detail));
        result = reached ? "survived, " + std::string(CharacteristicName(entry.Detail)) + " 1" : std::string("died");
        break;
    case LogStep::Benefit:
        what = "Benefit";
        result = BenefitWords(entry, service);
        break;
    case LogStep::Cash:
        what = "Cash";
        result = std::to_string(entry.Amount) + " credits";
        break;
    default: break;
    }
    std::string line = when;
    line += kDot;
    line += what + ": " + Rolled(entry);
    if (!result.empty()) line += ": " + result;
    line += '.';
    return line;
}

// `from` is a position in the whole log, choices included, so fewer lines than entries may come
// back; at or past the end the list is empty. Every line is worded with the service the record
// holds now, even for rolls made before enlistment.
std::vector<std::string> LogLines(const CharacterRecord& record, std::size_t from)
{
    std::vector<std::string> lines;
    for (std::size_t i = from; i < record.Log.size(); ++i)
        if (!IsChoice(record.Log[i].Step)) lines.push_back(LogLine(record.Log[i], record.Service));
    return lines;
}

}  // namespace zenovaris
