/*
 * Checks a character's career from the first characteristic rolls to the final title, with dice
 * fixed in advance. Most tests build a record with Character, raise one or two characteristics,
 * queue rolls in a ScriptedSource and run one step on the record. ServeTerm is the largest step:
 * it draws survival, commission, promotion, aging and crisis rolls in that order, and skips those
 * that do not apply. The queue must follow that order exactly, so Pending and Overruns are checked
 * for 0 to catch a missing or an extra roll. Where Roll is checked, it has to be back at 0.
 */
#include <QList>
#include <QString>
#include <QtTest>

#include "Career.h"
#include "ScriptedSource.h"

using namespace zenovaris;

namespace {

// Catalogue indexes, written out so a catalogue slip shows here.
constexpr int kPilot = 14;
// Catalogue indexes count from 1 while SkillLevel counts from 0, so the tests subtract 1: Cutlass
// is read from slot 23.
constexpr int kCutlass = 24;
constexpr int kRevolver = 33;
constexpr int kAutomaticRifle = 35;
constexpr int kSubmachinegun = 37;

// Returns a reference into the record, so a test can assign to a characteristic that its data row
// names. A misspelt name stops the run through qFatal instead of letting the row test the wrong
// thing.
int& Named(CharacterRecord& record, const QString& name)
{
    const auto characteristic = CharacteristicNamed(name.toStdString());
    if (!characteristic) qFatal("unknown characteristic %s", qPrintable(name));
    return ValueOf(record, *characteristic);
}

// A record of the service with every characteristic at `all`, so no modifier applies unless a
// row raises one characteristic on purpose.
CharacterRecord Character(const QString& service, int terms, int all = 2)
{
    // Age is kept in step with the terms served, four years for each from 18 on: 3 terms give 30.
    // Rank, rolls and skills stay at the record's defaults, which several checks below rely on.
    CharacterRecord record;
    record.Service = service.toStdString();
    record.Terms = terms;
    record.Age = 18 + 4 * terms;
    record.Strength = record.Dexterity = record.Endurance = all;
    record.Intelligence = record.Education = record.Social = all;
    return record;
}

// The sum over all skills reveals a level given twice or to the wrong skill, which a look at the
// expected slot alone would miss.
int TotalSkillLevels(const CharacterRecord& record)
{
    int total = 0;
    for (int level : record.SkillLevel) total += level;
    return total;
}

void QueueTwoToTwelve(ScriptedSource& source, const QList<int>& values)
{
    for (int value : values) source.TwoToTwelve(value);
}

}  // namespace

// Qt Test pairs each X_data slot with X by name and calls X once for every row. The rows mostly
// come in twos, on either side of a limit, so that a target or modifier that is off by one fails
// at least one of them.
class TestCareer : public QObject {
    Q_OBJECT
private slots:
    void Enlistment_data();
    void Enlistment();
    void AutomaticSkill_data();
    void AutomaticSkill();
    void Survival_data();
    void Survival();
    void Commission_data();
    void Commission();
    void CommissionedAndPromotedInOneTerm();
    void Promotion_data();
    void Promotion();
    void Aging_data();
    void Aging();
    void AgingCrisis_data();
    void AgingCrisis();
    void DeathInSurvivalStillAges();
    void Reenlistment_data();
    void Reenlistment();
    void MandatoryReenlistment_data();
    void MandatoryReenlistment();
    void RetirementPay_data();
    void RetirementPay();

    void NewCharacterStep();
    void EnlistmentTakesTheChosenService();
    void MusteringOutStep_data();
    void MusteringOutStep();
    void NamingStep_data();
    void NamingStep();
};

// The rows bracket each service's target and its two modifiers. Marines need 9: a plain 8 is
// refused, 8 + 1 for Intelligence 8 passes, and so does 7 + 2 for Strength 8. A row that leaves a
// characteristic just below its limit shows where the modifier starts.
void TestCareer::Enlistment_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("raised");  // the one characteristic above the base of 2
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("alsoRaised");
    QTest::addColumn<int>("alsoValue");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("enlisted");

    // The two modifiers add up: 5 + 3 reaches the Navy's 8, while a 4 in the next row makes only
    // 7. Without modifiers the rows below are refused on 7 and enlisted on 8.
    QTest::newRow("Navy Intelligence 8, Education 9: +3 enlists on 5")
        << "Navy" << "Intelligence" << 8 << "Education" << 9 << 5 << true;
    QTest::newRow("Navy Intelligence 8, Education 9: +3 refused on 4")
        << "Navy" << "Intelligence" << 8 << "Education" << 9 << 4 << false;
    QTest::newRow("Navy Intelligence 7, Education 8: refused on 7")
        << "Navy" << "Intelligence" << 7 << "Education" << 8 << 7 << false;
    QTest::newRow("Navy Intelligence 7, Education 8: enlists on 8")
        << "Navy" << "Intelligence" << 7 << "Education" << 8 << 8 << true;
    QTest::newRow("Marines Intelligence 8: +1 enlists on 8")
        << "Marines" << "Intelligence" << 8 << "Strength" << 7 << 8 << true;
    QTest::newRow("Marines Strength 8: +2 enlists on 7")
        << "Marines" << "Intelligence" << 7 << "Strength" << 8 << 7 << true;
    QTest::newRow("Marines Intelligence 7, Strength 7: refused on 8")
        << "Marines" << "Intelligence" << 7 << "Strength" << 7 << 8 << false;
    QTest::newRow("Army Dexterity 6: +1 enlists on 4")
        << "Army" << "Dexterity" << 6 << "Endurance" << 4 << 4 << true;
    QTest::newRow("Army Dexterity 5, Endurance 4: refused on 4")
        << "Army" << "Dexterity" << 5 << "Endurance" << 4 << 4 << false;
    QTest::newRow("Army Endurance 5: +2 enlists on 3")
        << "Army" << "Dexterity" << 5 << "Endurance" << 5 << 3 << true;
    QTest::newRow("Scouts Intelligence 6: +1 enlists on 6")
        << "Scouts" << "Intelligence" << 6 << "Strength" << 7 << 6 << true;
    QTest::newRow("Scouts Intelligence 5, Strength 7: refused on 6")
        << "Scouts" << "Intelligence" << 5 << "Strength" << 7 << 6 << false;
    QTest::newRow("Scouts Strength 8: +2 enlists on 5")
        << "Scouts" << "Intelligence" << 5 << "Strength" << 8 << 5 << true;
    QTest::newRow("Merchants Strength 7: +1 enlists on 6")
        << "Merchants" << "Strength" << 7 << "Intelligence" << 5 << 6 << true;
    QTest::newRow("Merchants Strength 6, Intelligence 5: refused on 6")
        << "Merchants" << "Strength" << 6 << "Intelligence" << 5 << 6 << false;
    QTest::newRow("Merchants Intelligence 6: +2 enlists on 5")
        << "Merchants" << "Strength" << 6 << "Intelligence" << 6 << 5 << true;
    // Other has no modifiers, so even a 12 in two characteristics cannot lift a 2 to the 3 it
    // needs.
    QTest::newRow("Other with everything at 12: refused on 2")
        << "Other" << "Intelligence" << 12 << "Education" << 12 << 2 << false;
    QTest::newRow("Other: enlists on 3") << "Other" << "Strength" << 2 << "Education" << 2 << 3 << true;
}

// EnlistOrDraft returns true for an enlistment and false for a draft, and the record's Service
// then tells where the character ended up.
void TestCareer::Enlistment()
{
    QFETCH(QString, service);
    QFETCH(QString, raised);
    QFETCH(int, value);
    QFETCH(QString, alsoRaised);
    QFETCH(int, alsoValue);
    QFETCH(int, die);
    QFETCH(bool, enlisted);

    CharacterRecord record = Character(service, 0);
    Named(record, raised) = value;
    Named(record, alsoRaised) = alsoValue;
    ScriptedSource source;
    source.TwoToTwelve(die);
    // The draft takes a single die, queued only for a refusal. If the code drafted an enlisted
    // character or skipped a due draft, the counts at the end would not come out at 0.
    if (!enlisted) source.OneToSix(6);  // the draft, into "Other"
    Dice dice(source);

    QCOMPARE(EnlistOrDraft(record, dice, service.toStdString()), enlisted);
    QCOMPARE(QString::fromStdString(record.Service), enlisted ? service : QStringLiteral("Other"));
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// Characteristics stay at 2, so an enlistment roll of 12 passes and a roll of 2 fails in the
// services applied for here. The draft die then picks the service: 1 Navy, 2 Marines, 3 Army, 4
// Scouts, 5 Merchants, 6 Other.
void TestCareer::AutomaticSkill_data()
{
    QTest::addColumn<QString>("applied");
    QTest::addColumn<int>("enlistDie");
    QTest::addColumn<int>("draftDie");  // 0: no draft
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("skill");  // 0: none
    QTest::addColumn<int>("showBasic");
    QTest::addColumn<int>("showWeapons");

    QTest::newRow("enlisted Marines gain Cutlass") << "Marines" << 12 << 0 << "Marines" << kCutlass << 0 << 1;
    // Applying for and being drafted into the same service must grant the skill once. A grant on
    // application and another on the draft would give a total of 2.
    QTest::newRow("refused Marines drafted into the Marines gain Cutlass once")
        << "Marines" << 2 << 2 << "Marines" << kCutlass << 0 << 1;
    QTest::newRow("enlisted Army gain Automatic Rifle") << "Army" << 12 << 0 << "Army" << kAutomaticRifle << 0 << 1;
    QTest::newRow("draft 3 gives Army and Automatic Rifle") << "Navy" << 2 << 3 << "Army" << kAutomaticRifle << 0 << 1;
    QTest::newRow("enlisted Scouts gain Pilot") << "Scouts" << 12 << 0 << "Scouts" << kPilot << 1 << 0;
    QTest::newRow("draft 4 gives Scouts and Pilot") << "Marines" << 2 << 4 << "Scouts" << kPilot << 1 << 0;
    QTest::newRow("draft 1 gives Navy and no skill") << "Scouts" << 2 << 1 << "Navy" << 0 << 0 << 0;
    QTest::newRow("draft 5 gives Merchants and no skill") << "Navy" << 2 << 5 << "Merchants" << 0 << 0 << 0;
    QTest::newRow("refused Army drafted into Other gain nothing") << "Army" << 2 << 6 << "Other" << 0 << 0 << 0;
}

// The skill follows the service finally joined, not the one applied for: a refused Navy applicant
// drafted with a 3 gets the Army's Automatic Rifle.
void TestCareer::AutomaticSkill()
{
    QFETCH(QString, applied);
    QFETCH(int, enlistDie);
    QFETCH(int, draftDie);
    QFETCH(QString, service);
    QFETCH(int, skill);
    QFETCH(int, showBasic);
    QFETCH(int, showWeapons);

    CharacterRecord record = Character(applied, 0);
    ScriptedSource source;
    source.TwoToTwelve(enlistDie);
    if (draftDie != 0) source.OneToSix(draftDie);
    Dice dice(source);

    QCOMPARE(EnlistOrDraft(record, dice, applied.toStdString()), draftDie == 0);
    QCOMPARE(QString::fromStdString(record.Service), service);
    // The total must be exactly 1 or 0, so no other skill may have been raised along with the
    // expected one.
    QCOMPARE(TotalSkillLevels(record), skill == 0 ? 0 : 1);
    if (skill != 0) QCOMPARE(record.SkillLevel[skill - 1], 1);
    // A gained skill also turns on the display flag of its group: Pilot sets ShowBasic, Cutlass
    // and Automatic Rifle set ShowWeapons.
    QCOMPARE(record.ShowBasic, showBasic);
    QCOMPARE(record.ShowWeapons, showWeapons);
    QCOMPARE(record.ShowTransport, 0);
    QCOMPARE(source.Pending(), 0);
}

// One characteristic modifies survival in each service. For the Navy, Intelligence 7 gives +2
// against a target of 5: 3 + 2 survives and 2 + 2 dies, while Intelligence 6 gives nothing, so 4
// dies and 5 survives.
void TestCareer::Survival_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("raised");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("survived");

    QTest::newRow("Navy Intelligence 7 survives on 3") << "Navy" << "Intelligence" << 7 << 3 << true;
    QTest::newRow("Navy Intelligence 7 dies on 2") << "Navy" << "Intelligence" << 7 << 2 << false;
    QTest::newRow("Navy Intelligence 6 dies on 4") << "Navy" << "Intelligence" << 6 << 4 << false;
    QTest::newRow("Navy Intelligence 6 survives on 5") << "Navy" << "Intelligence" << 6 << 5 << true;
    QTest::newRow("Marines Endurance 8 survives on 4") << "Marines" << "Endurance" << 8 << 4 << true;
    QTest::newRow("Marines Endurance 7 dies on 5") << "Marines" << "Endurance" << 7 << 5 << false;
    QTest::newRow("Army Education 5 survives on 3") << "Army" << "Education" << 5 << 3 << true;
    QTest::newRow("Army Education 4 dies on 4") << "Army" << "Education" << 4 << 4 << false;
    // Scouts have the hardest roll here: without the modifier a 6 still kills and a 7 is needed,
    // while Endurance 9 makes a 5 enough.
    QTest::newRow("Scouts Endurance 9 survives on 5") << "Scouts" << "Endurance" << 9 << 5 << true;
    QTest::newRow("Scouts Endurance 8 dies on 6") << "Scouts" << "Endurance" << 8 << 6 << false;
    QTest::newRow("Scouts Endurance 8 survives on 7") << "Scouts" << "Endurance" << 8 << 7 << true;
    QTest::newRow("Merchants Intelligence 7 survives on 3") << "Merchants" << "Intelligence" << 7 << 3 << true;
    QTest::newRow("Merchants Intelligence 6 dies on 4") << "Merchants" << "Intelligence" << 6 << 4 << false;
    QTest::newRow("Other Intelligence 9 survives on 3") << "Other" << "Intelligence" << 9 << 3 << true;
    QTest::newRow("Other Intelligence 8 dies on 4") << "Other" << "Intelligence" << 8 << 4 << false;
}

// The first term: one survival roll and nothing else, however it goes.
void TestCareer::Survival()
{
    QFETCH(QString, service);
    QFETCH(QString, raised);
    QFETCH(int, value);
    QFETCH(int, die);
    QFETCH(bool, survived);

    CharacterRecord record = Character(service, 0);
    Named(record, raised) = value;
    ScriptedSource source;
    source.TwoToTwelve(die);
    Dice dice(source);

    const TermReport report = ServeTerm(record, dice);
    QCOMPARE(report.Survived, survived);
    QCOMPARE(record.Dead, survived ? 0 : 1);
    // Surviving the first term earns 2 skill rolls, and a dead character gets none. The term, the
    // four years and the benefit roll below are counted either way.
    QCOMPARE(record.SkillRolls, survived ? 2 : 0);
    QCOMPARE(record.Terms, 1);
    QCOMPARE(record.Age, 22);
    QCOMPARE(record.BenefitRolls, 1);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// The dice column must hold exactly the rolls the term makes. A commission brings a promotion roll
// in the same term, so those rows end with a 2 that fails it; rows without a commission stop after
// the second roll. The rows end with at most 3 terms served, before aging rolls begin.
void TestCareer::Commission_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("terms");
    QTest::addColumn<QString>("raised");
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("dice");  // survival, commission, then a failing promotion roll
    QTest::addColumn<QString>("rank");
    QTest::addColumn<int>("skill");  // 0: none

    // Social 9 adds 1, so a 9 counts as 10 and passes. With Social 8 the same 9 falls short in the
    // next row.
    QTest::newRow("Navy Social 9 commissioned on 9 as Ensign")
        << "Navy" << 1 << "Social" << 9 << QList<int>{12, 9, 2} << "Ensign" << 0;
    QTest::newRow("Navy Social 8 not commissioned on 9")
        << "Navy" << 1 << "Social" << 8 << QList<int>{12, 9} << "None" << 0;
    QTest::newRow("Marines Education 7 commissioned on 8 with Revolver")
        << "Marines" << 2 << "Education" << 7 << QList<int>{12, 8, 2} << "Lieutenant" << kRevolver;
    QTest::newRow("Marines Education 6 not commissioned on 8")
        << "Marines" << 2 << "Education" << 6 << QList<int>{12, 8} << "None" << 0;
    QTest::newRow("Army Endurance 7 commissioned on 4 with Submachinegun")
        << "Army" << 1 << "Endurance" << 7 << QList<int>{12, 4, 2} << "Lieutenant" << kSubmachinegun;
    QTest::newRow("Army Endurance 6 not commissioned on 4")
        << "Army" << 1 << "Endurance" << 6 << QList<int>{12, 4} << "None" << 0;
    QTest::newRow("Merchants Intelligence 6 commissioned on 3 with Pilot")
        << "Merchants" << 1 << "Intelligence" << 6 << QList<int>{12, 3, 2} << "4th Officer" << kPilot;
    QTest::newRow("Merchants Intelligence 5 not commissioned on 3")
        << "Merchants" << 1 << "Intelligence" << 5 << QList<int>{12, 3} << "None" << 0;
    // Scouts and Other have no ranks to give, but the roll is still drawn and has to be queued. A
    // 12 with Social 12 shows that no result is high enough.
    QTest::newRow("Scouts roll for a commission and never get one")
        << "Scouts" << 1 << "Social" << 12 << QList<int>{12, 12} << "None" << 0;
    QTest::newRow("Other roll for a commission and never get one")
        << "Other" << 1 << "Social" << 12 << QList<int>{12, 12} << "None" << 0;
    // A lone survival roll is queued, so a commission roll in the first term would find nothing
    // left to draw, even with Social 12.
    QTest::newRow("first term makes no commission roll")
        << "Navy" << 0 << "Social" << 12 << QList<int>{12} << "None" << 0;
}

void TestCareer::Commission()
{
    QFETCH(QString, service);
    QFETCH(int, terms);
    QFETCH(QString, raised);
    QFETCH(int, value);
    QFETCH(QList<int>, dice);
    QFETCH(QString, rank);
    QFETCH(int, skill);

    CharacterRecord record = Character(service, terms);
    Named(record, raised) = value;
    ScriptedSource source;
    QueueTwoToTwelve(source, dice);
    // QFETCH names its variable after the column, so dice is already the list of values and the
    // Dice object needs another name.
    Dice rolls(source);

    const TermReport report = ServeTerm(record, rolls);
    const bool commissioned = rank != "None";
    QCOMPARE(report.Commissioned, commissioned);
    QCOMPARE(report.Promoted, false);
    QCOMPARE(QString::fromStdString(record.Rank), rank);
    QCOMPARE(record.Commissioned, commissioned ? 1 : 0);
    // A first term gives 2 skill rolls and a later one gives 1; a commission adds 1 more. The Navy
    // officer in his second term therefore has 1 + 1 = 2.
    QCOMPARE(record.SkillRolls, (terms == 0 ? 2 : 1) + (commissioned ? 1 : 0));
    // One benefit roll comes from the end of the term and one from the commission.
    QCOMPARE(record.BenefitRolls, commissioned ? 2 : 1);
    QCOMPARE(TotalSkillLevels(record), skill == 0 ? 0 : 1);
    if (skill != 0) QCOMPARE(record.SkillLevel[skill - 1], 1);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

void TestCareer::CommissionedAndPromotedInOneTerm()
{
    CharacterRecord record = Character("Navy", 1);
    record.Social = 9;     // commission +1
    record.Education = 8;  // promotion +1
    ScriptedSource source;
    // Survival needs 5 and Intelligence 2 adds nothing, so the 5 just passes. Each 9 then becomes
    // 10 with its +1, first for the commission to Ensign and next for the promotion to Lieutenant.
    source.TwoToTwelve(5).TwoToTwelve(9).TwoToTwelve(9);
    Dice dice(source);

    const TermReport report = ServeTerm(record, dice);
    QVERIFY(report.Survived);
    QVERIFY(report.Commissioned);
    QVERIFY(report.Promoted);
    QVERIFY(!report.DiedOfAgingCrisis);
    QCOMPARE(QString::fromStdString(record.Rank), QStringLiteral("Lieutenant"));
    // One skill roll for the later term, one for the commission and one for the promotion make 3.
    QCOMPARE(record.SkillRolls, 3);
    // End of term and commission give one each; the step from Ensign to Lieutenant adds none.
    QCOMPARE(record.BenefitRolls, 2);
    QCOMPARE(record.Social, 9);
    QCOMPARE(record.Terms, 2);
    QCOMPARE(record.Age, 26);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
}

// Each row is one step up a service's ladder, with what that step brings besides the rank. Where
// the subject is the reward, the die is 12 so the roll passes without help, and Social starts at 5
// so a raise shows as 6. Where the subject is the target, the die sits at the limit and the
// characteristic decides.
void TestCareer::Promotion_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("raised");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("die");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("promoted");
    QTest::addColumn<int>("benefitRolls");  // the end of term gives 1
    QTest::addColumn<int>("social");
    QTest::addColumn<int>("pilot");

    QTest::newRow("Navy Education 8: Ensign to Lieutenant on 9")
        << "Navy" << "Ensign" << "Education" << 8 << 9 << "Lieutenant" << true << 1 << 2 << 0;
    QTest::newRow("Navy Education 7: Ensign stays on 9")
        << "Navy" << "Ensign" << "Education" << 7 << 9 << "Ensign" << false << 1 << 2 << 0;
    QTest::newRow("Navy Lieutenant to Lt Cmdr: a benefit roll")
        << "Navy" << "Lieutenant" << "Social" << 5 << 12 << "Lt Cmdr" << true << 2 << 5 << 0;
    // This step gives both rewards: Social goes from 5 to 6, and the benefit rolls are 1 for the
    // term plus 1 for the rank. The next step, to Admiral, raises Social again but leaves the
    // benefit rolls at 1.
    QTest::newRow("Navy Commander to Captain: Social and a benefit roll")
        << "Navy" << "Commander" << "Social" << 5 << 12 << "Captain" << true << 2 << 6 << 0;
    QTest::newRow("Navy Captain to Admiral: Social only")
        << "Navy" << "Captain" << "Social" << 5 << 12 << "Admiral" << true << 1 << 6 << 0;
    // At the top of a ladder the roll is still drawn, so it must be queued, but even a 12 brings
    // neither promotion nor reward.
    QTest::newRow("Navy Admiral rolls and stays")
        << "Navy" << "Admiral" << "Social" << 5 << 12 << "Admiral" << false << 1 << 5 << 0;
    QTest::newRow("Marines Social 8: Lieutenant to Captain on 8")
        << "Marines" << "Lieutenant" << "Social" << 8 << 8 << "Captain" << true << 1 << 8 << 0;
    QTest::newRow("Marines Social 7: Lieutenant stays on 8")
        << "Marines" << "Lieutenant" << "Social" << 7 << 8 << "Lieutenant" << false << 1 << 7 << 0;
    QTest::newRow("Marines Captain to Force Cmdr, no Social as in the Navy")
        << "Marines" << "Captain" << "Social" << 5 << 12 << "Force Cmdr" << true << 2 << 5 << 0;
    QTest::newRow("Marines Lt Colonel to Colonel: a benefit roll")
        << "Marines" << "Lt Colonel" << "Social" << 5 << 12 << "Colonel" << true << 2 << 5 << 0;
    QTest::newRow("Marines Colonel to Brigadier")
        << "Marines" << "Colonel" << "Social" << 5 << 12 << "Brigadier" << true << 1 << 5 << 0;
    QTest::newRow("Marines Brigadier rolls and stays")
        << "Marines" << "Brigadier" << "Social" << 5 << 12 << "Brigadier" << false << 1 << 5 << 0;
    QTest::newRow("Army Education 7: Lieutenant to Captain on 4")
        << "Army" << "Lieutenant" << "Education" << 7 << 4 << "Captain" << true << 1 << 2 << 0;
    QTest::newRow("Army Education 6: Lieutenant stays on 4")
        << "Army" << "Lieutenant" << "Education" << 6 << 4 << "Lieutenant" << false << 1 << 2 << 0;
    QTest::newRow("Army Captain to Major: a benefit roll")
        << "Army" << "Captain" << "Social" << 5 << 12 << "Major" << true << 2 << 5 << 0;
    QTest::newRow("Army Lt Colonel to Colonel: a benefit roll")
        << "Army" << "Lt Colonel" << "Social" << 5 << 12 << "Colonel" << true << 2 << 5 << 0;
    QTest::newRow("Army Colonel to General")
        << "Army" << "Colonel" << "Social" << 5 << 12 << "General" << true << 1 << 5 << 0;
    QTest::newRow("Army General rolls and stays")
        << "Army" << "General" << "Social" << 5 << 12 << "General" << false << 1 << 5 << 0;
    QTest::newRow("Merchants Intelligence 9: 4th Officer to 3rd Officer on 3")
        << "Merchants" << "4th Officer" << "Intelligence" << 9 << 3 << "3rd Officer" << true << 1 << 2 << 0;
    QTest::newRow("Merchants Intelligence 8: 4th Officer stays on 3")
        << "Merchants" << "4th Officer" << "Intelligence" << 8 << 3 << "4th Officer" << false << 1 << 2 << 0;
    QTest::newRow("Merchants 3rd Officer to 2nd Officer: a benefit roll")
        << "Merchants" << "3rd Officer" << "Social" << 5 << 12 << "2nd Officer" << true << 2 << 5 << 0;
    // This step gives a Pilot level in place of a benefit roll, so benefitRolls stays at the 1
    // from the end of term.
    QTest::newRow("Merchants 2nd Officer to 1st Officer: Pilot, no benefit roll")
        << "Merchants" << "2nd Officer" << "Social" << 5 << 12 << "1st Officer" << true << 1 << 5 << 1;
    QTest::newRow("Merchants 1st Officer to Captain: a benefit roll")
        << "Merchants" << "1st Officer" << "Social" << 5 << 12 << "Captain" << true << 2 << 5 << 0;
    QTest::newRow("Merchants Captain rolls and stays")
        << "Merchants" << "Captain" << "Social" << 5 << 12 << "Captain" << false << 1 << 5 << 0;
}

void TestCareer::Promotion()
{
    QFETCH(QString, service);
    QFETCH(QString, from);
    QFETCH(QString, raised);
    QFETCH(int, value);
    QFETCH(int, die);
    QFETCH(QString, to);
    QFETCH(bool, promoted);
    QFETCH(int, benefitRolls);
    QFETCH(int, social);
    QFETCH(int, pilot);

    CharacterRecord record = Character(service, 1);
    // An officer makes no commission roll, so the queue goes straight from the survival roll of 12
    // to the promotion die.
    record.Commissioned = 1;
    record.Rank = from.toStdString();
    Named(record, raised) = value;
    ScriptedSource source;
    source.TwoToTwelve(12).TwoToTwelve(die);
    Dice dice(source);

    const TermReport report = ServeTerm(record, dice);
    QCOMPARE(report.Promoted, promoted);
    QCOMPARE(report.Commissioned, false);
    QCOMPARE(QString::fromStdString(record.Rank), to);
    // The term itself gives one skill roll and a promotion a second one.
    QCOMPARE(record.SkillRolls, promoted ? 2 : 1);
    QCOMPARE(record.BenefitRolls, benefitRolls);
    QCOMPARE(record.Social, social);
    QCOMPARE(record.SkillLevel[kPilot - 1], pilot);
    // Pilot is the only skill these steps can give, so ShowBasic has to match its level, 0 or 1.
    QCOMPARE(record.ShowBasic, pilot);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// The count of terms after the new one decides the rules. From 4 terms Strength, Dexterity and
// Endurance need 8, 7 and 8 to avoid losing 1; from 8 terms they need 9, 8 and 9. At 12 terms the
// targets are 9 throughout, a failure costs Strength and Endurance 2, and Intelligence starts to
// roll.
void TestCareer::Aging_data()
{
    QTest::addColumn<int>("terms");  // before the term
    QTest::addColumn<QList<int>>("dice");  // the aging rolls only
    QTest::addColumn<QList<int>>("aged");  // Strength, Dexterity, Endurance, Intelligence from 10

    QTest::newRow("3 terms: no aging roll") << 2 << QList<int>{} << QList<int>{10, 10, 10, 10};
    // Against 8, 7 and 8 the first two rolls each miss by one, so Strength and Dexterity drop from
    // 10 to 9, while Endurance just holds on its 8.
    QTest::newRow("4 terms: 7, 6, 8 cost Strength and Dexterity 1")
        << 3 << QList<int>{7, 6, 8} << QList<int>{9, 9, 10, 10};
    QTest::newRow("7 terms: 8, 7, 7 cost Endurance 1")
        << 6 << QList<int>{8, 7, 7} << QList<int>{10, 10, 9, 10};
    // The same 8 that kept Strength at 7 terms now fails, because its target has gone up to 9.
    QTest::newRow("8 terms: 8, 8, 9 cost Strength 1")
        << 7 << QList<int>{8, 8, 9} << QList<int>{9, 10, 10, 10};
    QTest::newRow("11 terms: 9, 7, 8 cost Dexterity and Endurance 1")
        << 10 << QList<int>{9, 7, 8} << QList<int>{10, 9, 9, 10};
    // Strength and Endurance lose 2 each on an 8, Dexterity holds on its 9, and the fourth roll
    // takes 1 from Intelligence: 10, 10, 10, 10 become 8, 10, 8, 9.
    QTest::newRow("12 terms: 8, 9, 8, 8 cost 2, 0, 2 and Intelligence 1")
        << 11 << QList<int>{8, 9, 8, 8} << QList<int>{8, 10, 8, 9};
    QTest::newRow("20 terms: 9, 9, 9, 9 cost nothing")
        << 19 << QList<int>{9, 9, 9, 9} << QList<int>{10, 10, 10, 10};
}

void TestCareer::Aging()
{
    QFETCH(int, terms);
    QFETCH(QList<int>, dice);
    QFETCH(QList<int>, aged);

    // Starting from 10 keeps every characteristic well above 0, so no crisis roll mixes with the
    // aging rolls.
    CharacterRecord record = Character("Other", terms, 10);
    ScriptedSource source;
    source.TwoToTwelve(12).TwoToTwelve(2);  // survival, then the commission roll Other still makes
    QueueTwoToTwelve(source, dice);
    Dice rolls(source);

    ServeTerm(record, rolls);
    // The extra parentheses stop the preprocessor from taking the commas in the list as argument
    // separators.
    QCOMPARE((QList<int>{record.Strength, record.Dexterity, record.Endurance, record.Intelligence}), aged);
    QCOMPARE(record.Education, 10);
    QCOMPARE(record.Social, 10);
    QCOMPARE(record.Terms, terms + 1);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// Aging at 12 terms takes 2 from Strength or Dexterity on a 2 and nothing on a 12. A
// characteristic left at exactly 0 then needs a crisis roll of 8 or more, which sets it to 1; a
// lower roll kills and leaves it at 0.
void TestCareer::AgingCrisis_data()
{
    QTest::addColumn<int>("strength");
    QTest::addColumn<int>("dexterity");
    QTest::addColumn<QList<int>>("aging");  // Strength, Dexterity, Endurance, Intelligence at 12 terms
    QTest::addColumn<QList<int>>("crisis");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<int>("strengthAfter");
    QTest::addColumn<int>("dexterityAfter");

    QTest::newRow("Strength aged to 0, crisis 8 sets it to 1")
        << 2 << 10 << QList<int>{2, 12, 12, 12} << QList<int>{8} << false << 1 << 10;
    QTest::newRow("Strength aged to 0, crisis 7 kills")
        << 2 << 10 << QList<int>{2, 12, 12, 12} << QList<int>{7} << true << 0 << 10;
    // The test is for exactly 0: 1 - 2 gives -1, which brings no roll and stays as it is.
    QTest::newRow("Strength aged to -1: no crisis")
        << 1 << 10 << QList<int>{2, 12, 12, 12} << QList<int>{} << false << -1 << 10;
    // Strength is settled first, and its fatal 7 ends the checks. One crisis value is queued, so a
    // roll for Dexterity would have nothing to draw.
    QTest::newRow("Strength and Dexterity at 0, fatal Strength roll: Dexterity gets none")
        << 2 << 2 << QList<int>{2, 2, 12, 12} << QList<int>{7} << true << 0 << 0;
    QTest::newRow("Strength and Dexterity at 0, both survive on 8 and 11")
        << 2 << 2 << QList<int>{2, 2, 12, 12} << QList<int>{8, 11} << false << 1 << 1;
    // Dexterity loses nothing this term because its aging roll is 12, but it is still 0 and so
    // still faces a crisis. What counts is the value after aging, not a loss in this term.
    QTest::newRow("Dexterity 0 from before, Strength survives its roll, Dexterity dies")
        << 2 << 0 << QList<int>{2, 12, 12, 12} << QList<int>{11, 1} << true << 1 << 0;
}

void TestCareer::AgingCrisis()
{
    QFETCH(int, strength);
    QFETCH(int, dexterity);
    QFETCH(QList<int>, aging);
    QFETCH(QList<int>, crisis);
    QFETCH(bool, dead);
    QFETCH(int, strengthAfter);
    QFETCH(int, dexterityAfter);

    CharacterRecord record = Character("Other", 11, 10);
    record.Strength = strength;
    record.Dexterity = dexterity;
    ScriptedSource source;
    source.TwoToTwelve(12).TwoToTwelve(2);
    QueueTwoToTwelve(source, aging);
    // Crisis rolls run from 1 to 11 and use their own kind of draw, queued after all the aging
    // rolls because they are made once aging is complete.
    for (int value : crisis) source.OneToEleven(value);
    Dice dice(source);

    const TermReport report = ServeTerm(record, dice);
    // Survived speaks of the survival roll alone, so it stays true for a character who then dies
    // of a crisis. DiedOfAgingCrisis and Dead carry that death.
    QVERIFY(report.Survived);
    QCOMPARE(report.DiedOfAgingCrisis, dead);
    QCOMPARE(record.Dead, dead ? 1 : 0);
    QCOMPARE(record.Strength, strengthAfter);
    QCOMPARE(record.Dexterity, dexterityAfter);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// Dead in the survival roll: no commission or promotion roll, but the end of term and aging still
// happen, and the zero that aging leaves brings no crisis.
void TestCareer::DeathInSurvivalStillAges()
{
    // The twelfth term is the one that follows, so the harshest aging rules apply to
    // characteristics of 2. The officer's rank is set so that a promotion roll would be due if he
    // had lived.
    CharacterRecord record = Character("Navy", 11);
    record.Commissioned = 1;
    record.Rank = "Ensign";
    record.BenefitRolls = 3;
    ScriptedSource source;
    source.TwoToTwelve(4);  // Intelligence 2: no modifier, dies
    // Strength and Endurance lose 2 and reach 0, Dexterity keeps its 2 on the 12, and Intelligence
    // loses 1. No crisis value is queued after them.
    QueueTwoToTwelve(source, {2, 12, 2, 2});
    Dice dice(source);

    const TermReport report = ServeTerm(record, dice);
    QVERIFY(!report.Survived);
    QVERIFY(!report.Promoted);
    QVERIFY(!report.DiedOfAgingCrisis);
    QCOMPARE(record.Dead, 1);
    QCOMPARE(record.SkillRolls, 0);
    QCOMPARE(QString::fromStdString(record.Rank), QStringLiteral("Ensign"));
    QCOMPARE(record.Age, 66);
    QCOMPARE(record.Terms, 12);
    // The end of term adds its benefit roll even for the dead: 3 becomes 4.
    QCOMPARE(record.BenefitRolls, 4);
    QCOMPARE((QList<int>{record.Strength, record.Dexterity, record.Endurance, record.Intelligence}),
             (QList<int>{0, 2, 0, 1}));
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

// Each service has its own target, shown by the lowest roll that passes and the roll just below
// it: Navy and Marines 6, Army 7, Scouts 3, Merchants 4, Other 5.
void TestCareer::Reenlistment_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("granted");

    QTest::newRow("Navy re-enlists on 6") << "Navy" << 6 << true;
    QTest::newRow("Navy refused on 5") << "Navy" << 5 << false;
    QTest::newRow("Marines re-enlist on 6") << "Marines" << 6 << true;
    QTest::newRow("Marines refused on 5") << "Marines" << 5 << false;
    QTest::newRow("Army re-enlists on 7") << "Army" << 7 << true;
    QTest::newRow("Army refused on 6") << "Army" << 6 << false;
    QTest::newRow("Scouts re-enlist on 3") << "Scouts" << 3 << true;
    QTest::newRow("Scouts refused on 2") << "Scouts" << 2 << false;
    QTest::newRow("Merchants re-enlist on 4") << "Merchants" << 4 << true;
    QTest::newRow("Merchants refused on 3") << "Merchants" << 3 << false;
    QTest::newRow("Other re-enlists on 5") << "Other" << 5 << true;
    QTest::newRow("Other refused on 4") << "Other" << 4 << false;
}

void TestCareer::Reenlistment()
{
    QFETCH(QString, service);
    QFETCH(int, die);
    QFETCH(bool, granted);

    CharacterRecord record = Character(service, 3, 12);  // no characteristic modifies this roll
    ScriptedSource source;
    source.TwoToTwelve(die);
    Dice dice(source);

    QCOMPARE(RollReenlistment(record, dice), granted);
    // A refusal ends the career at once by setting MusteredOut; when the roll succeeds the flag
    // stays 0 and the record can serve another term.
    QCOMPARE(record.MusteredOut, granted ? 0 : 1);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
}

// Here only a 12 keeps the character in. An 11 musters out a Scout, who would pass an ordinary
// re-enlistment roll on a 3.
void TestCareer::MandatoryReenlistment_data()
{
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("anotherTerm");

    QTest::newRow("12 gives another term") << 12 << true;
    QTest::newRow("11 musters out") << 11 << false;
    QTest::newRow("2 musters out") << 2 << false;
}

void TestCareer::MandatoryReenlistment()
{
    QFETCH(int, die);
    QFETCH(bool, anotherTerm);

    CharacterRecord record = Character("Scouts", 7);
    ScriptedSource source;
    source.TwoToTwelve(die);
    Dice dice(source);

    QCOMPARE(RollMandatoryReenlistment(record, dice), anotherTerm);
    QCOMPARE(record.MusteredOut, anotherTerm ? 0 : 1);
    QCOMPARE(record.Roll, 0);
    QCOMPARE(source.Pending(), 0);
}

// From 5 terms on the pay is 2000 for each term beyond the third: 5 gives 2 x 2000 = 4000 and 13
// gives 10 x 2000 = 20000. With 4 terms the function hands back the current pay, which the row
// with 123 tells apart from returning 0.
void TestCareer::RetirementPay_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("pay");

    QTest::newRow("4 terms: no pay") << 4 << 0 << 0;
    QTest::newRow("4 terms leave the pay as it was") << 4 << 123 << 123;
    QTest::newRow("5 terms: 4000") << 5 << 0 << 4000;
    QTest::newRow("6 terms: 6000") << 6 << 0 << 6000;
    QTest::newRow("9 terms: 12000") << 9 << 0 << 12000;
    QTest::newRow("10 terms: 14000") << 10 << 0 << 14000;
    QTest::newRow("13 terms: 20000") << 13 << 0 << 20000;
}

void TestCareer::RetirementPay()
{
    QFETCH(int, terms);
    QFETCH(int, current);
    QFETCH(int, pay);
    QCOMPARE(RetirementPayFor(terms, current), pay);
}

void TestCareer::NewCharacterStep()
{
    // The record starts out used, with terms, a skill, a name and 9 in each characteristic. As 9
    // is not among the rolled values, anything left over from before would show.
    CharacterRecord record = Character("Army", 3, 9);
    record.SkillLevel[kPilot - 1] = 2;
    record.CharacterName = "Old";
    ScriptedSource source;
    // The six values all differ, so two characteristics filled in the wrong order would be
    // noticed.
    for (int value : {2, 3, 4, 5, 6, 12}) source.TwoToTwelve(value);
    Dice dice(source);
    StartCharacter(record, dice);
    // A default record supplies the expected Service, so the test does not have to repeat what the
    // default is.
    const CharacterRecord fresh;
    QCOMPARE(QList<int>({record.Strength, record.Dexterity, record.Endurance, record.Intelligence, record.Education,
                         record.Social}),
             QList<int>({2, 3, 4, 5, 6, 12}));  // profile order
    QCOMPARE(record.Service, fresh.Service);
    QCOMPARE(record.Terms, 0);
    QCOMPARE(record.Age, 18);
    QCOMPARE(record.CashRolls, 3);
    QCOMPARE(record.SkillLevel[kPilot - 1], 0);
    QCOMPARE(record.CharacterName, std::string());
    QCOMPARE(source.Pending(), 0);
}

void TestCareer::EnlistmentTakesTheChosenService()
{
    // What the record held before is replaced by the choice; a refusal drafts over the choice.
    CharacterRecord record = Character("Navy", 0);
    ScriptedSource source;
    // One queue serves both calls. The 12 enlists in the Scouts; the 2 refuses the Marines, and
    // the 3 then drafts into the Army.
    source.TwoToTwelve(12).TwoToTwelve(2).OneToSix(3);
    Dice dice(source);
    QVERIFY(EnlistOrDraft(record, dice, "Scouts"));
    QCOMPARE(record.Service, std::string("Scouts"));
    // A new record for the second call removes the service and skill gained in the first, while
    // the dice carry on from where they stopped.
    record = Character("Navy", 0);
    QVERIFY(!EnlistOrDraft(record, dice, "Marines"));
    QCOMPARE(record.Service, std::string("Army"));
    QCOMPARE(source.Pending(), 0);
}

// The step applies the same scale as RetirementPayFor to the record's own terms: 11 terms give 8 x
// 2000 = 16000.
void TestCareer::MusteringOutStep_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("pay");
    QTest::newRow("four terms keep what was there") << 4 << 0 << 0;
    QTest::newRow("five terms: 4000") << 5 << 0 << 4000;
    QTest::newRow("eleven terms: 16000") << 11 << 0 << 16000;
}

void TestCareer::MusteringOutStep()
{
    QFETCH(int, terms);
    QFETCH(int, before);
    QFETCH(int, pay);
    CharacterRecord record = Character("Navy", terms);
    record.RetirementPay = before;
    // Takes both Terms and the present RetirementPay from the record and writes the result back,
    // so the pay must be set before the call.
    BeginMusteringOut(record);
    QCOMPARE(record.RetirementPay, pay);
}

// Titles begin at Social 11; a 10 has to leave the title empty.
void TestCareer::NamingStep_data()
{
    QTest::addColumn<int>("social");
    QTest::addColumn<QString>("title");
    QTest::newRow("Social 10: no title") << 10 << "";
    QTest::newRow("Social 11: Knight") << 11 << "Knight";
    QTest::newRow("Social 13: Marquis") << 13 << "Marquis";
    QTest::newRow("Social 16: Duke") << 16 << "Duke";
}

void TestCareer::NamingStep()
{
    QFETCH(int, social);
    QFETCH(QString, title);
    CharacterRecord record = Character("Navy", 1);
    record.Social = social;
    // The name holds a two-byte UTF-8 letter and must come back byte for byte. A hex escape runs
    // on for as long as hex digits follow, and the l after it is not one, so the literal needs no
    // split.
    NameCharacter(record, "Jo \xc3\x89lan");
    QCOMPARE(record.CharacterName, std::string("Jo \xc3\x89lan"));
    QCOMPARE(QString::fromStdString(record.Title), title);
}

// These tests need no application object. The class with Q_OBJECT is declared in this .cpp file,
// so its generated .moc has to be included after it.
QTEST_APPLESS_MAIN(TestCareer)
#include "TestCareer.moc"
