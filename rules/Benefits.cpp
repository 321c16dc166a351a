/*
 * Plays the two mustering-out choices, benefits and cash, as lookups in fixed tables keyed by
 * service and modified roll. Both rolls take the same path: count the roll as spent, log the
 * choice, throw one die, add a modifier of 0 or 1, leave the total in the record's Roll, then
 * apply the matching cell. A benefits row names the record field it changes by a member pointer,
 * so one loop can apply every kind of benefit. The same table also answers BenefitFor, which
 * reports a cell without touching a record.
 */
#include "Benefits.h"

#include <array>
#include <string_view>

#include "SkillCatalogue.h"

namespace zenovaris {

namespace {

// Rank titles repeat between services, so a row matches only on both: a Navy Captain earns the
// modifier, an Army Captain does not.
struct RankRow {
    std::string_view Service, Rank;
};

// Only the top ranks of four services earn the +1; Scouts and Other never do.
constexpr std::array kModifierRanks{
    RankRow{"Navy", "Captain"},     RankRow{"Navy", "Admiral"},   RankRow{"Marines", "Colonel"},
    RankRow{"Marines", "Brigadier"}, RankRow{"Army", "Colonel"},   RankRow{"Army", "General"},
    RankRow{"Merchants", "Captain"},
};

enum class Change { Assign, Add, Nothing };

// One cell of the table. Each pair of service and roll may occur once only, because RollBenefit
// goes on to the end of the table and would apply a second match too.
struct BenefitRow {
    std::string_view Service;
    int Roll;
    Change How;
    // Null in the Nothing rows, so How must be looked at before the field is used.
    int CharacterRecord::*Field;
    int Value;
};

constexpr BenefitRow Set(std::string_view service, int roll, int CharacterRecord::*field, int value)
{
    return {service, roll, Change::Assign, field, value};
}
constexpr BenefitRow Add(std::string_view service, int roll, int CharacterRecord::*field, int value)
{
    return {service, roll, Change::Add, field, value};
}
// Turns the characteristic into its record field, so that these rows are applied by the same code
// as the plain fields.
constexpr BenefitRow Add(std::string_view service, int roll, Characteristic characteristic, int value)
{
    return Add(service, roll, FieldOf(characteristic), value);
}
constexpr BenefitRow None(std::string_view service, int roll) { return {service, roll, Change::Nothing, nullptr, 0}; }

using R = CharacterRecord;
using C = Characteristic;

// Roll 7 needs the +1 modifier, so the Scouts and Other rows 7 are never reached.
constexpr std::array kBenefitsTable{
    Set("Navy", 1, &R::Passage, 1),
    Set("Marines", 1, &R::Passage, 1),
    Set("Army", 1, &R::Passage, 1),
    Set("Scouts", 1, &R::Passage, 1),
    Set("Merchants", 1, &R::Passage, 1),
    Set("Other", 1, &R::Passage, 1),
    Add("Navy", 2, C::Intelligence, 1),
    Add("Marines", 2, C::Intelligence, 2),
    Add("Army", 2, C::Intelligence, 1),
    Add("Scouts", 2, C::Intelligence, 2),
    Add("Merchants", 2, C::Intelligence, 1),
    Add("Other", 2, C::Intelligence, 1),
    Add("Navy", 3, C::Education, 2),
    Add("Marines", 3, C::Education, 1),
    Add("Army", 3, C::Education, 2),
    Add("Scouts", 3, C::Education, 2),
    Add("Merchants", 3, C::Education, 1),
    Add("Other", 3, C::Education, 1),
    Set("Navy", 4, &R::WeaponBenefit, kBladeCascade),
    Set("Marines", 4, &R::WeaponBenefit, kBladeCascade),
    Set("Army", 4, &R::WeaponBenefit, kGunCascade),
    Set("Scouts", 4, &R::WeaponBenefit, kBladeCascade),
    Set("Merchants", 4, &R::WeaponBenefit, kGunCascade),
    Set("Other", 4, &R::WeaponBenefit, kGunCascade),
    Set("Navy", 5, &R::AidSociety, 1),
    Set("Marines", 5, &R::AidSociety, 1),
    Set("Army", 5, &R::Passage, 3),
    Set("Scouts", 5, &R::WeaponBenefit, kGunCascade),
    Set("Merchants", 5, &R::WeaponBenefit, kBladeCascade),
    Set("Other", 5, &R::Passage, 3),
    Set("Navy", 6, &R::Passage, 3),
    Set("Marines", 6, &R::Passage, 3),
    Set("Army", 6, &R::Passage, 2),
    Set("Scouts", 6, &R::ScoutShip, 1),
    Set("Merchants", 6, &R::Passage, 1),
    None("Other", 6),
    Add("Navy", 7, C::Social, 2),
    Add("Marines", 7, C::Social, 2),
    Add("Army", 7, C::Social, 1),
    None("Scouts", 7),
    Set("Merchants", 7, &R::FreeTrader, 1),
    None("Other", 7),
};

struct CashRow {
    std::string_view Service;
    // A roll of 1 is at index 0. Seven columns are enough because the die gives at most 6 and the
    // modifier at most 1.
    std::array<int, 7> Credits;  // by modified roll 1..7
};

constexpr std::array kCashTable{
    CashRow{"Navy", {1000, 5000, 5000, 10000, 20000, 50000, 50000}},
    CashRow{"Marines", {2000, 5000, 5000, 10000, 20000, 30000, 40000}},
    CashRow{"Army", {2000, 5000, 10000, 10000, 10000, 20000, 30000}},
    CashRow{"Scouts", {20000, 20000, 30000, 30000, 50000, 50000, 50000}},
    CashRow{"Merchants", {1000, 5000, 10000, 20000, 20000, 40000, 40000}},
    CashRow{"Other", {1000, 5000, 10000, 10000, 10000, 50000, 100000}},
};

}  // namespace

int BenefitsModifier(const CharacterRecord& record)
{
    for (const RankRow& row : kModifierRanks)
        if (row.Service == record.Service && row.Rank == record.Rank) return 1;
    return 0;
}

// Holding the skill at any level above 0 gives the same +1; a higher level adds nothing more.
int CashModifier(const CharacterRecord& record)
{
    // Looked up once, on the first call, and kept for all later ones. Skill numbers count from 1,
    // hence the -1 when the level is read.
    static const int gambling = SkillIndex("Gambling");
    return record.SkillLevel[gambling - 1] > 0 ? 1 : 0;
}

// Tells the kind of benefit by comparing the row's member pointer with the known fields. For
// example, Marines with 2 matches none of the five plain fields, then matches Intelligence in the
// last loop, and comes back as a Characteristic of value 2.
BenefitResult BenefitFor(std::string_view service, int roll)
{
    for (const BenefitRow& row : kBenefitsTable) {
        if (row.Service != service || row.Roll != roll) continue;
        // Leaves the search for the default result, so an empty cell and a service or roll outside
        // the table give the same answer, Nothing. It also keeps the null field from being
        // compared.
        if (row.How == Change::Nothing) break;
        if (row.Field == &R::Passage) return {BenefitKind::Passage, row.Value};
        if (row.Field == &R::WeaponBenefit) return {BenefitKind::Weapon, row.Value};
        if (row.Field == &R::AidSociety) return {BenefitKind::AidSociety, row.Value};
        if (row.Field == &R::ScoutShip) return {BenefitKind::ScoutShip, row.Value};
        if (row.Field == &R::FreeTrader) return {BenefitKind::FreeTrader, row.Value};
        for (Characteristic characteristic : kCharacteristics)
            if (row.Field == FieldOf(characteristic)) return {BenefitKind::Characteristic, row.Value, characteristic};
    }
    return {};
}

// A Navy Captain who throws 6 gets 6 + 1 = 7, and Social rises by 2. A Navy Ensign with the same
// throw stays at 6, and Passage becomes 3.
void RollBenefit(CharacterRecord& record, Dice& dice)
{
    --record.BenefitRolls;  // the button is on only while a roll is left
    LogChoice(record.Log, LogStep::ChoseMusteringOut, record.Terms, kChoseBenefits);
    const int rolled = dice.RollOneToSix();
    const int modifier = BenefitsModifier(record);
    record.Roll = rolled + modifier;
    LogRoll(record.Log, LogStep::Benefit, DiceForm::OneToSix, record.Terms, rolled, modifier);
    for (const BenefitRow& row : kBenefitsTable) {
        // The rank cannot change in this loop, but the roll must be the modified one, since row 7
        // can be reached in no other way.
        if (row.Service != record.Service || row.Roll != record.Roll) continue;
        // Flags and passage are assigned: a second Aid Society stays 1, a later passage replaces.
        if (row.How == Change::Assign) record.*row.Field = row.Value;
        // The member is picked from the row first and then applied to the record, so this reads as
        // record.*(row.Field). Nothing rows pass both tests and leave their null field alone.
        if (row.How == Change::Add) record.*row.Field += row.Value;
    }
}

// With no cash roll left it returns before the die is thrown, so the record, the log and the dice
// sequence stay as they were.
bool RollCash(CharacterRecord& record, Dice& dice)
{
    if (record.CashRolls <= 0) return false;
    // A cash roll is one of the mustering-out rolls, so it counts against both totals.
    --record.BenefitRolls;
    --record.CashRolls;
    LogChoice(record.Log, LogStep::ChoseMusteringOut, record.Terms, kChoseCash);
    const int rolled = dice.RollOneToSix();
    const int modifier = CashModifier(record);
    record.Roll = rolled + modifier;
    int credits = 0;
    // The range check guards the index into the seven columns. Scouts with Gambling who throw 6
    // reach 7 and read Credits[6], 50000; a service without a row pays 0.
    for (const CashRow& row : kCashTable)
        if (row.Service == record.Service && record.Roll >= 1 && record.Roll <= 7) credits += row.Credits[record.Roll - 1];
    record.Cash += credits;
    // Logged after the lookup because the entry also carries the credits paid.
    LogRoll(record.Log, LogStep::Cash, DiceForm::OneToSix, record.Terms, rolled, modifier, 0, credits);
    return true;
}

}  // namespace zenovaris
