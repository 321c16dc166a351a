// Arbitrary records and skills-box texts for the sheet builder and the skills text. Whatever the
// values, neither may crash, and both keep their shape: the sheet opens with the name (stream-safe)
// and ends with "ZAS Form 2", and the skills text is whole lines, one per heading and held skill.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CharacterSheet.h"
#include "SkillCatalogue.h"
#include "StreamSafe.h"

using namespace zenovaris;

namespace {

// Reads the input front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // Mostly small numbers near the rules' own, sometimes any 32-bit value (INT_MIN included).
    int Number()
    {
        const uint8_t shape = Byte();
        if ((shape & 0x80) == 0) return static_cast<int>(shape) - 16;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int>(value);
    }

    // Any bytes, valid UTF-8 or not, up to a length the input gives.
    std::string Text()
    {
        size_t length = Byte();
        if (length == 0xff) length = Byte() | (static_cast<size_t>(Byte()) << 8);
        std::string text;
        while (length-- > 0 && at_ < size_) text += static_cast<char>(data_[at_++]);
        return text;
    }

    std::string Rest()
    {
        std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return rest;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "fault: %s\n", what);
    std::abort();
}

void Expect(bool holds, const char* what)
{
    if (!holds) Fault(what);
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void CheckSkillText(const CharacterRecord& record, const std::string& text)
{
    int lines = 0;
    for (int flag : {record.ShowBasic, record.ShowWeapons, record.ShowTransport}) lines += flag == 1 ? 1 : 0;
    for (int level : record.SkillLevel) lines += level > 0 ? 1 : 0;
    int breaks = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++breaks;
    Expect(breaks == lines, "the skills text has one line per heading and held skill");
    Expect(text.empty() || EndsWith(text, "\r\n"), "the skills text ends its last line");
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') Expect(i + 1 < text.size() && text[i + 1] == '\n', "a CR of the skills text starts a CRLF");
        if (text[i] == '\n') Expect(i > 0 && text[i - 1] == '\r', "an LF of the skills text ends a CRLF");
    }
    for (size_t i = 0; i < SkillCatalogue.size(); ++i) {
        const int level = record.SkillLevel[i];
        if (level <= 0) continue;
        const std::string line = std::string(SkillCatalogue[i].Label) + std::to_string(level) + "\r\n";
        Expect(text.find(line) != std::string::npos, "a held skill is listed with its level");
    }
}

void CheckSheet(const CharacterRecord& record, std::string_view skills, const std::string& sheet)
{
    Expect(sheet.rfind("PERSONAL DATA\r\n\r\nNAME: " + StreamSafe(record.CharacterName) + "\r\n\r\n", 0) == 0,
           "the sheet opens with the name, stream-safe");
    Expect(EndsWith(sheet, "ZAS Form 2"), "the sheet ends with \"ZAS Form 2\"");
    if (!skills.empty())
        Expect(sheet.find("SKILLS\r\n\r\n" + StreamSafe(std::string(skills)) + "\r\n") != std::string::npos,
               "the sheet holds the skills box as it is, stream-safe");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    CharacterRecord record;
    for (int* field : {&record.Strength, &record.Dexterity, &record.Endurance, &record.Intelligence, &record.Education,
                       &record.Social, &record.SkillRolls, &record.Age, &record.Terms, &record.MusteredOut,
                       &record.Commissioned, &record.Roll, &record.Dead, &record.ShowBasic, &record.ShowWeapons,
                       &record.ShowTransport, &record.BenefitRolls, &record.CashRolls, &record.Passage,
                       &record.AidSociety, &record.ScoutShip, &record.FreeTrader, &record.Cash, &record.RetirementPay,
                       &record.WeaponBenefit, &record.VehicleCascade, &record.CascadeOpen})
        *field = in.Number();
    for (int& level : record.SkillLevel) level = in.Number();
    record.Service = in.Text();
    record.Rank = in.Text();
    record.CharacterName = in.Text();
    record.Title = in.Text();
    record.SkillText = in.Text();
    const std::string skillsBox = in.Rest();

    const std::string skills = BuildSkillText(record);
    CheckSkillText(record, skills);
    // The sheet as View builds it from an edited skills box, and from an unedited one.
    CheckSheet(record, skillsBox, BuildCharacterSheet(record, skillsBox));
    CheckSheet(record, skills, BuildCharacterSheet(record, skills));
    return 0;
}
