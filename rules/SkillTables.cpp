/*
 * Resolves rolls on the skill tables and the choices they lead to. RollOnSkillTable draws a die,
 * finds the cell for the table and service, and applies its effect: a changed characteristic, a
 * raised skill, or a pending cascade marked in the record. TakePendingCascade then turns the mark
 * into a list of items and sets CascadeOpen, and ChooseCascade later raises the chosen skill and
 * closes it. The record carries this state between calls, so the roll has to come before the
 * choice.
 */
#include "SkillTables.h"

#include <array>

namespace zenovaris {

namespace {

// Table, Service and Die together form the key of a cell, and Result is what the cell does.
struct Row {
    std::string_view Table, Service;
    int Die;
    Effect Result;
};

// The amount is signed, so the same helper serves for a loss: Raise(C::Social, -1) takes one point
// off. The target text stays empty because the characteristic is named by its own field.
constexpr Effect Raise(Characteristic characteristic, int amount)
{
    return {EffectKind::Characteristic, "", amount, characteristic};
}
// The name must be a catalogue label without its hyphen, as ApplyEffect looks it up through
// SkillIndex. A name that is not found gives index 0, and RaiseSkill ignores that.
constexpr Effect Gain(std::string_view skill) { return {EffectKind::Skill, skill, 1}; }
// The cascade effects name no skill, since the player has yet to pick one. ApplyEffect only marks
// the record for them.
constexpr Effect kBlade{EffectKind::BladeCascade, "", 0};
constexpr Effect kGun{EffectKind::GunCascade, "", 0};
constexpr Effect kVehicle{EffectKind::VehicleCascade, "", 0};

using C = Characteristic;
constexpr std::string_view kPd = kPersonalDevelopment;
constexpr std::string_view kSs = kServiceSkills;
constexpr std::string_view kAe = kAdvancedEducation;
constexpr std::string_view kAe8 = kAdvancedEducation8;

// One line per cell, die by die, services in list order. Some cells break the pattern of their
// row on purpose: Merchants PD 2 is Dexterity +2 and PD 4 repeats Strength +1, Other PD 6 lowers
// Social, and Marines and Army learn Tactics on both 2 and 3 of the 8+ table.
constexpr std::array kRows{
    Row{kPd, "Navy", 1, Raise(C::Strength, +1)},
    Row{kPd, "Marines", 1, Raise(C::Strength, +1)},
    Row{kPd, "Army", 1, Raise(C::Strength, +1)},
    Row{kPd, "Scouts", 1, Raise(C::Strength, +1)},
    Row{kPd, "Merchants", 1, Raise(C::Strength, +1)},
    Row{kPd, "Other", 1, Raise(C::Strength, +1)},
    Row{kPd, "Navy", 2, Raise(C::Dexterity, +1)},
    Row{kPd, "Marines", 2, Raise(C::Dexterity, +1)},
    Row{kPd, "Army", 2, Raise(C::Dexterity, +1)},
    Row{kPd, "Scouts", 2, Raise(C::Dexterity, +1)},
    Row{kPd, "Merchants", 2, Raise(C::Dexterity, +2)},
    Row{kPd, "Other", 2, Raise(C::Dexterity, +1)},
    Row{kPd, "Navy", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Marines", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Army", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Scouts", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Merchants", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Other", 3, Raise(C::Endurance, +1)},
    Row{kPd, "Navy", 4, Raise(C::Intelligence, +1)},
    Row{kPd, "Marines", 4, Gain("Gambling")},
    Row{kPd, "Army", 4, Gain("Gambling")},
    Row{kPd, "Scouts", 4, Raise(C::Intelligence, +1)},
    Row{kPd, "Merchants", 4, Raise(C::Strength, +1)},
    Row{kPd, "Other", 4, kBlade},
    Row{kPd, "Navy", 5, Raise(C::Education, +1)},
    Row{kPd, "Marines", 5, Gain("Brawling")},
    Row{kPd, "Army", 5, Raise(C::Education, +1)},
    Row{kPd, "Scouts", 5, Raise(C::Education, +1)},
    Row{kPd, "Merchants", 5, kBlade},
    Row{kPd, "Other", 5, Gain("Brawling")},
    Row{kPd, "Navy", 6, Raise(C::Social, +1)},
    Row{kPd, "Marines", 6, kBlade},
    Row{kPd, "Army", 6, Gain("Brawling")},
    Row{kPd, "Scouts", 6, kGun},
    Row{kPd, "Merchants", 6, Gain("Bribery")},
    Row{kPd, "Other", 6, Raise(C::Social, -1)},

    Row{kSs, "Navy", 1, Gain("Ship's Boat")},
    Row{kSs, "Marines", 1, Gain("ATV")},
    Row{kSs, "Army", 1, Gain("ATV")},
    Row{kSs, "Scouts", 1, Gain("Air/Raft")},
    Row{kSs, "Merchants", 1, kVehicle},
    Row{kSs, "Other", 1, kVehicle},
    Row{kSs, "Navy", 2, Gain("Vacc Suit")},
    Row{kSs, "Marines", 2, Gain("Vacc Suit")},
    Row{kSs, "Army", 2, Gain("Air/Raft")},
    Row{kSs, "Scouts", 2, Gain("Vacc Suit")},
    Row{kSs, "Merchants", 2, Gain("Vacc Suit")},
    Row{kSs, "Other", 2, Gain("Gambling")},
    Row{kSs, "Navy", 3, Gain("Forward Observer")},
    Row{kSs, "Marines", 3, kBlade},
    Row{kSs, "Army", 3, kGun},
    Row{kSs, "Scouts", 3, Gain("Mechanical")},
    Row{kSs, "Merchants", 3, Gain("Jack Of All Trades")},
    Row{kSs, "Other", 3, Gain("Brawling")},
    Row{kSs, "Navy", 4, Gain("Gunnery")},
    Row{kSs, "Marines", 4, kGun},
    Row{kSs, "Army", 4, Gain("Forward Observer")},
    Row{kSs, "Scouts", 4, Gain("Navigation")},
    Row{kSs, "Merchants", 4, Gain("Steward")},
    Row{kSs, "Other", 4, Gain("Bribery")},
    Row{kSs, "Navy", 5, kBlade},
    Row{kSs, "Marines", 5, kBlade},
    Row{kSs, "Army", 5, kBlade},
    Row{kSs, "Scouts", 5, Gain("Electronics")},
    Row{kSs, "Merchants", 5, Gain("Electronics")},
    Row{kSs, "Other", 5, kBlade},
    Row{kSs, "Navy", 6, kGun},
    Row{kSs, "Marines", 6, kGun},
    Row{kSs, "Army", 6, kGun},
    Row{kSs, "Scouts", 6, Gain("Jack Of All Trades")},
    Row{kSs, "Merchants", 6, kGun},
    Row{kSs, "Other", 6, kGun},

    Row{kAe, "Navy", 1, Gain("Vacc Suit")},
    Row{kAe, "Marines", 1, kVehicle},
    Row{kAe, "Army", 1, kVehicle},
    Row{kAe, "Scouts", 1, kVehicle},
    Row{kAe, "Merchants", 1, Gain("Streetwise")},
    Row{kAe, "Other", 1, Gain("Streetwise")},
    Row{kAe, "Navy", 2, Gain("Mechanical")},
    Row{kAe, "Marines", 2, Gain("Mechanical")},
    Row{kAe, "Army", 2, Gain("Mechanical")},
    Row{kAe, "Scouts", 2, Gain("Mechanical")},
    Row{kAe, "Merchants", 2, Gain("Mechanical")},
    Row{kAe, "Other", 2, Gain("Mechanical")},
    Row{kAe, "Navy", 3, Gain("Electronics")},
    Row{kAe, "Marines", 3, Gain("Electronics")},
    Row{kAe, "Army", 3, Gain("Electronics")},
    Row{kAe, "Scouts", 3, Gain("Electronics")},
    Row{kAe, "Merchants", 3, Gain("Electronics")},
    Row{kAe, "Other", 3, Gain("Electronics")},
    Row{kAe, "Navy", 4, Gain("Engineering")},
    Row{kAe, "Marines", 4, Gain("Tactics")},
    Row{kAe, "Army", 4, Gain("Tactics")},
    Row{kAe, "Scouts", 4, Gain("Jack Of All Trades")},
    Row{kAe, "Merchants", 4, Gain("Navigation")},
    Row{kAe, "Other", 4, Gain("Gambling")},
    Row{kAe, "Navy", 5, Gain("Gunnery")},
    Row{kAe, "Marines", 5, kBlade},
    Row{kAe, "Army", 5, kBlade},
    Row{kAe, "Scouts", 5, Gain("Gunnery")},
    Row{kAe, "Merchants", 5, Gain("Gunnery")},
    Row{kAe, "Other", 5, Gain("Brawling")},
    Row{kAe, "Navy", 6, Gain("Jack Of All Trades")},
    Row{kAe, "Marines", 6, kGun},
    Row{kAe, "Army", 6, kGun},
    Row{kAe, "Scouts", 6, Gain("Medical")},
    Row{kAe, "Merchants", 6, Gain("Medical")},
    Row{kAe, "Other", 6, Gain("Forgery")},

    Row{kAe8, "Navy", 1, Gain("Medical")},
    Row{kAe8, "Marines", 1, Gain("Medical")},
    Row{kAe8, "Army", 1, Gain("Medical")},
    Row{kAe8, "Scouts", 1, Gain("Medical")},
    Row{kAe8, "Merchants", 1, Gain("Medical")},
    Row{kAe8, "Other", 1, Gain("Medical")},
    Row{kAe8, "Navy", 2, Gain("Navigation")},
    Row{kAe8, "Marines", 2, Gain("Tactics")},
    Row{kAe8, "Army", 2, Gain("Tactics")},
    Row{kAe8, "Scouts", 2, Gain("Navigation")},
    Row{kAe8, "Merchants", 2, Gain("Navigation")},
    Row{kAe8, "Other", 2, Gain("Forgery")},
    Row{kAe8, "Navy", 3, Gain("Engineering")},
    Row{kAe8, "Marines", 3, Gain("Tactics")},
    Row{kAe8, "Army", 3, Gain("Tactics")},
    Row{kAe8, "Scouts", 3, Gain("Engineering")},
    Row{kAe8, "Merchants", 3, Gain("Engineering")},
    Row{kAe8, "Other", 3, Gain("Electronics")},
    Row{kAe8, "Navy", 4, Gain("Computer")},
    Row{kAe8, "Marines", 4, Gain("Computer")},
    Row{kAe8, "Army", 4, Gain("Computer")},
    Row{kAe8, "Scouts", 4, Gain("Computer")},
    Row{kAe8, "Merchants", 4, Gain("Computer")},
    Row{kAe8, "Other", 4, Gain("Computer")},
    Row{kAe8, "Navy", 5, Gain("Pilot")},
    Row{kAe8, "Marines", 5, Gain("Leader")},
    Row{kAe8, "Army", 5, Gain("Leader")},
    Row{kAe8, "Scouts", 5, Gain("Pilot")},
    Row{kAe8, "Merchants", 5, Gain("Pilot")},
    Row{kAe8, "Other", 5, Gain("Streetwise")},
    Row{kAe8, "Navy", 6, Gain("Administration")},
    Row{kAe8, "Marines", 6, Gain("Administration")},
    Row{kAe8, "Army", 6, Gain("Administration")},
    Row{kAe8, "Scouts", 6, Gain("Jack Of All Trades")},
    Row{kAe8, "Merchants", 6, Gain("Administration")},
    Row{kAe8, "Other", 6, Gain("Jack Of All Trades")},
};
// Four tables, six services and six faces make 144 rows. The count is what is tested here; the
// keys are not compared.
static_assert(kRows.size() == 4 * 6 * 6, "every table, service and die has exactly one cell");

}  // namespace

// Searches from the top for a row that matches all three keys exactly. The advanced education
// table with "Scouts" and 4 gives Jack Of All Trades; an unknown service or a die outside 1 to 6
// gives nothing.
std::optional<Effect> LookUpSkillTable(std::string_view table, std::string_view service, int die)
{
    for (const Row& row : kRows)
        if (row.Table == table && row.Service == service && row.Die == die) return row.Result;
    return std::nullopt;  // a roll with no row does nothing
}

void ApplyEffect(CharacterRecord& record, const Effect& effect)
{
    switch (effect.Kind) {
    case EffectKind::Characteristic:
        // The amount is added as it stands, with no upper or lower limit applied at this point.
        ValueOf(record, effect.Of) += effect.Amount;
        break;
    // A skill effect raises by one level whatever its Amount says, because RaiseSkill takes no
    // amount.
    case EffectKind::Skill: RaiseSkill(record, SkillIndex(effect.Target)); break;
    // A pending cascade is assigned, never added: one choice waits whatever came before.
    case EffectKind::BladeCascade: record.WeaponBenefit = kBladeCascade; break;
    // Blade and gun share WeaponBenefit, so a later one replaces an earlier one. Vehicles have a
    // field of their own, which lets a weapon and a vehicle cascade be pending together.
    case EffectKind::GunCascade: record.WeaponBenefit = kGunCascade; break;
    case EffectKind::VehicleCascade: record.VehicleCascade = kVehicleCascade; break;
    }
}

std::vector<std::string_view> OfferedSkillTables(int education)
{
    std::vector<std::string_view> tables{kPersonalDevelopment, kServiceSkills, kAdvancedEducation};
    // Education 8 is the lowest that opens the fourth table. It is added last, so the other three
    // keep places 0 to 2 whatever the education.
    if (education > 7) tables.push_back(kAdvancedEducation8);
    return tables;
}

// Collects the items of the pending cascades and clears their marks, so a second call finds
// nothing and returns an empty list.
std::vector<std::string_view> TakePendingCascade(CharacterRecord& record)
{
    std::vector<std::string_view> items;
    // With nothing pending, CascadeOpen is left as it was, so a cascade opened earlier stays open.
    if (record.WeaponBenefit <= kNoCascade && record.VehicleCascade <= kNoCascade) return items;
    // Appends rather than replaces: if a weapon and a vehicle cascade are both pending, the result
    // is one list with the weapons first.
    const auto add = [&items](CascadeList list) {
        const auto listItems = CascadeItems(list);
        items.insert(items.end(), listItems.begin(), listItems.end());
    };
    if (record.WeaponBenefit == kBladeCascade) {
        add(CascadeList::Blade);
        record.WeaponBenefit = kNoCascade;
    }
    // Tested after the blade list has cleared the flag, so a blade cascade never adds the guns too.
    if (record.WeaponBenefit == kGunCascade) {
        add(CascadeList::Gun);
        record.WeaponBenefit = kNoCascade;
    }
    if (record.VehicleCascade == kVehicleCascade) {
        add(CascadeList::Vehicle);
        record.VehicleCascade = kNoCascade;
    }
    // Stays 1 until ChooseCascade sets it back to 0. RollOnSkillTable reads it to decide whether
    // the roll's value is kept.
    record.CascadeOpen = 1;
    return items;
}

namespace {

// Returns the catalogue index of the skill a cascade item stands for, or 0.
int CascadeItemSkill(std::string_view item)
{
    // The catalogue holds the blade, gun and vehicle items in list order, so this is the
    // blade-gun-vehicle comparison order as well.
    for (const SkillEntry& entry : SkillCatalogue)
        if (!entry.CascadeItem.empty() && entry.CascadeItem == item) return entry.Index;
    // Zero is no skill's index, so callers can use it to mean that the item was not recognised.
    return 0;
}

}  // namespace

bool ChooseCascadeItem(CharacterRecord& record, std::string_view item)
{
    // Raises the skill and nothing more: unlike ChooseCascade, this writes no log entry, leaves
    // CascadeOpen alone and does not rebuild the skills text. An unknown item gives index 0, which
    // RaiseSkill ignores.
    const int index = CascadeItemSkill(item);
    RaiseSkill(record, index);
    return index != 0;
}

SkillRoll RollOnSkillTable(CharacterRecord& record, Dice& dice, std::string_view table)
{
    SkillRoll result;
    // With no rolls left, this returns before a die is drawn or anything is logged, so the
    // sequence of draws and the record stay unchanged.
    if (record.SkillRolls <= 0) return result;
    result.Rolled = true;
    // The table's place in kSkillTables, counted from 0, is what the log stores. A name not in the
    // list ends at the list's size.
    std::size_t number = 0;
    while (number < std::size(kSkillTables) && kSkillTables[number] != table) ++number;
    // The choice is logged before the roll it leads to, so the log keeps the order of play.
    // ReplayCode picks the choice entries out of it.
    LogChoice(record.Log, LogStep::ChoseSkillTable, record.Terms, static_cast<int>(number));
    record.Roll = dice.RollOneToSix();
    LogRoll(record.Log, LogStep::SkillRoll, DiceForm::OneToSix, record.Terms, record.Roll, 0, static_cast<int>(number));
    // A roll without a matching row changes nothing in the record's abilities but is still spent
    // below.
    if (const auto effect = LookUpSkillTable(table, record.Service, record.Roll)) ApplyEffect(record, *effect);
    result.OnProfileTable = table == kPersonalDevelopment;
    // Must follow ApplyEffect, which sets the marks that this call reads and clears.
    result.CascadeItems = TakePendingCascade(record);
    // The roll that opens a cascade is the one spent; the choice costs none. The roll keeps its
    // value while the choice waits.
    record.SkillRolls -= 1;
    // TakePendingCascade has just set CascadeOpen if a choice is waiting, so this test has to come
    // after it.
    if (record.CascadeOpen == 0) record.Roll = 0;
    // Done last so that the text shows a skill raised by this roll.
    RebuildSkillText(record);
    return result;
}

bool ChooseCascade(CharacterRecord& record, std::string_view item)
{
    const int index = CascadeItemSkill(item);
    // Finds the item's list and its place there for the log: "Revolver" is logged as item 2 of
    // list 1, the guns. ReplayCode writes that place into the code, so reordering a list would
    // change what existing codes mean. An item in none of the lists is not logged.
    for (CascadeList list : {CascadeList::Blade, CascadeList::Gun, CascadeList::Vehicle}) {
        const auto items = CascadeItems(list);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == item) LogChoice(record.Log, LogStep::ChoseCascade, record.Terms, static_cast<int>(i), static_cast<int>(list));
    }
    RaiseSkill(record, index);
    // Once mustering out has begun, the only cascade is a weapon benefit's.
    if (index != 0 && record.MusteredOut == 1) record.BenefitWeapons.push_back(index);
    const bool matched = index != 0;
    // The cascade closes whether or not the item was recognised; the return value tells the caller
    // which it was. Roll is not cleared here.
    record.CascadeOpen = 0;
    RebuildSkillText(record);
    return matched;
}

}  // namespace zenovaris
