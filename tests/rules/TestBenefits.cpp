/*
 * Checks the mustering-out rules with dice fixed in advance. A test builds a record with
 * MusteringOut, queues die results in a ScriptedSource, passes that to Dice, makes the roll and
 * reads the record back. The die plus any modifier picks the table row, and the record keeps that
 * row number in Roll. Benefit and cash rolls share BenefitRolls, while a cash roll also uses up
 * one of CashRolls. Values must be queued in the order the rules draw them; a Pending of 0
 * afterwards shows that they were all used.
 */
#include <QtTest>

#include "Benefits.h"
#include "ScriptedSource.h"
#include "SkillCatalogue.h"
#include "SkillTables.h"

using namespace zenovaris;

namespace {

// A character mustering out with middling characteristics and rolls to spend.
CharacterRecord MusteringOut(const QString& service, const QString& rank = "None")
{
    CharacterRecord record;
    record.Service = service.toStdString();
    record.Rank = rank.toStdString();
    record.Intelligence = 7;
    record.Education = 7;
    record.Social = 7;
    record.MusteredOut = 1;
    record.BenefitRolls = 4;
    return record;
}

// Lets a data row name the field it expects to change. The pointer leads into the caller's record
// and is good for as long as that record lives. An unlisted name gives nullptr, and the tests
// dereference the result at once, so the names they use have to be in this table.
int* Field(CharacterRecord& record, const QString& name)
{
    const std::pair<const char*, int*> fields[] = {
        {"Passage", &record.Passage},         {"Intelligence", &record.Intelligence},
        {"Education", &record.Education},     {"Social", &record.Social},
        {"WeaponBenefit", &record.WeaponBenefit}, {"AidSociety", &record.AidSociety},
        {"ScoutShip", &record.ScoutShip},     {"FreeTrader", &record.FreeTrader},
    };
    for (const auto& [fieldName, value] : fields)
        if (name == QLatin1String(fieldName)) return value;
    return nullptr;
}

// The order matters, because OtherSixGainsNothingButSpendsTheRoll matches its expected values to
// these names by position.
const QStringList kBenefitFields{"Passage",       "Intelligence", "Education", "Social",
                                 "WeaponBenefit", "AidSociety",   "ScoutShip", "FreeTrader"};

}  // namespace

// Qt Test runs the slots by name, X once for each row added by X_data, so the two names of a pair
// must keep matching.
class TestBenefits : public QObject {
    Q_OBJECT
private slots:
    void Modifier_data();
    void Modifier();
    void Benefit_data();
    void Benefit();
    void OtherSixGainsNothingButSpendsTheRoll();
    void SecondRowOfAKind_data();
    void SecondRowOfAKind();
    void Cash_data();
    void Cash();
    void NoCashRollLeftDoesNothing();
    void WeaponBenefitsAreKeptInTheOrderChosen();
};

// The modifier depends on service and rank together: Captain earns +1 in the Navy and Merchants
// but nothing in the Marines or Army.
void TestBenefits::Modifier_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<int>("modifier");
    QTest::newRow("Navy Captain") << "Navy" << "Captain" << 1;
    QTest::newRow("Navy Admiral") << "Navy" << "Admiral" << 1;
    QTest::newRow("Navy Commander") << "Navy" << "Commander" << 0;
    QTest::newRow("Marines Colonel") << "Marines" << "Colonel" << 1;
    QTest::newRow("Marines Brigadier") << "Marines" << "Brigadier" << 1;
    QTest::newRow("Marines Captain gets none") << "Marines" << "Captain" << 0;
    QTest::newRow("Army Colonel") << "Army" << "Colonel" << 1;
    QTest::newRow("Army General") << "Army" << "General" << 1;
    QTest::newRow("Army Captain gets none") << "Army" << "Captain" << 0;
    QTest::newRow("Merchants Captain") << "Merchants" << "Captain" << 1;
    QTest::newRow("Merchants 1st Officer") << "Merchants" << "1st Officer" << 0;
    QTest::newRow("Scouts never") << "Scouts" << "None" << 0;
    QTest::newRow("Other never") << "Other" << "Captain" << 0;
    QTest::newRow("ranks compare exactly") << "Navy" << "captain" << 0;
}

void TestBenefits::Modifier()
{
    QFETCH(QString, service);
    QFETCH(QString, rank);
    QFETCH(int, modifier);
    QCOMPARE(BenefitsModifier(MusteringOut(service, rank)), modifier);
}

// The value column is what the field holds afterwards, not the gain. Characteristics start at 7,
// so Intelligence +2 is written as 9.
void TestBenefits::Benefit_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("roll");
    QTest::addColumn<QString>("field");  // the one field that changes
    QTest::addColumn<int>("value");
    QTest::newRow("Navy 1: passage 1") << "Navy" << "None" << 1 << 1 << "Passage" << 1;
    QTest::newRow("Navy Admiral on a 1 gets row 2, never row 1")
        << "Navy" << "Admiral" << 1 << 2 << "Intelligence" << 8;
    QTest::newRow("Marines 2: Intelligence +2") << "Marines" << "None" << 2 << 2 << "Intelligence" << 9;
    QTest::newRow("Navy 3: Education +2") << "Navy" << "None" << 3 << 3 << "Education" << 9;
    QTest::newRow("Merchants 3: Education +1") << "Merchants" << "None" << 3 << 3 << "Education" << 8;
    // WeaponBenefit holds a code for the kind of weapon, 1 for a blade and 2 for a gun, not a
    // count.
    QTest::newRow("Navy 4: blade") << "Navy" << "None" << 4 << 4 << "WeaponBenefit" << 1;
    QTest::newRow("Army 4: gun") << "Army" << "None" << 4 << 4 << "WeaponBenefit" << 2;
    QTest::newRow("Scouts 5: gun") << "Scouts" << "None" << 5 << 5 << "WeaponBenefit" << 2;
    QTest::newRow("Merchants 5: blade") << "Merchants" << "None" << 5 << 5 << "WeaponBenefit" << 1;
    QTest::newRow("Marines 5: Aid Society") << "Marines" << "None" << 5 << 5 << "AidSociety" << 1;
    QTest::newRow("Army 6: passage 2") << "Army" << "None" << 6 << 6 << "Passage" << 2;
    QTest::newRow("Scouts 6: Scout Ship") << "Scouts" << "None" << 6 << 6 << "ScoutShip" << 1;
    QTest::newRow("Marines Captain on a 6 gets no modifier: passage 3")
        << "Marines" << "Captain" << 6 << 6 << "Passage" << 3;
    // The die stops at 6, so row 7 needs the modifier: 6 + 1 = 7.
    QTest::newRow("Merchants Captain on a 6 reaches the Free Trader")
        << "Merchants" << "Captain" << 6 << 7 << "FreeTrader" << 1;
    QTest::newRow("Navy Captain on a 6: Social +2") << "Navy" << "Captain" << 6 << 7 << "Social" << 9;
    QTest::newRow("Army General on a 6: Social +1") << "Army" << "General" << 6 << 7 << "Social" << 8;
}

void TestBenefits::Benefit()
{
    QFETCH(QString, service);
    QFETCH(QString, rank);
    QFETCH(int, die);
    QFETCH(int, roll);
    QFETCH(QString, field);
    QFETCH(int, value);
    CharacterRecord record = MusteringOut(service, rank);
    CharacterRecord before = record;
    ScriptedSource source;
    source.OneToSix(die);
    Dice dice(source);
    RollBenefit(record, dice);
    QCOMPARE(source.Pending(), 0);
    // Roll keeps the modified row, not the die: an Admiral's 1 is stored as 2.
    QCOMPARE(record.Roll, roll);
    QCOMPARE(record.BenefitRolls, 3);
    QCOMPARE(record.CashRolls, 3);
    QCOMPARE(record.Cash, 0);
    // Going through all the names catches a roll that changes a second field besides the expected
    // one.
    for (const QString& name : kBenefitFields)
        QCOMPARE(*Field(record, name), name == field ? value : *Field(before, name));
}

void TestBenefits::OtherSixGainsNothingButSpendsTheRoll()
{
    CharacterRecord record = MusteringOut("Other");
    ScriptedSource source;
    source.OneToSix(6);
    Dice dice(source);
    RollBenefit(record, dice);
    QCOMPARE(record.BenefitRolls, 3);
    QCOMPARE(record.Roll, 6);
    const int expected[] = {0, 7, 7, 7, 0, 0, 0, 0};  // in kBenefitFields order
    for (int i = 0; i < kBenefitFields.size(); ++i) QCOMPARE(*Field(record, kBenefitFields[i]), expected[i]);
}

// A Navy record without rank has no modifier, so the die is the row. A 6 sets Passage to 3 and a
// following 1 sets it to 1, so the later result is neither added nor compared with the first.
void TestBenefits::SecondRowOfAKind_data()
{
    QTest::addColumn<int>("firstDie");
    QTest::addColumn<int>("secondDie");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("firstValue");
    QTest::addColumn<int>("value");
    QTest::newRow("a later passage replaces an earlier one: 3 then 1 gives 1") << 6 << 1 << "Passage" << 3 << 1;
    QTest::newRow("the Aid Society twice stays 1") << 5 << 5 << "AidSociety" << 1 << 1;
}

void TestBenefits::SecondRowOfAKind()
{
    QFETCH(int, firstDie);
    QFETCH(int, secondDie);
    QFETCH(QString, field);
    QFETCH(int, firstValue);
    QFETCH(int, value);
    CharacterRecord record = MusteringOut("Navy");
    ScriptedSource source;
    source.OneToSix(firstDie).OneToSix(secondDie);
    Dice dice(source);
    RollBenefit(record, dice);
    QCOMPARE(*Field(record, field), firstValue);
    RollBenefit(record, dice);
    QCOMPARE(*Field(record, field), value);
    QCOMPARE(record.BenefitRolls, 2);
    QCOMPARE(source.Overruns(), 0);
}

// Gambling is worth +1 at whatever level: level 3 turns a 6 into row 7, not 9.
void TestBenefits::Cash_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("gambling");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("roll");
    QTest::addColumn<int>("gain");
    QTest::newRow("Other with Gambling 1 rolling 6 gains 100000") << "Other" << 1 << 6 << 7 << 100000;
    QTest::newRow("Other without Gambling rolling 6 gains 50000") << "Other" << 0 << 6 << 6 << 50000;
    QTest::newRow("Marines with Gambling 3 still get only +1") << "Marines" << 3 << 6 << 7 << 40000;
    QTest::newRow("Navy 1: 1000") << "Navy" << 0 << 1 << 1 << 1000;
    QTest::newRow("Army 3: 10000") << "Army" << 0 << 3 << 3 << 10000;
    QTest::newRow("Scouts 1: 20000") << "Scouts" << 0 << 1 << 1 << 20000;
    QTest::newRow("Merchants 4: 20000") << "Merchants" << 0 << 4 << 4 << 20000;
    QTest::newRow("Army with Gambling rolling 6: 30000") << "Army" << 1 << 6 << 7 << 30000;
}

void TestBenefits::Cash()
{
    QFETCH(QString, service);
    QFETCH(int, gambling);
    QFETCH(int, die);
    QFETCH(int, roll);
    QFETCH(int, gain);
    CharacterRecord record = MusteringOut(service);
    record.SkillLevel[8 - 1] = gambling;  // Gambling is catalogue index 8
    // A start above zero shows that winnings are added, not assigned: 500 + 100000 = 100500.
    record.Cash = 500;
    ScriptedSource source;
    source.OneToSix(die);
    Dice dice(source);
    QVERIFY(RollCash(record, dice));
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(record.Roll, roll);
    QCOMPARE(record.Cash, 500 + gain);
    QCOMPARE(record.BenefitRolls, 3);
    QCOMPARE(record.CashRolls, 2);
}

// RollCash returns false and leaves dice and record alone. BenefitRolls is still 4, so the empty
// CashRolls is what stops it. The queued 6 stays pending, and Roll keeps the 4 set here as a
// marker.
void TestBenefits::NoCashRollLeftDoesNothing()
{
    CharacterRecord record = MusteringOut("Other");
    record.CashRolls = 0;
    record.Roll = 4;
    ScriptedSource source;
    source.OneToSix(6);
    Dice dice(source);
    QVERIFY(!RollCash(record, dice));
    QCOMPARE(source.Pending(), 1);
    QCOMPARE(record.BenefitRolls, 4);
    QCOMPARE(record.CashRolls, 0);
    QCOMPARE(record.Cash, 0);
    QCOMPARE(record.Roll, 4);
}

void TestBenefits::WeaponBenefitsAreKeptInTheOrderChosen()
{
    // A weapon chosen in service is a skill, not a benefit.
    CharacterRecord record = MusteringOut("Scouts");
    // The first pick is made in service, so the flag is cleared and one skill roll is granted. It
    // raises Revolver but must leave BenefitWeapons empty.
    record.MusteredOut = 0;
    record.SkillRolls = 1;
    ScriptedSource source;
    source.OneToSix(6);  // Scouts' Personal Development 6: a gun
    source.OneToSix(4);  // benefits: a blade
    source.OneToSix(5);  // benefits: a gun
    Dice dice(source);
    QVERIFY(!RollOnSkillTable(record, dice, kPersonalDevelopment).CascadeItems.empty());
    QVERIFY(ChooseCascade(record, "Revolver"));
    QVERIFY(record.BenefitWeapons.empty());

    record.MusteredOut = 1;
    // A weapon row only opens a choice. TakePendingCascade returns the items on offer, and
    // ChooseCascade then settles the pick.
    RollBenefit(record, dice);
    QVERIFY(!TakePendingCascade(record).empty());
    QVERIFY(ChooseCascade(record, "Cudgel"));
    RollBenefit(record, dice);
    QVERIFY(!TakePendingCascade(record).empty());
    QVERIFY(ChooseCascade(record, "Revolver"));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(record.BenefitWeapons, (std::vector<int>{SkillIndex("Cudgel"), SkillIndex("Revolver")}));
    // One level comes from the pick in service and one from the benefit. SkillIndex counts from 1,
    // hence the - 1.
    QCOMPARE(record.SkillLevel[SkillIndex("Revolver") - 1], 2);
    // A pick that is no item raises nothing and gives nothing.
    QVERIFY(!ChooseCascade(record, "Gunnery"));
    QCOMPARE(record.BenefitWeapons.size(), std::size_t{2});
}

// Runs the tests without an application object. The .moc include is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestBenefits)
#include "TestBenefits.moc"
