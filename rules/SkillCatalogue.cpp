/*
 * Holds the fixed list of skills and turns a record's levels into the printed skills text. A skill
 * is looked up by name to get its index, RaiseSkill uses that index to change the level and the
 * group's flag, and BuildSkillText later reads both. Indexes start at 1 and 0 means no skill, so
 * array accesses here subtract 1. Raising a skill does not refresh SkillText: the caller does that
 * with RebuildSkillText once its changes are done.
 */
#include "SkillCatalogue.h"

namespace zenovaris {

namespace {

using enum SkillGroup;

constexpr std::string_view kBasicHeading = "BASIC SKILLS:";
constexpr std::string_view kWeaponsHeading = "WEAPONS SKILLS:";
constexpr std::string_view kTransportHeading = "TRANSPORT SKILLS:";
constexpr std::string_view kLineBreak = "\r\n";

// The cascade lists keep their own order, which is also catalogue order within each list.
constexpr std::string_view kBladeItems[] = {"Dagger", "Blade",   "Foil",    "Sword", "Cutlass", "Broadsword",
                                            "Bayonet", "Spear", "Halberd", "Pike",  "Cudgel"};
// These texts must equal the CascadeItem texts in the catalogue, since a chosen item is matched to
// its skill by comparing them.
constexpr std::string_view kGunItems[] = {"Body Pistol", "Automatic Pistol", "Revolver",
                                          "Carbine",     "Automatic Rifle",  "Shotgun",
                                          "Submachinegun", "Laser Carbine",  "Laser Rifle"};
// Some items are shorter than their skill's label: "Propeller" stands for "Propeller Aircraft-",
// so SkillIndex would not find it by the item's text.
constexpr std::string_view kVehicleItems[] = {"Helicopter",      "Propeller",        "Jet",        "Grav Vehicle",
                                              "Tracked Vehicle", "Wheeled Vehicle",  "Small Watercraft",
                                              "Hovercraft",      "Submersible",      "Large Watercraft"};

// Returns a reference into the record, so the caller can set the flag through it.
int& GroupFlag(CharacterRecord& record, SkillGroup group)
{
    switch (group) {
    case Basic: return record.ShowBasic;
    case Weapons: return record.ShowWeapons;
    // Transport leaves the switch and takes the return below, which also gives the function a
    // result on the path after the switch.
    case Transport: break;
    }
    return record.ShowTransport;
}

}  // namespace

// Labels are printed exactly as they stand, "Large watercraft-" with its lower-case w included.
const std::array<SkillEntry, kSkillCount> SkillCatalogue{{
    {1, Basic, "Administration-", ""},
    {2, Basic, "Bribery-", ""},
    {3, Basic, "Computer-", ""},
    {4, Basic, "Electronics-", ""},
    {5, Basic, "Engineering-", ""},
    {6, Basic, "Forgery-", ""},
    {7, Basic, "Forward Observer-", ""},
    {8, Basic, "Gambling-", ""},
    {9, Basic, "Jack Of All Trades-", ""},
    {10, Basic, "Leader-", ""},
    {11, Basic, "Mechanical-", ""},
    {12, Basic, "Medical-", ""},
    {13, Basic, "Navigation-", ""},
    {14, Basic, "Pilot-", ""},
    {15, Basic, "Steward-", ""},
    {16, Basic, "Streetwise-", ""},
    {17, Basic, "Tactics-", ""},
    {18, Basic, "Vacc Suit-", ""},
    {19, Weapons, "Brawling-", ""},
    {20, Weapons, "Dagger-", "Dagger"},
    {21, Weapons, "Blade-", "Blade"},
    {22, Weapons, "Foil-", "Foil"},
    {23, Weapons, "Sword-", "Sword"},
    {24, Weapons, "Cutlass-", "Cutlass"},
    {25, Weapons, "Broadsword-", "Broadsword"},
    {26, Weapons, "Bayonet-", "Bayonet"},
    {27, Weapons, "Spear-", "Spear"},
    {28, Weapons, "Halberd-", "Halberd"},
    {29, Weapons, "Pike-", "Pike"},
    {30, Weapons, "Cudgel-", "Cudgel"},
    {31, Weapons, "Body Pistol-", "Body Pistol"},
    {32, Weapons, "Automatic Pistol-", "Automatic Pistol"},
    {33, Weapons, "Revolver-", "Revolver"},
    {34, Weapons, "Carbine-", "Carbine"},
    {35, Weapons, "Automatic Rifle-", "Automatic Rifle"},
    {36, Weapons, "Shotgun-", "Shotgun"},
    {37, Weapons, "Submachinegun-", "Submachinegun"},
    {38, Weapons, "Laser Carbine-", "Laser Carbine"},
    {39, Weapons, "Laser Rifle-", "Laser Rifle"},
    {40, Weapons, "Gunnery-", ""},
    {41, Transport, "Air/Raft-", ""},
    {42, Transport, "ATV-", ""},
    {43, Transport, "Ship's Boat-", ""},
    {44, Transport, "Helicopter-", "Helicopter"},
    {45, Transport, "Propeller Aircraft-", "Propeller"},
    {46, Transport, "Jet Aircraft-", "Jet"},
    {47, Transport, "Grav Vehicle-", "Grav Vehicle"},
    {48, Transport, "Tracked Vehicle-", "Tracked Vehicle"},
    {49, Transport, "Wheeled Vehicle-", "Wheeled Vehicle"},
    {50, Transport, "Small Watercraft-", "Small Watercraft"},
    {51, Transport, "Hovercraft-", "Hovercraft"},
    {52, Transport, "Submersible-", "Submersible"},
    {53, Transport, "Large watercraft-", "Large Watercraft"},
}};

int SkillIndex(std::string_view name)
{
    for (const SkillEntry& entry : SkillCatalogue) {
        const std::string_view label = entry.Label;
        // The length test makes the match exact: "Laser" does not find "Laser Rifle-", while
        // "Pilot" finds "Pilot-" and gives 14. Case counts too.
        if (label.size() == name.size() + 1 && label.starts_with(name) && label.back() == '-') return entry.Index;
    }
    return 0;
}

void RaiseSkill(CharacterRecord& record, int index)
{
    if (index < 1 || index > kSkillCount) return;  // an unknown skill raises nothing
    // Gunnery, index 40, is SkillLevel[39]. There is no upper limit on the level here.
    ++record.SkillLevel[index - 1];
    // The flag is set to 1 rather than counted up, because BuildSkillText prints a heading only
    // for exactly 1.
    GroupFlag(record, SkillCatalogue[index - 1].Group) = 1;
}

// The spans refer to constant arrays that last as long as the program, so callers may keep them.
std::span<const std::string_view> CascadeItems(CascadeList list)
{
    switch (list) {
    case CascadeList::Blade: return kBladeItems;
    case CascadeList::Gun: return kGunItems;
    case CascadeList::Vehicle: break;
    }
    return kVehicleItems;
}

std::string BuildSkillText(const CharacterRecord& record)
{
    // Headings follow the flags and lines follow the levels, each on its own: a held skill whose
    // flag is 0 is still listed, and a flag with no held skill still prints its heading.
    struct Group {
        int Flag;
        std::string_view Heading;
        int First, Last;
    };
    // The ranges repeat the group boundaries of the catalogue: Brawling opens the weapons at 19
    // and Air/Raft the transport skills at 41. A skill added or moved there means new numbers
    // here.
    const Group groups[] = {{record.ShowBasic, kBasicHeading, 1, 18},
                            {record.ShowWeapons, kWeaponsHeading, 19, 40},
                            {record.ShowTransport, kTransportHeading, 41, 53}};
    std::string text;
    for (const Group& group : groups) {
        if (group.Flag == 1) {
            text += group.Heading;
            text += kLineBreak;
        }
        for (int index = group.First; index <= group.Last; ++index) {
            const int level = record.SkillLevel[index - 1];
            // A level of 0 or below prints no line. Pilot at level 2 with ShowBasic at 1 gives the
            // basic heading and then "Pilot-2".
            if (level <= 0) continue;
            text += SkillCatalogue[index - 1].Label;
            text += std::to_string(level);
            text += kLineBreak;
        }
    }
    return text;
}

// Replaces the whole text, so anything written into SkillText by other means is lost.
void RebuildSkillText(CharacterRecord& record) { record.SkillText = BuildSkillText(record); }

}  // namespace zenovaris
