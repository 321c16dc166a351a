/*
 * Plays scripted characters through a character-generation window and checks the prompts, labels,
 * lists, buttons and record it leaves after each step of a career. A test builds a driver, creates
 * a character, enlists it, then moves from term to term through EndTerm, which spends the skill
 * rolls due and settles the re-enlistment decision. The dice are state shared between test and
 * window, so rolls must be queued before the click that uses them and in the order the rules ask
 * for them. A failed check inside a helper returns only from that helper, so callers test
 * currentTestFailed() before going on.
 */
#include <QtTest>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// The six characteristics a character starts with, in the order they are rolled.
struct Upp {
    // Rows fill this by position, so {7, 7, 7, 8, 9, 7} means Intelligence 8 and Education 9.
    // Reordering the fields would still compile and would change what the rows test.
    int Strength, Dexterity, Endurance, Intelligence, Education, Social;
};

// One later term of a scripted career and what the window shows after it.
struct TermScript {
    // {6, 3, 9, 9} re-enlists on 6, survives on 3, then is commissioned and promoted on 9 each.
    // The first number is used up by the decision that ends the term before.
    QList<int> Rolls;  // the re-enlistment roll, then the term's own rolls, all two-to-twelve
    // Left empty when the term brings no commission or promotion to report.
    QString Events;    // what the term reports after surviving, before "Select Acquired Skills."
    QString Rank;
    int Strength;
    int Social;
    // Rolls this term grants, which the following EndTerm call spends. In the scripts a term gives
    // 1, plus 1 for a commission and 1 for a promotion, so both in one term make 3.
    int SkillRolls;
    // A running total over the career, not what this one term adds.
    int BenefitRolls;
};

// Terms begins with the second term, because enlisting already plays the first. A script of seven
// entries therefore ends after eight terms.
struct Career {
    QString Service;
    Upp Start;
    QList<TermScript> Terms;
    QString Ending;  // the leaving message of the last decision, a roll of 2
    int RetirementPay;
    QString Skills;  // the skills box at the end
};

}  // namespace

// Lets QTest::addColumn and QFETCH carry the type in a QVariant. The macro specialises a Qt
// template, so it has to stand outside the namespace that holds the type.
Q_DECLARE_METATYPE(Upp)
Q_DECLARE_METATYPE(Career)

class TestForm1Career : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, and takes the rows for a slot from the one with
    // the same name plus _data. Renaming one of a pair without the other separates a test from its
    // rows.
    void Enlistment_data();
    void Enlistment();
    void FirstTermSurvival_data();
    void FirstTermSurvival();
    void FirstTermOffersTheSkillTables_data();
    void FirstTermOffersTheSkillTables();
    void RanksRiseOneRungATerm_data();
    void RanksRiseOneRungATerm();
    void AgingAndTheCrisis_data();
    void AgingAndTheCrisis();
    void EndOfTerm_data();
    void EndOfTerm();
};

namespace {

// These messages carry their own line breaks, so a test builds the expected prompt by joining them
// in the order the events happen.
const QString kEnlisted = u"You have successfully enlisted.\r\n"_s;
const QString kDrafted = u"Your application to enlist failed. You have been drafted.\r\n"_s;
const QString kReenlisted = u"You have re-enlisted for another term.\r\n"_s;
// Expected when the retirement roll, made from 7 terms on, forces another term. A forced term
// after answering No has a different wording, so the two can't be swapped.
const QString kRetirementMandatory = u"You have received a mandatory re-enlistment.\r\n"_s;
const QString kSurvived = u"You have survived this term of service.\r\n"_s;
const QString kDied = u"You have died during this term of service.\r\nStart New Character.\r\n"_s;
// The first term's prompt ends with a line break after this sentence and later terms' prompts
// don't, hence two constants. Prompts are compared exactly, so merging them would fail one case or
// the other.
const QString kSelectFirst = u"Select Acquired Skills.\r\n"_s;
const QString kSelectLater = u"Select Acquired Skills."_s;
const QString kQuestion = u"Do you want to re-enlist for another term?\r\n"_s;
const QString kMusterChoice = u"Select which mustering out table to use.\r\n"_s;
const QString kAdvancedEducation = u"Advanced Education"_s;

// Every roll passes: enlistment and survival in any service.
constexpr Upp kSturdy{9, 9, 9, 9, 7, 7};

void NewCharacter(Form1Driver& driver, const Upp& upp)
{
    driver.NewCharacter(upp.Strength, upp.Dexterity, upp.Endurance, upp.Intelligence, upp.Education, upp.Social);
}

// Rolls of a later term in which everything passes but the commission (a 2 reaches no service's
// number), so the character stays unranked and gains one skill roll: `decision` first, then
// survival, commission and the aging rolls of the term reached.
QList<int> QuietTerm(int decision, int termsAfter)
{
    // The rolls must stay in this order: decision, survival, commission. The 12 survives and the 2
    // fails the commission, so there is no promotion roll to script either.
    QList<int> rolls{decision, 12, 2};
    // The count depends on the term being entered, not the one being left. Entering term 4 gives
    // {decision, 12, 2, 12, 12, 12}; entering term 12 adds a fourth aging roll. The 12s pass, so
    // the characteristics stay as they were.
    const int agingRolls = termsAfter >= 12 ? 4 : termsAfter >= 4 ? 3 : 0;
    for (int i = 0; i < agingRolls; ++i) rolls << 12;
    return rolls;
}

// Spends a term's skill rolls on Advanced Education (die 2, Mechanical, for every service: no
// cascade), then takes the end-of-term step after `served` terms. Below 7 terms it checks that the
// question is asked and clicks `answer`; from 7 on the last skill click makes the retirement roll
// itself. `rolls` are the decision's roll and whatever the next term rolls (two-to-twelve), `crisis`
// the next term's aging-crisis rolls. With no `answer` it stops at the question.
void EndTerm(Form1Driver& driver, int served, int skillRolls, const QList<int>& rolls, const QList<int>& crisis = {},
             const char* answer = "Command6")
{
    // Must be a reference: the rolls have to land in the driver's own source, which the window
    // draws from.
    ScriptedSource& dice = driver.Dice();
    // Kept as a lambda because the same rolls are queued at one of two moments, before the last
    // skill click or after the question. Crisis rolls come last, since a crisis can arise only
    // once aging has been rolled.
    const auto queueDecision = [&] {
        for (int roll : rolls) dice.TwoToTwelve(roll);
        for (int roll : crisis) dice.OneToEleven(roll);
    };
    // Starts at 1 to hold back one skill roll, which is clicked separately below because it also
    // ends the term. With skillRolls at 2 this loop runs once.
    for (int i = 1; i < skillRolls; ++i) QVERIFY(driver.RollOn(kAdvancedEducation, 2));
    // The last roll's die is queued before the decision's rolls it may itself set off.
    dice.OneToSix(2);
    // From 7 terms on, the click below runs the retirement roll and perhaps the whole next term
    // before it returns, so those dice have to be waiting already.
    if (served >= 7) queueDecision();
    QVERIFY2(driver.ClickItem("List2", kAdvancedEducation), "fewer skill rolls than expected");
    // No question is asked on this path, so `answer` goes unused and the caller checks the
    // resulting prompt.
    if (served >= 7) return;
    QCOMPARE(driver.Prompt(), kQuestion);
    // With the skill rolls spent, the table list has to be empty and disabled, so that the
    // question is the only way on.
    QVERIFY(driver.Items("List2").isEmpty() && !driver.Enabled("List2") && !driver.Enabled("Label5"));
    QVERIFY(driver.Enabled("Command6") && driver.Enabled("Command7"));
    // The same two buttons are captioned Benefits and Cash after mustering out, so their captions
    // are checked as well as their enabled state.
    QCOMPARE(driver.Caption("Command6"), u"Yes"_s);
    QCOMPARE(driver.Caption("Command7"), u"No"_s);
    // Leaves before queueing anything, so a caller that stops at the question can still check that
    // no dice are pending.
    if (answer == nullptr) return;
    queueDecision();
    driver.Click(answer);
}

// Plays a character through `terms` quiet terms, re-enlisting by Yes before 7 terms and by a
// mandatory re-enlistment from 7 on, and stops with the last term's skill rolls unspent.
void PlayTerms(Form1Driver& driver, const QString& service, const Upp& upp, int terms)
{
    NewCharacter(driver, upp);
    QVERIFY(driver.Enlist(service));  // enlists, survives
    // Each pass ends one term and enters the next, so `terms` of 1 runs no pass and leaves the
    // character in its first term.
    for (int served = 1; served < terms; ++served) {
        // The first term grants two skill rolls and a quiet later term one. The decision roll of
        // 12 serves both stages: it grants a Yes before 7 terms and forces re-enlistment from 7
        // on.
        EndTerm(driver, served, served == 1 ? 2 : 1, QuietTerm(12, served + 1));
        // Without this check a failure inside EndTerm would let the loop carry on from a broken
        // state and report misleading later errors.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(driver.Prompt(), (served < 7 ? kReenlisted : kRetirementMandatory) + kSurvived + kSelectLater);
        QCOMPARE(driver.Caption("Label21"), u"Terms:- %1"_s.arg(served + 1));
        // Age starts at 18 and grows by 4 a term, so entering the third term shows 30.
        QCOMPARE(driver.Caption("Label20"), u"Age:- %1 years"_s.arg(18 + 4 * (served + 1)));
    }
}

// Everything that leads to a rule is locked; only New Character and Quit are left.
void VerifyLockedAfterDeath(Form1Driver& driver, const QString& service)
{
    // The control's name doubles as the failure message, so a failing run says which one was left
    // enabled.
    for (const char* off : {"Command2", "Command3", "Command4", "Command6", "Command7", "Label4", "List1", "Label5",
                            "List2", "List3", "Label7", "Label12"})
        QVERIFY2(!driver.Enabled(off), off);
    QVERIFY(driver.Items("List2").isEmpty() && driver.Items("List3").isEmpty());
    // The list still shows the service the character died in, which after a draft is not the one
    // applied for.
    QCOMPARE(driver.Items("List1"), QStringList{service});
    QCOMPARE(driver.Caption("Command6"), u"Yes"_s);
    QCOMPARE(driver.Caption("Command7"), u"No"_s);
    QVERIFY(driver.Enabled("Command1") && driver.Enabled("Command5"));
    QCOMPARE(driver.Record().Dead, 1);
}

// Ties a test to the exact number of rolls. A roll made beyond the script counts as an overrun and
// one never made stays pending, so a rule that adds or drops a roll is caught even when the prompt
// comes out right.
void VerifyDiceUsedUp(Form1Driver& driver)
{
    QCOMPARE(driver.Dice().Overruns(), 0);
    QCOMPARE(driver.Dice().Pending(), 0);
}

}  // namespace

void TestForm1Career::Enlistment_data()
{
    QTest::addColumn<QString>("applied");
    QTest::addColumn<Upp>("upp");
    QTest::addColumn<int>("roll");
    // In these rows the die picks the service in the order Navy, Marines, Army, Scouts, Merchants,
    // Other, from 1 to 6.
    QTest::addColumn<int>("draftDie");  // 0: enlisted, no draft
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("skills");  // after one skill roll, Mechanical

    // The automatic skill follows the service the character ends up in, not the one applied for:
    // Cutlass for Marines, Automatic Rifle for Army, Pilot for Scouts. The other three services
    // add nothing to the Mechanical roll.
    const QString mechanical = u"BASIC SKILLS:\r\nMechanical-1\r\n"_s;
    const QString cutlass = u"BASIC SKILLS:\r\nMechanical-1\r\nWEAPONS SKILLS:\r\nCutlass-1\r\n"_s;
    const QString rifle = u"BASIC SKILLS:\r\nMechanical-1\r\nWEAPONS SKILLS:\r\nAutomatic Rifle-1\r\n"_s;
    const QString pilot = u"BASIC SKILLS:\r\nMechanical-1\r\nPilot-1\r\n"_s;

    // The Navy rows meet at a total of 8: 5 + 3, 7 + 1, 6 + 2 and a plain 8 enlist, while 4 + 3
    // and a plain 7 are refused. The single-bonus rows show that the two bonuses count separately.
    QTest::newRow("Navy with Intelligence 8 and Education 9 (+3) enlists on 5")
        << u"Navy"_s << Upp{7, 7, 7, 8, 9, 7} << 5 << 0 << u"Navy"_s << mechanical;
    QTest::newRow("Navy with +3 is refused on 4 and drafted into the Army")
        << u"Navy"_s << Upp{7, 7, 7, 8, 9, 7} << 4 << 3 << u"Army"_s << rifle;
    QTest::newRow("Navy with Intelligence 7 and Education 8 enlists on 8")
        << u"Navy"_s << Upp{7, 7, 7, 7, 8, 7} << 8 << 0 << u"Navy"_s << mechanical;
    QTest::newRow("Navy with Intelligence 7 and Education 8 is refused on 7 and drafted into the Navy")
        << u"Navy"_s << Upp{7, 7, 7, 7, 8, 7} << 7 << 1 << u"Navy"_s << mechanical;
    QTest::newRow("Navy with Intelligence 8 alone (+1) enlists on 7")
        << u"Navy"_s << Upp{7, 7, 7, 8, 8, 7} << 7 << 0 << u"Navy"_s << mechanical;
    QTest::newRow("Navy with Education 9 alone (+2) enlists on 6")
        << u"Navy"_s << Upp{7, 7, 7, 7, 9, 7} << 6 << 0 << u"Navy"_s << mechanical;
    // Marines need 9 in total: 6 + 3 reaches it, and a plain 8 in the next row falls one short.
    QTest::newRow("Marines with Intelligence 8 and Strength 8 (+3) enlist on 6")
        << u"Marines"_s << Upp{8, 7, 7, 8, 7, 7} << 6 << 0 << u"Marines"_s << cutlass;
    // Being refused and then drafted into the same service must not grant its automatic skill
    // twice, which would show as Cutlass-2.
    QTest::newRow("Marines with Intelligence 7 and Strength 7, refused on 8 and drafted into the Marines, get Cutlass once")
        << u"Marines"_s << Upp{7, 7, 7, 7, 7, 7} << 8 << 2 << u"Marines"_s << cutlass;
    // The Army needs 5 in total, so even the lowest roll of 2 is enough with +3, while a plain 4
    // is refused.
    QTest::newRow("Army with Dexterity 6 and Endurance 5 (+3) enlists on 2")
        << u"Army"_s << Upp{7, 6, 5, 7, 7, 7} << 2 << 0 << u"Army"_s << rifle;
    QTest::newRow("Army with Dexterity 5 and Endurance 4 is refused on 4 and drafted into the Scouts")
        << u"Army"_s << Upp{7, 5, 4, 7, 7, 7} << 4 << 4 << u"Scouts"_s << pilot;
    // Scouts, and the Merchants below, need 7 in total: 4 + 3 enlists and a plain 6 does not.
    QTest::newRow("Scouts with Intelligence 6 and Strength 8 (+3) enlist on 4")
        << u"Scouts"_s << Upp{8, 7, 7, 6, 7, 7} << 4 << 0 << u"Scouts"_s << pilot;
    QTest::newRow("Scouts with Intelligence 5 and Strength 7 are refused on 6 and drafted into the Merchants")
        << u"Scouts"_s << Upp{7, 7, 7, 5, 7, 7} << 6 << 5 << u"Merchants"_s << mechanical;
    QTest::newRow("Merchants with Strength 7 and Intelligence 6 (+3) enlist on 4")
        << u"Merchants"_s << Upp{7, 7, 7, 6, 7, 7} << 4 << 0 << u"Merchants"_s << mechanical;
    QTest::newRow("Merchants with Strength 6 and Intelligence 5 are refused on 6 and drafted into Other")
        << u"Merchants"_s << Upp{6, 7, 7, 5, 7, 7} << 6 << 6 << u"Other"_s << mechanical;
    QTest::newRow("Other enlists on 3 whatever its characteristics")
        << u"Other"_s << Upp{2, 2, 2, 2, 2, 2} << 3 << 0 << u"Other"_s << mechanical;
    // Twelves throughout show that no characteristic helps here: a 2 still misses the 3 that the
    // row above enlists on.
    QTest::newRow("Other is refused on 2 and may be drafted into Other")
        << u"Other"_s << Upp{12, 12, 12, 12, 12, 12} << 2 << 6 << u"Other"_s << mechanical;
}

void TestForm1Career::Enlistment()
{
    QFETCH(QString, applied);
    QFETCH(Upp, upp);
    QFETCH(int, roll);
    QFETCH(int, draftDie);
    QFETCH(QString, service);
    QFETCH(QString, skills);
    Form1Driver driver;
    NewCharacter(driver, upp);
    QVERIFY(driver.Enlist(applied, roll, 12, draftDie));  // survives in any service

    QCOMPARE(driver.Prompt(), (draftDie == 0 ? kEnlisted : kDrafted) + kSurvived + kSelectFirst);
    QCOMPARE(driver.Record().Service, service.toStdString());
    QCOMPARE(driver.Items("List1"), QStringList{service});
    QVERIFY(!driver.Enabled("List1") && !driver.Enabled("Label4"));
    QCOMPARE(driver.Caption("Text1"), QString());  // the automatic skill shows at the next rebuild

    // This click does two jobs: it adds Mechanical and makes the window rebuild the skills box,
    // which is when the automatic skill becomes visible.
    QVERIFY(driver.RollOn(kAdvancedEducation, 2));
    QCOMPARE(driver.Caption("Text1"), skills);
    VerifyDiceUsedUp(driver);
}

// The rows for a service come in pairs one characteristic point apart. The higher value survives
// on a roll one lower than the roll that kills the other, such as 3 against 4 for the Navy, so the
// bonus must be worth at least 2.
void TestForm1Career::FirstTermSurvival_data()
{
    QTest::addColumn<QString>("applied");
    QTest::addColumn<Upp>("upp");
    QTest::addColumn<int>("enlistRoll");
    QTest::addColumn<int>("draftDie");  // 0: enlisted, no draft
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("survivalRoll");
    QTest::addColumn<bool>("survives");

    QTest::newRow("Navy with Intelligence 7 survives on 3")
        << u"Navy"_s << Upp{7, 7, 7, 7, 7, 7} << 12 << 0 << u"Navy"_s << 3 << true;
    QTest::newRow("Navy with Intelligence 6 dies on 4")
        << u"Navy"_s << Upp{7, 7, 7, 6, 7, 7} << 12 << 0 << u"Navy"_s << 4 << false;
    QTest::newRow("Marines with Endurance 8 survive on 4")
        << u"Marines"_s << Upp{7, 7, 8, 7, 7, 7} << 12 << 0 << u"Marines"_s << 4 << true;
    QTest::newRow("Marines with Endurance 7 die on 5")
        << u"Marines"_s << Upp{7, 7, 7, 7, 7, 7} << 12 << 0 << u"Marines"_s << 5 << false;
    QTest::newRow("Army with Education 5 survives on 3")
        << u"Army"_s << Upp{7, 7, 7, 7, 5, 7} << 12 << 0 << u"Army"_s << 3 << true;
    QTest::newRow("Army with Education 4 dies on 4")
        << u"Army"_s << Upp{7, 7, 7, 7, 4, 7} << 12 << 0 << u"Army"_s << 4 << false;
    QTest::newRow("Scouts with Endurance 9 survive on 5")
        << u"Scouts"_s << Upp{7, 7, 9, 7, 7, 7} << 12 << 0 << u"Scouts"_s << 5 << true;
    QTest::newRow("Scouts with Endurance 8 die on 6")
        << u"Scouts"_s << Upp{7, 7, 8, 7, 7, 7} << 12 << 0 << u"Scouts"_s << 6 << false;
    QTest::newRow("Merchants with Intelligence 7 survive on 3")
        << u"Merchants"_s << Upp{7, 7, 7, 7, 7, 7} << 12 << 0 << u"Merchants"_s << 3 << true;
    QTest::newRow("Merchants with Intelligence 6 die on 4")
        << u"Merchants"_s << Upp{7, 7, 7, 6, 7, 7} << 12 << 0 << u"Merchants"_s << 4 << false;
    QTest::newRow("Other with Intelligence 9 survives on 3")
        << u"Other"_s << Upp{7, 7, 7, 9, 7, 7} << 12 << 0 << u"Other"_s << 3 << true;
    QTest::newRow("Other with Intelligence 8 dies on 4")
        << u"Other"_s << Upp{7, 7, 7, 8, 7, 7} << 12 << 0 << u"Other"_s << 4 << false;
    // Covers a death that follows a draft: the prompt has to open with the draft message, and the
    // service list has to show Navy instead of Other.
    QTest::newRow("Other refused, drafted into the Navy, dies on 4")
        << u"Other"_s << Upp{7, 7, 7, 6, 7, 7} << 2 << 1 << u"Navy"_s << 4 << false;
}

void TestForm1Career::FirstTermSurvival()
{
    QFETCH(QString, applied);
    QFETCH(Upp, upp);
    QFETCH(int, enlistRoll);
    QFETCH(int, draftDie);
    QFETCH(QString, service);
    QFETCH(int, survivalRoll);
    QFETCH(bool, survives);
    Form1Driver driver;
    NewCharacter(driver, upp);
    QVERIFY(driver.Enlist(applied, enlistRoll, survivalRoll, draftDie));

    const QString applying = draftDie == 0 ? kEnlisted : kDrafted;
    // On death the prompt has no skill selection line, because the character gets no skill rolls.
    QCOMPARE(driver.Prompt(), applying + (survives ? kSurvived + kSelectFirst : kDied));
    // The end of the term counts, dead or alive.
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 1"_s);
    QCOMPARE(driver.Caption("Label20"), u"Age:- 22 years"_s);
    QCOMPARE(driver.Caption("Label22"), u"Rank:- None"_s);
    if (survives) {
        QVERIFY(driver.Enabled("List2") && driver.Enabled("Label5"));
        QCOMPARE(driver.Items("List2").size(), 3);
        QVERIFY(driver.Enabled("Label12"));
    } else {
        VerifyLockedAfterDeath(driver, service);
    }
    VerifyDiceUsedUp(driver);
}

void TestForm1Career::FirstTermOffersTheSkillTables_data()
{
    QTest::addColumn<int>("education");
    QTest::addColumn<QStringList>("tables");
    const QStringList three{u"Personal Development"_s, u"Service Skills"_s, u"Advanced Education"_s};
    QTest::newRow("Education 7: three tables") << 7 << three;
    // The fourth table appears at Education 8 and goes last. The lists are compared in order, so
    // its position matters too.
    QTest::newRow("Education 8: four tables") << 8 << (three + QStringList{u"Advanced Education(8+)"_s});
}

void TestForm1Career::FirstTermOffersTheSkillTables()
{
    QFETCH(int, education);
    QFETCH(QStringList, tables);
    Form1Driver driver;
    // Social 12 would help a commission, and the first term has none: no commission roll is made.
    driver.NewCharacter(7, 7, 7, 7, education, 12);
    QVERIFY(driver.Enlist(u"Navy"_s));
    QCOMPARE(driver.Prompt(), kEnlisted + kSurvived + kSelectFirst);
    QCOMPARE(driver.Items("List2"), tables);
    QVERIFY(driver.Enabled("List2") && driver.Enabled("Label5"));
    QVERIFY(!driver.Enabled("Command6") && !driver.Enabled("Command7"));
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 1"_s);
    QCOMPARE(driver.Caption("Label20"), u"Age:- 22 years"_s);
    QCOMPARE(driver.Caption("Label22"), u"Rank:- None"_s);
    // Checked before any skill die is queued, so leftovers here can only come from enlistment and
    // survival.
    QCOMPARE(driver.Dice().Pending(), 0);

    // Two skill rolls, then the question.
    EndTerm(driver, 1, 2, {}, {}, nullptr);
    if (QTest::currentTestFailed()) return;
    // The one term served has earned one mustering-out roll.
    QCOMPARE(driver.Record().BenefitRolls, 1);
    VerifyDiceUsedUp(driver);
}

void TestForm1Career::RanksRiseOneRungATerm_data()
{
    // Once commissioned, a character no longer rolls for it, so {12, 12, 8} is decision, survival,
    // promotion. From the fourth term three aging rolls follow: in {12, 12, 9, 7, 12, 12} the 7
    // takes Strength from 9 to 8.
    QTest::addColumn<Career>("career");
    const QString commissioned = u"You have been commissioned.\r\nYou have been promoted.\r\n"_s;
    // At the top rank the promotion roll is still made, so those entries keep six rolls, but this
    // message is not expected.
    const QString promoted = u"You have been promoted.\r\n"_s;

    // Survival 3 with Intelligence 7 and commission and promotion 9 with Social 9 and Education 8
    // are each just enough; a promotion roll of 8 just misses.
    QTest::newRow("Navy: Ensign and Lieutenant in one term, Social from Captain and Admiral, silent at the top")
        << Career{u"Navy"_s,
                  {9, 9, 9, 7, 8, 9},
                  {
                      {{6, 3, 9, 9}, commissioned, u"Lieutenant"_s, 9, 9, 3, 3},
                      {{12, 12, 8}, u""_s, u"Lieutenant"_s, 9, 9, 1, 4},
                      {{12, 12, 9, 7, 12, 12}, promoted, u"Lt Cmdr"_s, 8, 9, 2, 6},  // Strength ages
                      {{12, 12, 12, 12, 12, 12}, promoted, u"Commander"_s, 8, 9, 2, 7},
                      {{12, 12, 12, 12, 12, 12}, promoted, u"Captain"_s, 8, 10, 2, 9},
                      {{12, 12, 12, 12, 12, 12}, promoted, u"Admiral"_s, 8, 11, 2, 10},
                      {{12, 12, 12, 12, 12, 12}, u""_s, u"Admiral"_s, 8, 11, 1, 11},  // retirement roll 12
                  },
                  u"You have been retired from service.\r\n"_s,
                  10000,
                  u"BASIC SKILLS:\r\nMechanical-15\r\n"_s};
    // Intelligence 9 gives +1 to commission and promotion, whose number is 4.
    QTest::newRow("Merchants: Pilot from 4th and 1st Officer, silent at Captain")
        << Career{u"Merchants"_s,
                  {9, 9, 9, 9, 7, 7},
                  {
                      {{4, 12, 3, 3}, commissioned, u"3rd Officer"_s, 9, 7, 3, 3},
                      {{12, 12, 12}, promoted, u"2nd Officer"_s, 9, 7, 2, 5},
                      {{12, 12, 12, 12, 12, 12}, promoted, u"1st Officer"_s, 9, 7, 2, 6},
                      {{12, 12, 12, 12, 12, 12}, promoted, u"Captain"_s, 9, 7, 2, 8},
                      {{12, 12, 12, 12, 12, 12}, u""_s, u"Captain"_s, 9, 7, 1, 9},
                  },
                  u"You have mustered-out of service.\r\n"_s,
                  6000,
                  u"BASIC SKILLS:\r\nMechanical-12\r\nPilot-2\r\n"_s};
}

// Plays a script entry by entry. Each pass first spends the previous term's skill rolls, then
// checks the window against the entry for the term just entered.
void TestForm1Career::RanksRiseOneRungATerm()
{
    QFETCH(Career, career);
    Form1Driver driver;
    NewCharacter(driver, career.Start);
    QVERIFY(driver.Enlist(career.Service));
    int served = 1;
    // Enlisting has already played the first term, which grants two skill rolls.
    int skillRolls = 2;
    for (const TermScript& term : career.Terms) {
        EndTerm(driver, served, skillRolls, term.Rolls);
        if (QTest::currentTestFailed()) return;
        // Chosen before `served` goes up, because the message depends on the terms completed when
        // the decision is made. Leaving term 7 must already give the mandatory wording.
        const QString reenlisted = served < 7 ? kReenlisted : kRetirementMandatory;
        ++served;
        const QByteArray where = "after term " + QByteArray::number(served);
        QVERIFY2(driver.Prompt() == reenlisted + kSurvived + term.Events + kSelectLater,
                 qPrintable(where + ": " + driver.Prompt()));
        QCOMPARE(driver.Caption("Label22"), u"Rank:- "_s + term.Rank);
        QCOMPARE(driver.Caption("Label13"), u"Strength:- %1"_s.arg(term.Strength));
        QCOMPARE(driver.Caption("Label18"), u"Social:- %1"_s.arg(term.Social));
        QCOMPARE(driver.Caption("Label21"), u"Terms:- %1"_s.arg(served));
        QCOMPARE(driver.Caption("Label20"), u"Age:- %1 years"_s.arg(18 + 4 * served));
        QVERIFY2(driver.Record().BenefitRolls == term.BenefitRolls, where.constData());
        // Carried to the next pass, or to the final EndTerm after the loop, since these rolls are
        // still unspent.
        skillRolls = term.SkillRolls;
    }
    // A 2 is well below the 12 that would force another term, so the character leaves. After six
    // terms the No button is clicked; after eight the retirement roll decides and the button name
    // is ignored.
    EndTerm(driver, served, skillRolls, {2}, {}, "Command7");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(driver.Prompt(), career.Ending + kMusterChoice);
    // Eight terms give 10000 and six give 6000, in step with the rows in EndOfTerm_data.
    QCOMPARE(driver.Record().RetirementPay, career.RetirementPay);
    // Counts the skill rolls of the whole career, since each one is spent on Mechanical. For the
    // Navy that is 2 + 3 + 1 + 2 + 2 + 2 + 2 + 1 = 15.
    QCOMPARE(driver.Caption("Text1"), career.Skills);
    VerifyDiceUsedUp(driver);
}

void TestForm1Career::AgingAndTheCrisis_data()
{
    // A Navy character with Strength 2 ages to 1 in term 4; term 5 takes it to 0.
    QTest::addColumn<int>("dexterity");  // at 2 it reaches 0 alongside Strength; at 9 it only ages
    QTest::addColumn<QList<int>>("term5");  // Yes, survival, [commission,] aging Strength, Dexterity, Endurance
    // One roll for each characteristic at 0, taken in order, Strength first. A roll of 8 or more
    // saves in these rows, and the first fatal one ends the sequence.
    QTest::addColumn<QList<int>>("crisis");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("strength");
    QTest::addColumn<int>("dexterityAfter");
    QTest::addColumn<bool>("dies");

    const QString alive = kReenlisted + kSurvived + kSelectLater;
    // Stands alone as the expected prompt: the re-enlistment and survival lines give way to it.
    const QString crisisDeath = u"You have died due to an aging crisis.\r\nStart New Character.\r\n"_s;
    // Yes on 12, survival on 12, commission missed on 2, then Strength and Dexterity fail on 2 and
    // Endurance passes on 12. A starting Dexterity of 9 therefore goes to 8 and then 7, and one of
    // 2 goes to 1 and then 0.
    const QList<int> survives{12, 12, 2, 2, 2, 12};
    QTest::newRow("a crisis roll of 8 sets Strength to 1")
        << 9 << survives << QList<int>{8} << alive << 1 << 7 << false;
    QTest::newRow("a crisis roll of 7 kills, and the crisis message replaces the term's")
        << 9 << survives << QList<int>{7} << crisisDeath << 0 << 7 << true;
    QTest::newRow("Strength and Dexterity at 0 each get a roll: 8 and 11 save both")
        << 2 << survives << QList<int>{8, 11} << alive << 1 << 1 << false;
    QTest::newRow("a fatal Strength roll leaves Dexterity at 0 with no roll")
        << 2 << survives << QList<int>{7} << crisisDeath << 0 << 0 << true;
    QTest::newRow("Strength saved on 8, Dexterity dies on 1")
        << 2 << survives << QList<int>{8, 1} << crisisDeath << 1 << 0 << true;
    // One roll shorter because a dead character makes no commission roll. Strength still drops to
    // 0, yet the ordinary death message stays and no crisis is rolled.
    QTest::newRow("death in the survival roll still ages, with no commission or crisis roll")
        << 9 << QList<int>{12, 2, 2, 2, 12} << QList<int>{} << kReenlisted + kDied << 0 << 7 << true;
}

void TestForm1Career::AgingAndTheCrisis()
{
    QFETCH(int, dexterity);
    QFETCH(QList<int>, term5);
    QFETCH(QList<int>, crisis);
    QFETCH(QString, prompt);
    QFETCH(int, strength);
    QFETCH(int, dexterityAfter);
    QFETCH(bool, dies);
    Form1Driver driver;
    // Stops at three terms because the fourth is the first with aging rolls, which this test
    // scripts itself. Strength 2 is low enough to reach 0 after two failed rolls.
    PlayTerms(driver, u"Navy"_s, {2, dexterity, 9, 7, 7, 7}, 3);
    if (QTest::currentTestFailed()) return;

    // Term 4: Strength and Dexterity fail their aging rolls, Endurance passes.
    EndTerm(driver, 3, 1, {12, 12, 2, 2, 2, 12});
    if (QTest::currentTestFailed()) return;
    QCOMPARE(driver.Prompt(), kReenlisted + kSurvived + kSelectLater);
    QCOMPARE(driver.Caption("Label13"), u"Strength:- 1"_s);
    // Falls by one from its starting value, since the first three terms have no aging.
    QCOMPARE(driver.Caption("Label14"), u"Dexterity:- %1"_s.arg(dexterity - 1));
    QCOMPARE(driver.Caption("Label15"), u"Endurance:- 9"_s);
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 4"_s);
    QCOMPARE(driver.Caption("Label20"), u"Age:- 34 years"_s);

    // Uses up the row's rolls: the decision that ends term 4, the events of term 5 and any crisis
    // that follows.
    EndTerm(driver, 4, 1, term5, crisis);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(driver.Prompt(), prompt);
    QCOMPARE(driver.Caption("Label13"), u"Strength:- %1"_s.arg(strength));
    QCOMPARE(driver.Caption("Label14"), u"Dexterity:- %1"_s.arg(dexterityAfter));
    QCOMPARE(driver.Caption("Label15"), u"Endurance:- 9"_s);
    QCOMPARE(driver.Caption("Label16"), u"Intelligence:- 7"_s);  // not aged before 12 terms
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 5"_s);
    QCOMPARE(driver.Caption("Label20"), u"Age:- 38 years"_s);
    // A survivor is offered three skill tables, since Education 7 is below the 8 that opens the
    // fourth.
    if (dies)
        VerifyLockedAfterDeath(driver, u"Navy"_s);
    else
        QCOMPARE(driver.Items("List2").size(), 3);
    VerifyDiceUsedUp(driver);
}

void TestForm1Career::EndOfTerm_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("terms");
    QTest::addColumn<QString>("answer");  // "" from 7 terms on: the retirement roll, no question
    QTest::addColumn<int>("roll");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("anotherTerm");
    // Compared only when the character leaves, so rows that lead to another term just carry 0.
    QTest::addColumn<int>("retirementPay");

    // Unlike the constants at the top, these have no line break; the test adds it when it builds
    // the prompt.
    const QString reenlisted = u"You have re-enlisted for another term."_s;
    const QString refused = u"You have been mustered-out of service."_s;
    const QString left = u"You have mustered-out of service."_s;
    const QString againstWish = u"You have been received a mandatory re-enlistment."_s;
    const QString retired = u"You have been retired from service."_s;
    const QString mandatory = u"You have received a mandatory re-enlistment."_s;
    const struct {
        const char* service;
        int granted;  // the lowest roll that re-enlists
    } targets[] = {{"Navy", 6}, {"Marines", 6}, {"Army", 7}, {"Scouts", 3}, {"Merchants", 4}, {"Other", 5}};
    // Makes two rows for each service, on either side of its number: the Navy re-enlists on 6 and
    // is mustered out on 5.
    for (const auto& target : targets) {
        const QString service = QString::fromLatin1(target.service);
        QTest::addRow("%s: Yes on %d re-enlists", target.service, target.granted)
            << service << 1 << u"Yes"_s << target.granted << reenlisted << true << 0;
        QTest::addRow("%s: Yes on %d musters out", target.service, target.granted - 1)
            << service << 1 << u"Yes"_s << target.granted - 1 << refused << false << 0;
    }
    // An 11 would easily grant a Yes, so this shows that No is respected right up to the roll
    // below 12.
    QTest::newRow("No on 11 musters out") << u"Navy"_s << 1 << u"No"_s << 11 << left << false << 0;
    QTest::newRow("No on 12 is a mandatory re-enlistment") << u"Navy"_s << 1 << u"No"_s << 12 << againstWish << true << 0;
    QTest::newRow("after 6 terms the question is still asked") << u"Navy"_s << 6 << u"Yes"_s << 12 << reenlisted << true << 0;
    QTest::newRow("after 6 terms No on 12 leads to a 7th term") << u"Navy"_s << 6 << u"No"_s << 12 << againstWish << true << 0;
    // Four terms earn no retirement pay and five earn 4000, whether the character leaves by choice
    // or is refused.
    QTest::newRow("No after 4 terms: no retirement pay") << u"Navy"_s << 4 << u"No"_s << 2 << left << false << 0;
    // Pay in these rows is 4000 at five terms and 2000 more for each further term: 4000 + 2 x 2000
    // = 8000 after seven, and 4000 + 8 x 2000 = 20000 after thirteen.
    QTest::newRow("Yes refused after 5 terms: 4000") << u"Navy"_s << 5 << u"Yes"_s << 2 << refused << false << 4000;
    QTest::newRow("after 7 terms a roll of 11 retires: 8000") << u"Navy"_s << 7 << u""_s << 11 << retired << false << 8000;
    QTest::newRow("after 7 terms a roll of 12 is a mandatory re-enlistment")
        << u"Navy"_s << 7 << u""_s << 12 << mandatory << true << 0;
    QTest::newRow("retired after 9 terms: 12000") << u"Other"_s << 9 << u""_s << 2 << retired << false << 12000;
    QTest::newRow("retired after 10 terms: 14000") << u"Scouts"_s << 10 << u""_s << 6 << retired << false << 14000;
    // Getting this far also passes through terms 12 and 13, where QuietTerm has to supply a fourth
    // aging roll.
    QTest::newRow("retired after 13 terms: 20000") << u"Navy"_s << 13 << u""_s << 11 << retired << false << 20000;
}

void TestForm1Career::EndOfTerm()
{
    QFETCH(QString, service);
    QFETCH(int, terms);
    QFETCH(QString, answer);
    QFETCH(int, roll);
    QFETCH(QString, message);
    QFETCH(bool, anotherTerm);
    QFETCH(int, retirementPay);
    Form1Driver driver;
    PlayTerms(driver, service, kSturdy, terms);
    if (QTest::currentTestFailed()) return;

    // A character who leaves makes only the decision roll, and anything more would stay pending.
    // One who stays also needs the rolls of the term being entered, hence terms + 1.
    const QList<int> rolls = anotherTerm ? QuietTerm(roll, terms + 1) : QList<int>{roll};
    // An empty answer falls through to the Yes button, which does no harm: those rows have at
    // least 7 terms, where EndTerm returns before clicking it.
    EndTerm(driver, terms, terms == 1 ? 2 : 1, rolls, {}, answer == u"No"_s ? "Command7" : "Command6");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(driver.Record().Roll, 0);
    if (anotherTerm) {
        QCOMPARE(driver.Prompt(), message + u"\r\n"_s + kSurvived + kSelectLater);
        QCOMPARE(driver.Record().MusteredOut, 0);
        QCOMPARE(driver.Caption("Command6"), u"Yes"_s);
        QCOMPARE(driver.Caption("Command7"), u"No"_s);
        // The buttons are back to Yes and No but stay disabled until the new term's skill rolls
        // are spent.
        QVERIFY(!driver.Enabled("Command6") && !driver.Enabled("Command7"));
        // Three tables, because kSturdy has Education 7, one short of the fourth.
        QVERIFY(driver.Enabled("List2") && driver.Items("List2").size() == 3);
        QCOMPARE(driver.Caption("Label21"), u"Terms:- %1"_s.arg(terms + 1));
    } else {
        QCOMPARE(driver.Prompt(), message + u"\r\n"_s + kMusterChoice);
        QCOMPARE(driver.Record().MusteredOut, 1);
        // The question's two buttons now choose the mustering-out table, so the captions have to
        // change along with the prompt.
        QCOMPARE(driver.Caption("Command6"), u"Benefits"_s);
        QCOMPARE(driver.Caption("Command7"), u"Cash"_s);
        QVERIFY(driver.Enabled("Command6") && driver.Enabled("Command7"));
        QVERIFY(!driver.Enabled("List2") && driver.Items("List2").isEmpty());
        // Leaving doesn't count as another term, so the number stays where PlayTerms left it.
        QCOMPARE(driver.Caption("Label21"), u"Terms:- %1"_s.arg(terms));
        QCOMPARE(driver.Record().RetirementPay, retirementPay);
    }
    VerifyDiceUsedUp(driver);
}

// Supplies main() and the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestForm1Career)
#include "TestForm1Career.moc"
