/*
 * Turns a character record into one JSON object, and its career log into a JSON array inside that
 * object. CharacterJson writes the members in a fixed order through a JsonWriter and ends with the
 * log, which AppendLogJson appends straight to the same string. Each log entry becomes an object
 * that starts with its term and goes on as either a choice or a roll. An entry holds mostly
 * numbers, so the helpers turn them back into words through the rules' own tables, and look up
 * what a skill or benefit roll gave by asking those tables again with the record's service.
 */
#include "CharacterJson.h"

#include <array>
#include <charconv>

#include "Benefits.h"
#include "JsonWriter.h"
#include "Career.h"
#include "SkillCatalogue.h"
#include "SkillTables.h"

namespace {

// I and O are left out: on a handwritten profile they read as 1 and 0.
constexpr std::string_view kProfileDigits = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
// Ten digits and 24 letters make 34. ProfileDigit takes its upper bound from this size, so a
// letter added or dropped would shift the digits after it.
static_assert(kProfileDigits.size() == 34, "one digit for each value from 0 to 33");

// Paired by position with kCharacteristics in CharacterJson, so both must keep the same order. The
// assertion below compares only the counts and would not notice two swapped keys.
constexpr std::string_view kCharacteristicKeys[] = {"strength",     "dexterity", "endurance",
                                                    "intelligence", "education", "social"};
static_assert(std::size(kCharacteristicKeys) == kCharacteristics.size());


// The names of groups and lists are plain ASCII words like the keys, quoted as they are.
std::string_view QuotedGroupName(SkillGroup group)
{
    // Transport leaves the switch and shares the final return, so the function has a result for a
    // value outside the enumerators too.
    switch (group) {
    case SkillGroup::Basic: return "\"basic\"";
    case SkillGroup::Weapons: return "\"weapons\"";
    case SkillGroup::Transport: break;
    }
    return "\"transport\"";
}

// The cascade list a weapon's item is offered in.
std::string_view QuotedWeaponList(const SkillEntry& entry)
{
    // Only the blade list is searched, and whatever is not in it counts as a gun. The answer
    // therefore means something only for an entry that is a weapon.
    for (std::string_view item : CascadeItems(CascadeList::Blade))
        if (item == entry.CascadeItem) return "\"blade\"";
    return "\"gun\"";
}

// Every skill's name (its label without the hyphen, as the rules name it), escaped once.
const std::array<std::string, kSkillCount>& QuotedSkillNames()
{
    // A static local is filled on the first call and then reused, so later characters pay nothing
    // for the escaping. Index counts from 1, so the skill with Index 1 lands in slot 0; readers
    // must subtract 1 in the same way.
    static const std::array<std::string, kSkillCount> names = [] {
        std::array<std::string, kSkillCount> quoted;
        for (const SkillEntry& entry : SkillCatalogue)
            quoted[static_cast<std::size_t>(entry.Index - 1)] = JsonWriter::Quoted(entry.Label.substr(0, entry.Label.size() - 1));
        return quoted;
    }();
    return names;
}

// ---- The career log ----
// Every text in it is one of the rules' own (a service, a table, an item, a rank, a skill), plain
// ASCII with nothing JSON escapes, so it is written as it is: a character's log is some fifty
// entries, and escaping each word through the library would cost more than the rest together.

void Append(std::string& out, std::string_view text) { out.append(text.data(), text.size()); }

void AppendNumber(std::string& out, int value)
{
    // The longest 32-bit int, -2147483648, takes 11 characters, so the conversion fits. to_chars
    // writes no terminating null, which is why the end pointer marks where the text stops.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// ,"key":"text"
void AppendText(std::string& out, std::string_view key, std::string_view text)
{
    // The leading comma means that the object must already hold a member. AppendLogJson sees to
    // that by writing the term first.
    Append(out, ",\"");
    Append(out, key);
    Append(out, "\":\"");
    Append(out, text);
    out += '"';
}

// ,"key":number
void AppendMember(std::string& out, std::string_view key, int value)
{
    Append(out, ",\"");
    Append(out, key);
    Append(out, "\":");
    AppendNumber(out, value);
}

// Indexed by the numeric value of a Characteristic, so the order here must follow that numbering.
constexpr std::string_view kLowerCharacteristics[] = {"strength", "dexterity", "endurance", "intelligence", "education", "social"};

std::string_view CharacteristicKey(int characteristic)
{
    return characteristic >= 0 && characteristic < 6 ? kLowerCharacteristics[characteristic] : std::string_view("strength");
}

// A number outside the table gives an empty text, and the caller still writes its member, with ""
// as the value.
std::string_view ServiceName(int number)
{
    return number >= 0 && number < static_cast<int>(std::size(kServices)) ? kServices[number] : std::string_view{};
}

// Any number that is neither Blade nor Gun reads as "vehicle".
std::string_view ListName(int list)
{
    switch (static_cast<CascadeList>(list)) {
    case CascadeList::Blade: return "blade";
    case CascadeList::Gun: return "gun";
    case CascadeList::Vehicle: break;
    }
    return "vehicle";
}

std::string_view DiceName(DiceForm form)
{
    switch (form) {
    case DiceForm::TwoToTwelve: return "2-12";
    case DiceForm::OneToSix: return "1-6";
    case DiceForm::OneToEleven: return "1-11";
    case DiceForm::None: break;
    }
    return "";
}

// A step not listed gives an empty text; AppendRoll still writes the "roll" member with it.
std::string_view RollName(LogStep step)
{
    switch (step) {
    case LogStep::Characteristic: return "characteristic";
    case LogStep::Enlistment: return "enlistment";
    case LogStep::Draft: return "draft";
    case LogStep::Survival: return "survival";
    case LogStep::Commission: return "commission";
    case LogStep::Promotion: return "promotion";
    case LogStep::SkillRoll: return "skill";
    case LogStep::Reenlistment: return "re-enlistment";
    case LogStep::MandatoryReenlistment: return "mandatory re-enlistment";
    case LogStep::Retirement: return "retirement";
    case LogStep::Aging: return "aging";
    case LogStep::AgingCrisis: return "aging crisis";
    case LogStep::Benefit: return "benefit";
    case LogStep::Cash: return "cash";
    default: return "";
    }
}

// The rolls a rule adds a modifier to, even one of 0.
bool HasModifier(LogStep step)
{
    switch (step) {
    case LogStep::Enlistment:
    case LogStep::Survival:
    case LogStep::Commission:
    case LogStep::Promotion:
    case LogStep::Benefit:
    case LogStep::Cash: return true;
    default: return false;
    }
}

// Continues the object AppendLogJson has opened. Item is a position in the table that belongs to
// the step; a step without a case adds nothing, which leaves an object with only its term.
void AppendChoice(std::string& out, const LogEntry& entry)
{
    static constexpr std::string_view kAnswers[] = {"Yes", "No"};
    static constexpr std::string_view kMusteringOut[] = {"Benefits", "Cash"};
    // Unsigned, so the single upper bound tests below would also turn away a negative value, which
    // converts to a very large one.
    const std::size_t item = entry.Item;
    switch (entry.Step) {
    case LogStep::NewCharacter: Append(out, ",\"choice\":\"new character\""); break;
    case LogStep::ChoseService:
        Append(out, ",\"choice\":\"service\"");
        AppendText(out, "item", ServiceName(entry.Item));
        break;
    case LogStep::ChoseSkillTable:
        Append(out, ",\"choice\":\"skill table\"");
        AppendText(out, "item", item < std::size(kSkillTables) ? kSkillTables[item] : std::string_view{});
        break;
    case LogStep::ChoseCascade: {
        Append(out, ",\"choice\":\"cascade\"");
        AppendText(out, "list", ListName(entry.Detail));
        const auto items = CascadeItems(static_cast<CascadeList>(entry.Detail));
        AppendText(out, "item", item < items.size() ? items[item] : std::string_view{});
        break;
    }
    case LogStep::ChoseReenlist:
        Append(out, ",\"choice\":\"re-enlist\"");
        // The lowest bit picks the answer, 0 for Yes and 1 for No, which keeps the index inside
        // the two-element array.
        AppendText(out, "item", kAnswers[item & 1]);
        break;
    case LogStep::ChoseMusteringOut:
        Append(out, ",\"choice\":\"mustering out\"");
        AppendText(out, "item", kMusteringOut[item & 1]);
        break;
    default: break;
    }
}

// The entry keeps the table's number in Detail and the die in Rolled, not the effect itself.
// Detail 2 with a die of 4 asks for cell 4 of "Advanced Education" in the given service.
// Reordering kSkillTables would therefore change what the log says.
void AppendSkillEffect(std::string& out, const LogEntry& entry, std::string_view service)
{
    const std::size_t table = entry.Detail;
    if (table >= std::size(kSkillTables)) return;
    AppendText(out, "table", kSkillTables[table]);
    const std::optional<Effect> effect = LookUpSkillTable(kSkillTables[table], service, entry.Rolled);
    // Without a cell for this service and die, the entry still names the table but shows no
    // effect.
    if (!effect) return;
    switch (effect->Kind) {
    case EffectKind::Characteristic:
        AppendText(out, "characteristic", CharacteristicKey(static_cast<int>(effect->Of)));
        AppendMember(out, "change", effect->Amount);
        break;
    case EffectKind::Skill: AppendText(out, "skill", effect->Target); break;
    case EffectKind::BladeCascade: AppendText(out, "cascade", "blade"); break;
    case EffectKind::GunCascade: AppendText(out, "cascade", "gun"); break;
    case EffectKind::VehicleCascade: AppendText(out, "cascade", "vehicle"); break;
    }
}

// The benefit is looked up by the entry's Total(), not by the bare die in Rolled. A result of
// Nothing adds no member, so the entry then shows just the roll.
void AppendBenefitEffect(std::string& out, const LogEntry& entry, std::string_view service)
{
    const BenefitResult benefit = BenefitFor(service, entry.Total());
    switch (benefit.Kind) {
    case BenefitKind::Nothing: break;
    case BenefitKind::Passage: AppendMember(out, "passage", benefit.Value); break;
    case BenefitKind::Characteristic:
        AppendText(out, "characteristic", CharacteristicKey(static_cast<int>(benefit.Of)));
        AppendMember(out, "change", benefit.Value);
        break;
    case BenefitKind::Weapon: AppendText(out, "cascade", benefit.Value == kBladeCascade ? "blade" : "gun"); break;
    case BenefitKind::AidSociety: Append(out, ",\"aidSociety\":true"); break;
    case BenefitKind::ScoutShip: Append(out, ",\"scoutShip\":true"); break;
    case BenefitKind::FreeTrader: Append(out, ",\"freeTrader\":true"); break;
    }
}

void AppendRoll(std::string& out, const LogEntry& entry, std::string_view service)
{
    AppendText(out, "roll", RollName(entry.Step));
    AppendText(out, "dice", DiceName(entry.Form));
    AppendMember(out, "rolled", entry.Rolled);
    if (HasModifier(entry.Step)) AppendMember(out, "modifier", entry.Modifier);
    // A roll that was not compared with a target gets neither "needed" nor "success", so a reader
    // must treat both as optional.
    if (entry.Compared()) {
        AppendMember(out, "needed", entry.Needed);
        Append(out, entry.Succeeded ? ",\"success\":true" : ",\"success\":false");
    }
    switch (entry.Step) {
    case LogStep::Characteristic:
    case LogStep::AgingCrisis: AppendText(out, "characteristic", CharacteristicKey(entry.Detail)); break;
    case LogStep::Aging:
        AppendText(out, "characteristic", CharacteristicKey(entry.Detail));
        AppendMember(out, "loss", entry.Amount);
        break;
    case LogStep::Enlistment:
    case LogStep::Draft: AppendText(out, "service", ServiceName(entry.Detail)); break;
    case LogStep::Commission:
        if (entry.Succeeded) AppendText(out, "rank", RankOf(service, entry.Detail));
        break;
    case LogStep::Promotion:
        // Tests Amount, not Succeeded: a promotion roll that succeeds with an Amount of 0 shows
        // success but no rank.
        if (entry.Amount != 0) AppendText(out, "rank", RankOf(service, entry.Detail));
        break;
    case LogStep::SkillRoll: AppendSkillEffect(out, entry, service); break;
    case LogStep::Benefit: AppendBenefitEffect(out, entry, service); break;
    case LogStep::Cash: AppendMember(out, "credits", entry.Amount); break;
    default: break;
    }
}

}  // namespace

// Adds to whatever `out` already holds; an empty log gives [].
void AppendLogJson(std::string& out, const CharacterRecord& record)
{
    // 96 characters per entry is only an estimate to save reallocations; longer entries make the
    // string grow as usual.
    out.reserve(out.size() + record.Log.size() * 96);
    out += '[';
    bool first = true;
    for (const LogEntry& entry : record.Log) {
        Append(out, first ? "{\"term\":" : ",{\"term\":");
        first = false;
        AppendNumber(out, entry.Term);
        if (IsChoice(entry.Step))
            AppendChoice(out, entry);
        else
            AppendRoll(out, entry, record.Service);
        out += '}';
    }
    out += ']';
}

char ProfileDigit(int value)
{
    if (value < 0 || value >= static_cast<int>(kProfileDigits.size())) return '?';
    return kProfileDigits[static_cast<std::size_t>(value)];
}

// Each characteristic adds exactly one character, with '?' for a value out of range, so a position
// in the code always means the same characteristic.
std::string ProfileCode(const CharacterRecord& record)
{
    std::string code;
    for (Characteristic characteristic : kCharacteristics) code += ProfileDigit(ValueOf(record, characteristic));
    return code;
}

std::string CharacterJson(const CharacterRecord& record, std::string_view sheetText, std::string_view replayCode)
{
    std::string out;
    // An estimate: 1024 for the fixed members, the sheet plus an eighth for its escapes, and 96
    // per log entry. A sheet of 800 characters with 50 entries reserves 1024 + 800 + 100 + 4800 =
    // 6724.
    out.reserve(1024 + sheetText.size() + sheetText.size() / 8 + record.Log.size() * 96);
    JsonWriter json(out);
    json.Open();
    json.Key("format").String(kCharacterJsonFormat);
    json.Key("version").Number(kCharacterJsonVersion);
    json.Key("name").String(record.CharacterName);
    json.Key("title").String(record.Title);
    json.Key("characteristics").Open();
    for (std::size_t i = 0; i < kCharacteristics.size(); ++i)
        json.Key(kCharacteristicKeys[i]).Number(ValueOf(record, kCharacteristics[i]));
    json.Close();
    json.Key("profile").String(ProfileCode(record));
    json.Key("age").Number(record.Age);
    json.Key("service").String(record.Service);
    json.Key("terms").Number(record.Terms);
    json.Key("rank").String(record.Rank);
    // The record keeps its flags as numbers, and only exactly 1 becomes true, the same test the
    // sheet's text uses for its benefits.
    json.Key("commissioned").Boolean(record.Commissioned == 1);
    json.Key("retirementPay").Number(record.RetirementPay);
    json.Key("cash").Number(record.Cash);

    json.Key("benefits").Open();
    json.Key("passage").Number(record.Passage);
    json.Key("aidSociety").Boolean(record.AidSociety == 1);
    json.Key("scoutShip").Boolean(record.ScoutShip == 1);
    json.Key("freeTrader").Boolean(record.FreeTrader == 1);
    json.Key("weapons").OpenList();
    for (int index : record.BenefitWeapons) {
        // BenefitWeapons holds catalogue numbers counted from 1. A number outside the catalogue is
        // skipped, so the subtraction below cannot index past either end; a weapon listed twice is
        // written twice.
        if (index < 1 || index > kSkillCount) continue;
        const SkillEntry& entry = SkillCatalogue[static_cast<std::size_t>(index - 1)];
        json.Open().Key("list").Escaped(QuotedWeaponList(entry)).Key("item").String(entry.CascadeItem).Close();
    }
    json.CloseList();
    json.Close();

    // Catalogue order, levels above 0: the order and the skills of the sheet's skills text.
    const auto& names = QuotedSkillNames();
    json.Key("skills").OpenList();
    for (const SkillEntry& entry : SkillCatalogue) {
        // Index - 1 is the slot of the skill both in the record's levels and in the quoted names.
        const auto at = static_cast<std::size_t>(entry.Index - 1);
        if (record.SkillLevel[at] <= 0) continue;
        json.Open().Key("name").Escaped(names[at]).Key("group").Escaped(QuotedGroupName(entry.Group));
        json.Key("level").Number(record.SkillLevel[at]).Close();
    }
    json.CloseList();

    json.Key("sheet").String(sheetText);
    // A code is plain base64url, written as it is.
    if (replayCode.empty())
        json.Key("replay").Escaped("null");
    else
        json.Key("replay").Escaped("\"" + std::string(replayCode) + "\"");
    // The writer puts down the key and AppendLogJson adds the value directly to `out`, so the key
    // has to come first. The log stays the last member: only the closing brace follows it.
    json.Key("log");
    AppendLogJson(out, record);
    json.Close();
    return out;
}
