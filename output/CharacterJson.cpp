#include "CharacterJson.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "SkillCatalogue.h"

namespace {

// I and O are left out: on a handwritten profile they read as 1 and 0.
constexpr std::string_view kProfileDigits = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
static_assert(kProfileDigits.size() == 34, "one digit for each value from 0 to 33");

constexpr std::string_view kCharacteristicKeys[] = {"strength",     "dexterity", "endurance",
                                                    "intelligence", "education", "social"};
static_assert(std::size(kCharacteristicKeys) == kCharacteristics.size());

// Returns `text` as a JSON string, quotes included, escaped by the JSON library. A byte that is
// not UTF-8 cannot arrive (names are checked where they come in); should one all the same, it
// becomes U+FFFD rather than an exception that would end the program.
std::string Quoted(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The object is laid out here and every string in it escaped by the library: a document tree
// of the library's own, built and then written, cost four times the rules and the sheet
// together. The keys are plain ASCII words, which JSON writes as they are.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    Writer& Open()
    {
        Separate();
        out_ += '{';
        first_ = true;
        return *this;
    }
    Writer& Close()
    {
        out_ += '}';
        first_ = false;
        return *this;
    }
    Writer& OpenList()
    {
        Separate();
        out_ += '[';
        first_ = true;
        return *this;
    }
    Writer& CloseList()
    {
        out_ += ']';
        first_ = false;
        return *this;
    }
    // Writes the key of the next member; its value follows.
    Writer& Key(std::string_view key)
    {
        Separate();
        out_ += '"';
        out_ += key;
        out_ += "\":";
        first_ = true;
        return *this;
    }
    Writer& Number(int value)
    {
        Separate();
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
        return *this;
    }
    Writer& Boolean(bool value)
    {
        Separate();
        out_ += value ? "true" : "false";
        return *this;
    }
    Writer& String(std::string_view text)
    {
        Separate();
        out_ += Quoted(text);
        return *this;
    }
    // Writes a string already quoted and escaped.
    Writer& Escaped(std::string_view quoted)
    {
        Separate();
        out_ += quoted;
        return *this;
    }

private:
    // A comma before every value but the first of its object or list, and none after a key.
    void Separate()
    {
        if (!first_) out_ += ',';
        first_ = false;
    }

    std::string& out_;
    bool first_ = true;
};

// The names of groups and lists are plain ASCII words like the keys, quoted as they are.
std::string_view QuotedGroupName(SkillGroup group)
{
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
    for (std::string_view item : CascadeItems(CascadeList::Blade))
        if (item == entry.CascadeItem) return "\"blade\"";
    return "\"gun\"";
}

// Every skill's name (its label without the hyphen, as the rules name it), escaped once.
const std::array<std::string, kSkillCount>& QuotedSkillNames()
{
    static const std::array<std::string, kSkillCount> names = [] {
        std::array<std::string, kSkillCount> quoted;
        for (const SkillEntry& entry : SkillCatalogue)
            quoted[static_cast<std::size_t>(entry.Index - 1)] = Quoted(entry.Label.substr(0, entry.Label.size() - 1));
        return quoted;
    }();
    return names;
}

}  // namespace

char ProfileDigit(int value)
{
    if (value < 0 || value >= static_cast<int>(kProfileDigits.size())) return '?';
    return kProfileDigits[static_cast<std::size_t>(value)];
}

std::string ProfileCode(const CharacterRecord& record)
{
    std::string code;
    for (Characteristic characteristic : kCharacteristics) code += ProfileDigit(ValueOf(record, characteristic));
    return code;
}

std::string CharacterJson(const CharacterRecord& record, std::string_view sheetText)
{
    std::string out;
    out.reserve(1024 + sheetText.size() + sheetText.size() / 8);
    Writer json(out);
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
        const auto at = static_cast<std::size_t>(entry.Index - 1);
        if (record.SkillLevel[at] <= 0) continue;
        json.Open().Key("name").Escaped(names[at]).Key("group").Escaped(QuotedGroupName(entry.Group));
        json.Key("level").Number(record.SkillLevel[at]).Close();
    }
    json.CloseList();

    json.Key("sheet").String(sheetText);
    json.Close();
    return out;
}
