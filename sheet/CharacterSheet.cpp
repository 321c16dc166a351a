#include "CharacterSheet.h"

#include "StreamSafe.h"

namespace zenovaris {

namespace {

constexpr std::string_view kBreak = "\r\n";
constexpr std::string_view kGap = "\r\n\r\n";  // a line followed by an empty line

void Line(std::string& sheet, std::string_view text, std::string_view breaks)
{
    sheet.append(text).append(breaks);
}

std::string Number(int value) { return std::to_string(value); }  // plain decimal, leading minus

}  // namespace

std::string BuildCharacterSheet(const CharacterRecord& record, std::string_view skillsText)
{
    std::string sheet;
    Line(sheet, "PERSONAL DATA", kGap);
    Line(sheet, "NAME: " + record.CharacterName, kGap);
    Line(sheet, "UNIVERSAL PERSONALITY PROFILE", kBreak);
    Line(sheet, "Strength: " + Number(record.Strength), kBreak);
    Line(sheet, "Dexterity: " + Number(record.Dexterity), kBreak);
    Line(sheet, "Endurance: " + Number(record.Endurance), kBreak);
    Line(sheet, "Intelligence: " + Number(record.Intelligence), kBreak);
    Line(sheet, "Education: " + Number(record.Education), kBreak);
    Line(sheet, "Social: " + Number(record.Social), kGap);
    if (!record.Title.empty()) Line(sheet, "TITLE: " + record.Title, kGap);
    if (record.Rank != "None") Line(sheet, "RANK: " + record.Rank, kGap);
    Line(sheet, "AGE: " + Number(record.Age) + " years", kGap);
    Line(sheet, "SERVICE HISTORY", kGap);
    Line(sheet, "SERVICE: " + record.Service, kGap);
    Line(sheet, "TERMS SERVED: " + Number(record.Terms), kGap);
    // Pay starts at 4000 from five terms on; below that it is 0 and the line is left out.
    if (record.RetirementPay > 3999)
        Line(sheet, "RETIREMENT PAY: " + Number(record.RetirementPay) + " credits/year", kGap);
    if (!skillsText.empty()) {
        Line(sheet, "SKILLS", kGap);
        // The skills text ends its own last line, so one more break leaves an empty line; a box
        // edited to end without a break gets none, and the next heading follows at once.
        Line(sheet, skillsText, kBreak);
    }
    if (record.Cash > 0 || record.AidSociety == 1 || record.ScoutShip == 1 || record.FreeTrader == 1) {
        Line(sheet, "OTHER DETAILS", kGap);
        if (record.Cash > 0) Line(sheet, "Cash: " + Number(record.Cash) + " credits", kGap);
        if (record.AidSociety == 1) Line(sheet, "Zenovaris's Aid Society membership.", kGap);
        if (record.ScoutShip == 1) Line(sheet, "Owns Scout Starship (type S).", kGap);
        if (record.FreeTrader == 1) Line(sheet, "Owns Free Trader Starship (type A).", kGap);
    }
    sheet.append("ZAS Form 2");
    // Made stream-safe here, where the name and the skills box become the sheet, so that the
    // window, the page, the text file, the JSON and the PDF all hold the same text.
    return StreamSafe(std::move(sheet));
}

}  // namespace zenovaris
