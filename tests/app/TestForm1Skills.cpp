// Skill rolls, cascades and mustering out, played through the real window by clicks, with
// every draw scripted.
#include <QtTest>

#include <utility>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// Plays characters through the real window with queued dice and checks what a user sees after the
// clicks: the prompt, the lists, the skills box, the labels and which controls are open. A test
// queues its draws through Form1Driver before the click that takes them, then compares whole texts
// and lists, so wording, order and line breaks all count. The constants and career scripts here
// are shared by the tests. Each test builds its own Form1Driver, so no character carries over from
// one case to the next. Near the end of a test, the dice are asked whether the script matched the
// rolls made.
const QStringList kThreeTables{u"Personal Development"_s, u"Service Skills"_s, u"Advanced Education"_s};
// Built from kThreeTables, so it must stay below it: constants in one source file are initialised
// in the order they are written. The fourth table comes last, as List2 shows it once Education has
// reached 8 and the tables are offered again.
const QStringList kFourTables = kThreeTables + QStringList{u"Advanced Education(8+)"_s};
// The rows List3 must hold for a blade cascade, in this order; the tests compare the whole list,
// so a moved row fails as surely as a missing one.
const QStringList kBlades{u"Dagger"_s,  u"Blade"_s, u"Foil"_s,    u"Sword"_s, u"Cutlass"_s, u"Broadsword"_s,
                          u"Bayonet"_s, u"Spear"_s, u"Halberd"_s, u"Pike"_s,  u"Cudgel"_s};
const QStringList kGuns{u"Body Pistol"_s,   u"Automatic Pistol"_s, u"Revolver"_s,
                        u"Carbine"_s,       u"Automatic Rifle"_s,  u"Shotgun"_s,
                        u"Submachinegun"_s, u"Laser Carbine"_s,    u"Laser Rifle"_s};
// These are the list's own wordings, and the skills box may print another for the same skill:
// picking "Propeller" gives "Propeller Aircraft-1", and "Large Watercraft" gives "Large
// watercraft-1" with a small w.
const QStringList kVehicles{
    u"Helicopter"_s,      u"Propeller"_s,        u"Jet"_s,        u"Grav Vehicle"_s, u"Tracked Vehicle"_s,
    u"Wheeled Vehicle"_s, u"Small Watercraft"_s, u"Hovercraft"_s, u"Submersible"_s,  u"Large Watercraft"_s};

// Ends with a line break, while the prompts expected for later terms end right after "Select
// Acquired Skills."; the comparison is exact, so the two endings can't be swapped.
const QString kFirstTermPrompt =
    u"You have successfully enlisted.\r\nYou have survived this term of service.\r\nSelect Acquired Skills.\r\n"_s;
const QString kQuestion = u"Do you want to re-enlist for another term?\r\n"_s;
// Stands alone as the prompt while a benefit's cascade list is open. What follows it depends on
// the rolls left: the table choice is appended if there are some, kEnterName if there are none.
const QString kBenefit = u"You have received a benefit.\r\n"_s;
const QString kBenefitChoice = kBenefit + u"Select which mustering out table to use."_s;
const QString kCashChoice = u"You have received cash.\r\nSelect which mustering out table to use."_s;
const QString kEnterName = u"Enter character name.\r\n"_s;

// The controls that lead to a rule, in the order OpenControls reports them.
const char* const kRuleControls[] = {"Label4",   "List1",    "Label5", "List2",    "Label7",   "List3",
                                     "Command6", "Command7", "Label6", "Command2", "Command3", "Command4"};

// Lists the enabled controls in the fixed order of kRuleControls, so a test can compare the result
// with a literal list and also catch a control that is open when it should be closed. Controls
// outside that array, such as Text3, don't appear and have to be checked on their own.
QStringList OpenControls(const Form1Driver& d)
{
    // The array's order decides the result's order, so an expected list must name its controls in
    // that same order: Label4 before List1, Label6 before Command2.
    QStringList open;
    for (const char* name : kRuleControls)
        if (d.Enabled(name)) open << QString::fromLatin1(name);
    return open;
}

// The sets of controls open at each stage: choosing a service, a skill table, a cascade item, one
// of the two buttons, and the name.
const QStringList kServiceOpen{u"Label4"_s, u"List1"_s};
const QStringList kTablesOpen{u"Label5"_s, u"List2"_s};
const QStringList kCascadeOpen{u"Label7"_s, u"List3"_s};
// The same two buttons serve the re-enlistment question and the choice between Benefits and Cash,
// so this set alone can't tell the stages apart; the tests that need to know also compare the
// prompt or the buttons' captions.
const QStringList kButtonsOpen{u"Command6"_s, u"Command7"_s};
const QStringList kNameOpen{u"Label6"_s, u"Command2"_s};

// Data rows carry a career as an int column and the tests cast it back, so the enum needs no
// registration with Qt's meta-type system.
enum class Career { Navy1Term, Navy2Terms, Army1Term, MarinesCaptain, Merchants4thOfficer, MerchantsCaptain };

// LaterTerms holds one list of two-to-twelve rolls for each term after the first, in the order the
// term makes them; an empty list means a single term. Rank is the text Label22 must show after
// "Rank:- " once those terms are served.
struct CareerPlan {
    QString Service;
    QList<QList<int>> LaterTerms;
    QString Rank;
};

// Gives the rolls that lead to a career's rank. A term's list starts with survival, goes on with
// the commission or promotion rolls the character is due, and ends with three aging rolls from the
// 4th term on. A 12 passes and a 2 misses: {12, 2} survives without a commission, {12, 12, 2} is
// commissioned but not promoted.
CareerPlan PlanOf(Career career)
{
    const QList<int> aged{12, 12, 12};  // three aging rolls that cost nothing
    switch (career) {
    case Career::Navy1Term: return {u"Navy"_s, {}, u"None"_s};
    case Career::Navy2Terms: return {u"Navy"_s, {{12, 2}}, u"None"_s};  // 2 misses the commission
    case Career::Army1Term: return {u"Army"_s, {}, u"None"_s};
    // Commissioned and promoted in the second term.
    case Career::MarinesCaptain: return {u"Marines"_s, {{12, 12, 12}}, u"Captain"_s};
    // Commissioned; 2 misses the promotion.
    case Career::Merchants4thOfficer: return {u"Merchants"_s, {{12, 12, 2}}, u"4th Officer"_s};
    // Commissioned and promoted, then promoted in each of three more terms, aging from the 4th.
    case Career::MerchantsCaptain:
        // Five terms in all, counting the first, which has no list here. The 2nd rolls survival,
        // commission and promotion; the 3rd only survival and promotion, since the commission is
        // already held; the 4th and 5th add the aging rolls, which makes five 12s each.
        return {u"Merchants"_s, {{12, 12, 12}, {12, 12}, QList<int>{12, 12} + aged, QList<int>{12, 12} + aged},
                u"Captain"_s};
    }
    // Reached only by a value that is none of the enumerators, since each of those returns inside
    // the switch. With no default case there, a compiler can still warn when a new career is added
    // without a plan.
    return {};
}

// Plays a character of sevens through the career's terms to the Benefits and Cash buttons.
bool PlayToMusterOut(Form1Driver& d, Career career)
{
    // Returns false at the first step that fails, for the caller's QVERIFY to report.
    const CareerPlan plan = PlanOf(career);
    if (!d.StartInService(plan.Service)) return false;
    for (const QList<int>& term : plan.LaterTerms)
        if (!d.NextTerm(term)) return false;
    // The rank is compared before mustering out, and && stops there on a mismatch. A career whose
    // rolls led to another rank thus fails here, instead of giving puzzling benefits later on.
    return d.Caption("Label22") == u"Rank:- "_s + plan.Rank && d.MusterOut();
}

// One draw of the whole-career script: a one-to-six die or a two-to-twelve roll.
struct Draw {
    // True for a one-to-six die, false for a two-to-twelve roll; it decides which of the two
    // queueing calls on the dice is used.
    bool OneToSix;
    int Value;
};
// These two short makers keep the kind of die readable in the step table, where a bare {true, 6}
// would not be.
Draw D6(int value) { return {true, value}; }
Draw D2to12(int value) { return {false, value}; }

// One click of the whole-career script and the state expected after it. Captions has a default so
// that a step can leave it out, and only the labels it names are compared; the other fields are
// compared at each step, so an empty Cascade or Skills means that the list or box must be empty.
struct Step {
    const char* Control;  // a button, or the list whose item is clicked
    QString Item;         // empty for a button
    QList<Draw> Draws;    // exactly what the click rolls, in order
    QString Prompt;
    QStringList Open;     // the rule controls enabled afterwards
    QStringList Cascade;  // what List3 holds afterwards
    QString Skills;
    QList<std::pair<const char*, QString>> Captions = {};
};

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data isn't run as a
// test: it fills the rows for the slot of the same name, which then runs once per row.
class TestForm1Skills : public QObject {
    Q_OBJECT
private slots:
    void SkillsBoxFollowsTheCatalogue_data();
    void SkillsBoxFollowsTheCatalogue();
    void SkillsGainedOutsideTheTablesWaitForARoll_data();
    void SkillsGainedOutsideTheTablesWaitForARoll();
    void PersonalDevelopmentRewritesTheLabels_data();
    void PersonalDevelopmentRewritesTheLabels();
    void AdvancedEducation8WaitsForTheNextOffering_data();
    void AdvancedEducation8WaitsForTheNextOffering();
    void CascadeWithRollsLeft_data();
    void CascadeWithRollsLeft();
    void CascadeOnTheLastRoll_data();
    void CascadeOnTheLastRoll();
    void BenefitsModifierShowsInTheRowReached_data();
    void BenefitsModifierShowsInTheRowReached();
    void ThreeCashRollsCloseCashOnly();
    void BenefitCascade_data();
    void BenefitCascade();
    void GamblingAddsToTheCashRoll_data();
    void GamblingAddsToTheCashRoll();
    void WholeNavyCareer();
};

// The box prints skills in a fixed order under their group headings, not in the order gained. In
// the first row Vacc Suit comes first and stands alone, then Mechanical is gained and takes the
// line above it.
void TestForm1Skills::SkillsBoxFollowsTheCatalogue_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("afterFirst");
    QTest::addColumn<QString>("afterSecond");
    // Navy "Advanced Education": 1 Vacc Suit, 2 Mechanical, 5 Gunnery.
    QTest::newRow("Vacc Suit gained first still prints after Mechanical")
        << 1 << 2 << u"BASIC SKILLS:\r\nVacc Suit-1\r\n"_s << u"BASIC SKILLS:\r\nMechanical-1\r\nVacc Suit-1\r\n"_s;
    QTest::newRow("a weapons skill gained first prints under the basic group")
        << 5 << 2 << u"WEAPONS SKILLS:\r\nGunnery-1\r\n"_s
        << u"BASIC SKILLS:\r\nMechanical-1\r\nWEAPONS SKILLS:\r\nGunnery-1\r\n"_s;
    QTest::newRow("the same skill twice counts up")
        << 5 << 5 << u"WEAPONS SKILLS:\r\nGunnery-1\r\n"_s << u"WEAPONS SKILLS:\r\nGunnery-2\r\n"_s;
}

// A first term gives two skill rolls, just enough for the two made here, and the box is read after
// each one.
void TestForm1Skills::SkillsBoxFollowsTheCatalogue()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, afterFirst);
    QFETCH(QString, afterSecond);
    Form1Driver d;
    QVERIFY(d.StartInService(u"Navy"_s));
    QVERIFY(d.RollOn(u"Advanced Education"_s, first));
    QCOMPARE(d.Caption("Text1"), afterFirst);
    QVERIFY(d.RollOn(u"Advanced Education"_s, second));
    QCOMPARE(d.Caption("Text1"), afterSecond);
    // These two checks tie the script to the rolls: Pending is 0 once the queued draws have all
    // been taken, and Overruns stays 0 as long as no roll asked for more than was queued. Without
    // them, a click that rolled too often or too seldom could still show the right text.
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// Enlistment and a commission can give a skill without a table roll, and the box isn't rebuilt
// until the next roll. So "before" lacks Pilot or Submachinegun, and "after" shows it together
// with the Mechanical that was rolled.
void TestForm1Skills::SkillsGainedOutsideTheTablesWaitForARoll_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QList<int>>("secondTerm");  // empty: stay in the first term
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");  // after one roll of Mechanical
    QTest::newRow("the Scouts' Pilot from enlistment")
        << u"Scouts"_s << QList<int>() << QString() << u"BASIC SKILLS:\r\nMechanical-1\r\nPilot-1\r\n"_s;
    // Survives, is commissioned (Submachinegun), misses the promotion with 2 + 1.
    QTest::newRow("the Army's Submachinegun from a commission")
        << u"Army"_s << QList<int>{12, 12, 2}
        << u"BASIC SKILLS:\r\nMechanical-2\r\nWEAPONS SKILLS:\r\nAutomatic Rifle-1\r\n"_s
        << u"BASIC SKILLS:\r\nMechanical-3\r\nWEAPONS SKILLS:\r\nAutomatic Rifle-1\r\nSubmachinegun-1\r\n"_s;
}

void TestForm1Skills::SkillsGainedOutsideTheTablesWaitForARoll()
{
    QFETCH(QString, service);
    QFETCH(QList<int>, secondTerm);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Form1Driver d;
    QVERIFY(d.StartInService(service));
    // The rank shows that the commission took place. Otherwise a missing Submachinegun in the box
    // could just mean that none had been gained, not that it waits for a roll.
    if (!secondTerm.isEmpty()) {
        QVERIFY(d.NextTerm(secondTerm));
        QCOMPARE(d.Caption("Label22"), u"Rank:- Lieutenant"_s);
    }
    QCOMPARE(d.Caption("Text1"), before);
    QVERIFY(d.RollOn(u"Advanced Education"_s, 2));
    QCOMPARE(d.Caption("Text1"), after);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// A roll on Personal Development writes all six attribute labels even when no value changes, while
// Service Skills leaves them alone. In the Marines row the die opens a cascade, so the labels are
// expected at 7 throughout and yet rewritten.
void TestForm1Skills::PersonalDevelopmentRewritesTheLabels_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("social");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("die");
    QTest::addColumn<QStringList>("labels");  // Label13 to Label18 afterwards; empty: left as they were
    // Builds the six expected captions in label order. Only Strength and Social vary, because the
    // rows here change nothing else from the starting 7.
    const auto labels = [](int str, int soc) {
        return QStringList{u"Strength:- %1"_s.arg(str), u"Dexterity:- 7"_s, u"Endurance:- 7"_s,
                           u"Intelligence:- 7"_s,       u"Education:- 7"_s, u"Social:- %1"_s.arg(soc)};
    };
    QTest::newRow("a Strength row rewrites all six")
        << u"Navy"_s << 7 << u"Personal Development"_s << 1 << labels(8, 7);
    QTest::newRow("a cascade row rewrites them too")
        << u"Marines"_s << 7 << u"Personal Development"_s << 6 << labels(7, 7);
    QTest::newRow("Other's 6 shows Social lowered from 2 to 1 at once")
        << u"Other"_s << 2 << u"Personal Development"_s << 6 << labels(7, 1);
    QTest::newRow("Service Skills rewrites none") << u"Navy"_s << 7 << u"Service Skills"_s << 2 << QStringList();
}

void TestForm1Skills::PersonalDevelopmentRewritesTheLabels()
{
    QFETCH(QString, service);
    QFETCH(int, social);
    QFETCH(QString, table);
    QFETCH(int, die);
    QFETCH(QStringList, labels);
    Form1Driver d;
    QVERIFY(d.StartInService(service, social));
    const char* names[] = {"Label13", "Label14", "Label15", "Label16", "Label17", "Label18"};
    // Stale captions show whether the click wrote them, even where no value changed.
    for (const char* name : names) d.Get<QLabel>(name)->setText(u"stale"_s);
    QVERIFY(d.RollOn(table, die));
    // An empty list stands for labels that were left alone, which here means six times the text
    // planted above. QFETCH gave this test its own copy, so the data row itself isn't changed.
    if (labels.isEmpty()) labels = QStringList(6, u"stale"_s);
    QStringList shown;
    for (const char* name : names) shown << d.Caption(name);
    QCOMPARE(shown, labels);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

void TestForm1Skills::AdvancedEducation8WaitsForTheNextOffering_data()
{
    QTest::addColumn<bool>("viaCascade");
    QTest::newRow("offered again after a cascade choice") << true;
    QTest::newRow("offered in the next term") << false;
}

// When Education reaches 8, the tables on screen don't change at once: the fourth appears only
// when List2 is filled again. The cascade case needs three rolls: one raises Education, one opens
// the blade list, and the third is still left after the pick, so the tables come back. With a
// first term's two rolls, the re-enlistment question would come instead.
void TestForm1Skills::AdvancedEducation8WaitsForTheNextOffering()
{
    QFETCH(bool, viaCascade);
    Form1Driver d;
    QVERIFY(d.StartInService(u"Navy"_s));
    // Commissioned and promoted: three rolls, room for a cascade after the rise.
    if (viaCascade) QVERIFY(d.NextTerm({12, 12, 12}));
    QVERIFY(d.RollOn(u"Personal Development"_s, 5));  // Navy 5: Education +1
    QCOMPARE(d.Caption("Label17"), u"Education:- 8"_s);
    // Education has just gone from 7 to 8, yet List2 still holds three tables, because the offer
    // made before the rise stands until the next one.
    QCOMPARE(d.Items("List2"), kThreeTables);
    if (viaCascade) {
        QVERIFY(d.RollOn(u"Service Skills"_s, 5));  // Navy 5: the blade list
        QVERIFY(d.Pick(u"Sword"_s));
    } else {
        QVERIFY(d.NextTerm({12, 2}));
    }
    QCOMPARE(d.Items("List2"), kFourTables);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// Rows that open each of the three cascade lists, with picks that include first and last items.
// whileOpen is empty unless enlistment had already given a skill: the roll that opens the list
// rebuilds the box, so the Scouts' Pilot and the Marines' Cutlass show before anything is picked.
// The Marines then pick Cutlass again, and 1 becomes 2.
void TestForm1Skills::CascadeWithRollsLeft_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("die");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("whileOpen");  // the skills box rebuilt by the roll that opened the list
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("skills");
    QTest::newRow("Navy Service Skills 5: the blade list, Dagger")
        << u"Navy"_s << u"Service Skills"_s << 5 << kBlades << QString() << u"Dagger"_s
        << u"WEAPONS SKILLS:\r\nDagger-1\r\n"_s;
    QTest::newRow("Navy Service Skills 6: the gun list, Laser Rifle")
        << u"Navy"_s << u"Service Skills"_s << 6 << kGuns << QString() << u"Laser Rifle"_s
        << u"WEAPONS SKILLS:\r\nLaser Rifle-1\r\n"_s;
    QTest::newRow("Merchants Service Skills 1: the vehicle list, Large Watercraft")
        << u"Merchants"_s << u"Service Skills"_s << 1 << kVehicles << QString() << u"Large Watercraft"_s
        << u"TRANSPORT SKILLS:\r\nLarge watercraft-1\r\n"_s;
    QTest::newRow("Other Service Skills 1: Propeller is Propeller Aircraft")
        << u"Other"_s << u"Service Skills"_s << 1 << kVehicles << QString() << u"Propeller"_s
        << u"TRANSPORT SKILLS:\r\nPropeller Aircraft-1\r\n"_s;
    QTest::newRow("Scouts Advanced Education 1: Jet is Jet Aircraft, under the enlistment Pilot")
        << u"Scouts"_s << u"Advanced Education"_s << 1 << kVehicles << u"BASIC SKILLS:\r\nPilot-1\r\n"_s << u"Jet"_s
        << u"BASIC SKILLS:\r\nPilot-1\r\nTRANSPORT SKILLS:\r\nJet Aircraft-1\r\n"_s;
    QTest::newRow("Marines Personal Development 6: the blade list, Cutlass on the enlistment one")
        << u"Marines"_s << u"Personal Development"_s << 6 << kBlades << u"WEAPONS SKILLS:\r\nCutlass-1\r\n"_s
        << u"Cutlass"_s
        << u"WEAPONS SKILLS:\r\nCutlass-2\r\n"_s;
}

void TestForm1Skills::CascadeWithRollsLeft()
{
    QFETCH(QString, service);
    QFETCH(QString, table);
    QFETCH(int, die);
    QFETCH(QStringList, items);
    QFETCH(QString, whileOpen);
    QFETCH(QString, pick);
    QFETCH(QString, skills);
    Form1Driver d;
    QVERIFY(d.StartInService(service));
    QVERIFY(d.RollOn(table, die));
    // The tables vanish while the cascade is open, so no further table roll can be made until an
    // item is picked.
    QCOMPARE(d.Items("List2"), QStringList());
    QCOMPARE(d.Items("List3"), items);
    QCOMPARE(d.Caption("Text1"), whileOpen);
    QCOMPARE(OpenControls(d), kCascadeOpen);
    // Opening the list leaves the prompt as it was, and so does the pick below while a roll is
    // left.
    QCOMPARE(d.Prompt(), kFirstTermPrompt);

    QVERIFY(d.Pick(pick));
    QCOMPARE(d.Caption("Text1"), skills);
    QCOMPARE(d.Items("List3"), QStringList());
    QCOMPARE(d.Items("List2"), kThreeTables);
    QCOMPARE(OpenControls(d), kTablesOpen);
    QCOMPARE(d.Prompt(), kFirstTermPrompt);
    QCOMPARE(d.Record().CascadeOpen, 0);

    // The cascade spent one roll and the choice none: one roll is left.
    QVERIFY(d.RollOn(u"Advanced Education"_s, 2));
    QCOMPARE(d.Prompt(), kQuestion);
    QCOMPARE(OpenControls(d), kButtonsOpen);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// The last skill roll opens a cascade, so whatever ends the term must wait for the pick. pickDraws
// are the rolls that belong to the pick's click, and the remaining columns give the state after
// it. Two rows end with the same buttons open, so yesCaption tells the re-enlistment question from
// mustering out.
void TestForm1Skills::CascadeOnTheLastRoll_data()
{
    QTest::addColumn<int>("terms");
    QTest::addColumn<QList<int>>("pickDraws");  // two-to-twelve rolls that belong to the pick's click
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("yesCaption");
    QTest::addColumn<QStringList>("open");
    QTest::newRow("below 7 terms the question follows the pick")
        << 1 << QList<int>() << kQuestion << QStringList() << u"Yes"_s << kButtonsOpen;
    QTest::newRow("at 7 terms the pick's click makes the retirement roll")
        << 7 << QList<int>{5}
        << u"You have been retired from service.\r\nSelect which mustering out table to use.\r\n"_s << QStringList()
        << u"Benefits"_s << kButtonsOpen;
    // 12 on the retirement roll, then the 8th term: survives, misses the commission, ages for nothing.
    QTest::newRow("at 7 terms a 12 in the pick's click serves an 8th term")
        << 7 << QList<int>{12, 12, 2, 12, 12, 12}
        << u"You have received a mandatory re-enlistment.\r\nYou have survived this term of service.\r\n"
           "Select Acquired Skills."_s
        << kThreeTables << u"Yes"_s << kTablesOpen;
}

void TestForm1Skills::CascadeOnTheLastRoll()
{
    QFETCH(int, terms);
    QFETCH(QList<int>, pickDraws);
    QFETCH(QString, prompt);
    QFETCH(QStringList, tables);
    QFETCH(QString, yesCaption);
    QFETCH(QStringList, open);
    Form1Driver d;
    QVERIFY(d.StartInService(u"Navy"_s));
    // Terms 2 and 3 take survival and a missed commission; from the 4th on, three aging rolls
    // follow. For 7 terms that means two lists of two draws and then four lists of five; for 1
    // term the loop doesn't run at all.
    for (int term = 2; term <= terms; ++term)
        QVERIFY(d.NextTerm(term < 4 ? QList<int>{12, 2} : QList<int>{12, 2, 12, 12, 12}));
    QCOMPARE(d.Caption("Label21"), u"Terms:- %1"_s.arg(terms));
    while (d.Record().SkillRolls > 1) QVERIFY(d.RollOn(u"Advanced Education"_s, 2));

    // The pick's draws are queued already: a decision taken too early would use them up.
    d.Dice().OneToSix(5);  // Navy Service Skills 5: the blade list
    for (int draw : pickDraws) d.Dice().TwoToTwelve(draw);
    const QString before = d.Prompt();
    QVERIFY(d.ClickItem("List2", u"Service Skills"_s));
    // The click on the table may take only its own die. With {5} queued for the pick, one draw
    // must still be waiting here; with six queued, all six. The cast gives QCOMPARE the same type
    // on both sides.
    QCOMPARE(d.Dice().Pending(), int(pickDraws.size()));
    QCOMPARE(d.Prompt(), before);
    QCOMPARE(d.Items("List2"), QStringList());
    QCOMPARE(d.Items("List3"), kBlades);
    QCOMPARE(OpenControls(d), kCascadeOpen);

    QVERIFY(d.Pick(u"Halberd"_s));
    // Now the pick has used up its draws, which shows that the retirement roll, and an 8th term if
    // there is one, came from this click.
    QCOMPARE(d.Dice().Pending(), 0);
    QCOMPARE(d.Prompt(), prompt);
    QCOMPARE(d.Items("List2"), tables);
    QCOMPARE(d.Items("List3"), QStringList());
    QCOMPARE(OpenControls(d), open);
    QCOMPARE(d.Caption("Command6"), yesCaption);
    // Searches for the new skill instead of comparing the whole box, because the Mechanical count
    // above it grows with the number of terms played.
    QVERIFY(d.Caption("Text1").contains(u"WEAPONS SKILLS:\r\nHalberd-1\r\n"_s));
    QCOMPARE(d.Dice().Overruns(), 0);
}

// The effect shows which row of the benefits table was reached. Only the Merchants Captain gets
// the +1 here: 3 + 1 reaches row 4 and 6 + 1 reaches row 7. The Marines Captain has the same title
// but no modifier, so a 6 must give the row 6 passage; a wrongly added 1 would show as Social +2
// instead.
void TestForm1Skills::BenefitsModifierShowsInTheRowReached_data()
{
    QTest::addColumn<int>("career");
    QTest::addColumn<int>("die");
    QTest::addColumn<QStringList>("cascade");
    QTest::addColumn<QString>("intelligence");
    QTest::addColumn<QString>("social");
    QTest::addColumn<int>("passage");
    QTest::addColumn<int>("freeTrader");
    const QString int7 = u"Intelligence:- 7"_s;
    const QString soc7 = u"Social:- 7"_s;
    QTest::newRow("a Marines Captain's 2 stays on row 2: Intelligence +2")
        << int(Career::MarinesCaptain) << 2 << QStringList() << u"Intelligence:- 9"_s << soc7 << 0 << 0;
    QTest::newRow("a Marines Captain's 6 stays on row 6: a passage, not Social +2")
        << int(Career::MarinesCaptain) << 6 << QStringList() << int7 << soc7 << 3 << 0;
    QTest::newRow("a Merchants 4th Officer's 4 stays on row 4: the gun list")
        << int(Career::Merchants4thOfficer) << 4 << kGuns << int7 << soc7 << 0 << 0;
    QTest::newRow("a Merchants Captain's 3 reaches row 4: the gun list")
        << int(Career::MerchantsCaptain) << 3 << kGuns << int7 << soc7 << 0 << 0;
    QTest::newRow("a Merchants Captain's 4 reaches row 5: the blade list")
        << int(Career::MerchantsCaptain) << 4 << kBlades << int7 << soc7 << 0 << 0;
    QTest::newRow("a Merchants Captain's 6 reaches row 7: the Free Trader")
        << int(Career::MerchantsCaptain) << 6 << QStringList() << int7 << soc7 << 0 << 1;
}

void TestForm1Skills::BenefitsModifierShowsInTheRowReached()
{
    QFETCH(int, career);
    QFETCH(int, die);
    QFETCH(QStringList, cascade);
    QFETCH(QString, intelligence);
    QFETCH(QString, social);
    QFETCH(int, passage);
    QFETCH(int, freeTrader);
    Form1Driver d;
    QVERIFY(PlayToMusterOut(d, Career(career)));
    d.Benefit(die);
    QCOMPARE(d.Items("List3"), cascade);
    QCOMPARE(d.Caption("Label16"), intelligence);
    QCOMPARE(d.Caption("Label18"), social);
    QCOMPARE(d.Record().Passage, passage);
    QCOMPARE(d.Record().FreeTrader, freeTrader);
    // A benefit that opens a cascade holds back the table choice until the pick, so the prompt
    // ends early and only the list is open; other benefits go straight back to the two buttons.
    QCOMPARE(d.Prompt(), cascade.isEmpty() ? kBenefitChoice : kBenefit);
    QCOMPARE(OpenControls(d), cascade.isEmpty() ? kButtonsOpen : kCascadeOpen);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// Cash may be taken three times at the most, however many mustering-out rolls remain. A Captain
// with 8 rolls still has 5 after the third, so it is the limit on cash and not a lack of rolls
// that closes Command7.
void TestForm1Skills::ThreeCashRollsCloseCashOnly()
{
    Form1Driver d;
    QVERIFY(PlayToMusterOut(d, Career::MerchantsCaptain));  // 8 mustering-out rolls
    for (int roll = 1; roll <= 3; ++roll) {
        d.Cash(1);
        QCOMPARE(d.Prompt(), kCashChoice);
        QCOMPARE(OpenControls(d), roll < 3 ? kButtonsOpen : QStringList{u"Command6"_s});
    }
    // Three rolls of 1 at 1000 each. The same sum is compared again after the click on the closed
    // button.
    QCOMPARE(d.Record().Cash, 3000);
    d.Click("Command7");  // disabled: nothing is rolled or written
    QCOMPARE(d.Prompt(), kCashChoice);
    QCOMPARE(d.Record().Cash, 3000);
    QCOMPARE(d.Dice().Overruns(), 0);

    d.Benefit(1);  // 1 + 1 for the Captain: row 2, Intelligence +1
    QCOMPARE(d.Prompt(), kBenefitChoice);
    QCOMPARE(d.Caption("Label16"), u"Intelligence:- 8"_s);
    // Going through a benefit must not open Cash again: four of the eight rolls are now spent, and
    // Command7 stays closed.
    QCOMPARE(OpenControls(d), QStringList{u"Command6"_s});
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// The Mechanical counts come from the skill rolls spent on the way: two in the first term, and one
// more for the Navy's second term without a commission. The pick then adds its weapon, or raises
// one already held, as with the Army's Automatic Rifle from 1 to 2.
void TestForm1Skills::BenefitCascade_data()
{
    QTest::addColumn<int>("career");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("skills");
    QTest::addColumn<bool>("lastRoll");
    // Row 4 of the benefits table: the blade list for the Navy, the gun list for the Army.
    QTest::newRow("with a roll left the choice returns after the pick")
        << int(Career::Navy2Terms) << kBlades << u"Dagger"_s
        << u"BASIC SKILLS:\r\nMechanical-3\r\nWEAPONS SKILLS:\r\nDagger-1\r\n"_s << false;
    QTest::newRow("on the last roll the name step opens only after the pick")
        << int(Career::Navy1Term) << kBlades << u"Cudgel"_s
        << u"BASIC SKILLS:\r\nMechanical-2\r\nWEAPONS SKILLS:\r\nCudgel-1\r\n"_s << true;
    QTest::newRow("a gun benefit raises the Army's Automatic Rifle again")
        << int(Career::Army1Term) << kGuns << u"Automatic Rifle"_s
        << u"BASIC SKILLS:\r\nMechanical-2\r\nWEAPONS SKILLS:\r\nAutomatic Rifle-2\r\n"_s << true;
}

void TestForm1Skills::BenefitCascade()
{
    QFETCH(int, career);
    QFETCH(QStringList, items);
    QFETCH(QString, pick);
    QFETCH(QString, skills);
    QFETCH(bool, lastRoll);
    Form1Driver d;
    QVERIFY(PlayToMusterOut(d, Career(career)));
    const QString skillsBefore = d.Caption("Text1");
    d.Benefit(4);
    QCOMPARE(d.Prompt(), kBenefit);
    QCOMPARE(d.Items("List3"), items);
    QCOMPARE(OpenControls(d), kCascadeOpen);
    // Unlike a skill roll, a benefit roll leaves the box as it was; the pick below is what brings
    // the new weapon into it.
    QCOMPARE(d.Caption("Text1"), skillsBefore);  // a benefit rebuilds nothing

    QVERIFY(d.Pick(pick));
    QCOMPARE(d.Caption("Text1"), skills);
    QCOMPARE(d.Items("List3"), QStringList());
    // Mustering out ends only when the cascade has been settled. On the last roll the pick leads
    // on to the name, with Text3 open; otherwise the two buttons return. Text3 is checked
    // separately because OpenControls doesn't report it.
    QCOMPARE(d.Prompt(), lastRoll ? kBenefit + kEnterName : kBenefitChoice);
    QCOMPARE(OpenControls(d), lastRoll ? kNameOpen : kButtonsOpen);
    QCOMPARE(d.Enabled("Text3"), lastRoll);
    QCOMPARE(d.Caption("Command6"), u"Benefits"_s);
    QCOMPARE(d.Caption("Command7"), u"Cash"_s);
    QCOMPARE(d.Record().CascadeOpen, 0);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// Gambling adds 1 to the cash roll. Both rows roll a 2 for their skill and a 6 for the cash, so
// the table chosen is the only difference between 6 + 1 = 7 for 100000 and a plain 6 for 50000.
void TestForm1Skills::GamblingAddsToTheCashRoll_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("skills");
    QTest::addColumn<int>("cash");
    QTest::newRow("with Gambling from Service Skills 2, a 6 counts 7: 100000")
        << u"Service Skills"_s << u"BASIC SKILLS:\r\nGambling-1\r\n"_s << 100000;
    QTest::newRow("without Gambling a 6 is a 6: 50000")
        << u"Advanced Education"_s << u"BASIC SKILLS:\r\nMechanical-1\r\n"_s << 50000;
}

void TestForm1Skills::GamblingAddsToTheCashRoll()
{
    QFETCH(QString, table);
    QFETCH(QString, skills);
    QFETCH(int, cash);
    Form1Driver d;
    QVERIFY(d.StartInService(u"Other"_s));
    QVERIFY(d.RollOn(table, 2));
    QCOMPARE(d.Caption("Text1"), skills);
    QVERIFY(d.MusterOut());  // one mustering-out roll
    d.Cash(6);
    QCOMPARE(d.Record().Cash, cash);
    QCOMPARE(d.Prompt(), u"You have received cash.\r\n"_s + kEnterName);
    QCOMPARE(OpenControls(d), kNameOpen);
    QCOMPARE(d.Dice().Overruns(), 0);
    QCOMPARE(d.Dice().Pending(), 0);
}

// One character from the first roll to the name step, checked after each click, so a state left
// over from an earlier stage would show up in a later one. The steps depend on those before them:
// adding, removing or moving one changes the rolls left, the skills and the prompts expected
// further down.
void TestForm1Skills::WholeNavyCareer()
{
    const QString enlisted = kFirstTermPrompt;
    const QString secondTerm = u"You have re-enlisted for another term.\r\nYou have survived this term of "
                               u"service.\r\nYou have been commissioned.\r\n"
                               "You have been promoted.\r\nSelect Acquired Skills."_s;
    const QString thirdTerm =
        u"You have re-enlisted for another term.\r\nYou have survived this term of service.\r\n"
        "Select Acquired Skills."_s;
    const QString mustered = u"You have mustered-out of service.\r\nSelect which mustering out table to use.\r\n"_s;
    const QString medical = u"BASIC SKILLS:\r\nMedical-1\r\n"_s;
    const QString withPistol = medical + u"WEAPONS SKILLS:\r\nBody Pistol-1\r\n"_s;
    // Cutlass is gained after Body Pistol but printed above it, because the box keeps its own
    // order. The same holds below, where Computer goes in above Medical although it is the last
    // skill gained.
    const QString withCutlass = medical + u"WEAPONS SKILLS:\r\nCutlass-1\r\nBody Pistol-1\r\n"_s;
    const QString withBoat = withCutlass + u"TRANSPORT SKILLS:\r\nShip's Boat-1\r\n"_s;
    const QString lastSkills =
        u"BASIC SKILLS:\r\nComputer-1\r\nMedical-1\r\nWEAPONS SKILLS:\r\nCutlass-1\r\nBody Pistol-1\r\n"
        "TRANSPORT SKILLS:\r\nShip's Boat-1\r\n"_s;
    // replace() changes the string it is called on, so it works on a copy; lastSkills is still
    // expected by the steps before this second Cutlass.
    const QString withCutlass2 = QString(lastSkills).replace(u"Cutlass-1"_s, u"Cutlass-2"_s);

    // Intelligence 8 and Education 9 give +3 to enlist and +2 to survive; Social 9 +1 to the
    // commission, Education 9 +1 to the promotion.
    const Step steps[] = {
        {"Command1", {}, {D2to12(7), D2to12(7), D2to12(7), D2to12(8), D2to12(9), D2to12(9)},
         u"Select service in which you wish to enlist."_s, kServiceOpen, {}, QString(),
         {{"Label17", u"Education:- 9"_s}}},
        {"List1", u"Navy"_s, {D2to12(5), D2to12(3)}, enlisted, kTablesOpen, {}, QString(),
         {{"Label20", u"Age:- 22 years"_s}, {"Label21", u"Terms:- 1"_s}}},
        {"List2", u"Advanced Education(8+)"_s, {D6(1)}, enlisted, kTablesOpen, {}, medical},
        {"List2", u"Service Skills"_s, {D6(6)}, enlisted, kCascadeOpen, kGuns, medical},
        {"List3", u"Body Pistol"_s, {}, kQuestion, kButtonsOpen, {}, withPistol, {{"Command6", u"Yes"_s}}},
        // Re-enlists on 6, survives, commissioned on 9 + 1, promoted on 9 + 1: three skill rolls.
        {"Command6", {}, {D2to12(6), D2to12(3), D2to12(9), D2to12(9)}, secondTerm, kTablesOpen, {}, withPistol,
         {{"Label20", u"Age:- 26 years"_s}, {"Label21", u"Terms:- 2"_s}, {"Label22", u"Rank:- Lieutenant"_s}}},
        {"List2", u"Personal Development"_s, {D6(6)}, secondTerm, kTablesOpen, {}, withPistol,
         {{"Label18", u"Social:- 10"_s}}},
        {"List2", u"Service Skills"_s, {D6(5)}, secondTerm, kCascadeOpen, kBlades, withPistol},
        {"List3", u"Cutlass"_s, {}, secondTerm, kTablesOpen, {}, withCutlass},
        {"List2", u"Service Skills"_s, {D6(1)}, kQuestion, kButtonsOpen, {}, withBoat},
        // Re-enlists on 8, survives, misses the promotion with 2 + 1: one skill roll.
        {"Command6", {}, {D2to12(8), D2to12(3), D2to12(2)}, thirdTerm, kTablesOpen, {}, withBoat,
         {{"Label21", u"Terms:- 3"_s}, {"Label22", u"Rank:- Lieutenant"_s}}},
        {"List2", u"Advanced Education(8+)"_s, {D6(4)}, kQuestion, kButtonsOpen, {}, lastSkills},
        // Three terms and the commission: four mustering-out rolls; a Lieutenant has no modifier.
        {"Command7", {}, {D2to12(7)}, mustered, kButtonsOpen, {}, lastSkills,
         {{"Command6", u"Benefits"_s}, {"Command7", u"Cash"_s}}},
        {"Command6", {}, {D6(3)}, kBenefitChoice, kButtonsOpen, {}, lastSkills, {{"Label17", u"Education:- 11"_s}}},
        {"Command7", {}, {D6(4)}, kCashChoice, kButtonsOpen, {}, lastSkills},
        {"Command6", {}, {D6(4)}, kBenefit, kCascadeOpen, kBlades, lastSkills},
        {"List3", u"Cutlass"_s, {}, kBenefitChoice, kButtonsOpen, {}, withCutlass2},
        {"Command7", {}, {D6(6)}, u"You have received cash.\r\n"_s + kEnterName, kNameOpen, {}, withCutlass2,
         {{"Command6", u"Benefits"_s}, {"Command7", u"Cash"_s}}},
    };

    Form1Driver d;
    int index = 0;
    for (const Step& step : steps) {
        // The draws are queued before the click, since the window rolls while handling it.
        for (const Draw& draw : step.Draws) {
            if (draw.OneToSix)
                d.Dice().OneToSix(draw.Value);
            else
                d.Dice().TwoToTwelve(draw.Value);
        }
        // A step without an item is a button click; the others must find their item in the list
        // named by Control, and the run stops there if they can't.
        if (step.Item.isEmpty())
            d.Click(step.Control);
        else
            QVERIFY2(d.ClickItem(step.Control, step.Item), qPrintable(step.Item));

        // Each text starts with the step, so a failure names it.
        const QString at = u"step %1 (%2 %3): "_s.arg(index).arg(QString::fromLatin1(step.Control), step.Item);
        QCOMPARE(at + d.Prompt(), at + step.Prompt);
        // The lists are joined into one text so that the step's prefix can go in front of both
        // sides.
        QCOMPARE(at + OpenControls(d).join(u','), at + step.Open.join(u','));
        // Education is 9 and more throughout, so open skill tables are always the four.
        const QStringList tables = step.Open.contains(u"List2"_s) ? kFourTables : QStringList();
        QCOMPARE(at + d.Items("List2").join(u','), at + tables.join(u','));
        QCOMPARE(at + d.Items("List3").join(u','), at + step.Cascade.join(u','));
        QCOMPARE(at + d.Caption("Text1"), at + step.Skills);
        for (const auto& [name, caption] : step.Captions) QCOMPARE(at + d.Caption(name), at + caption);
        // Checked within the loop, so a draw left unused is caught at its own step and can't feed
        // the next click's rolls.
        QCOMPARE(d.Dice().Pending(), 0);
        ++index;
    }
    // The sum of the two cash rolls, a 4 and a 6. The other two of the four mustering-out rolls
    // went to benefits, and picking the Cutlass cost none.
    QCOMPARE(d.Record().Cash, 60000);
    QVERIFY(d.Enabled("Text3"));
    QCOMPARE(d.Dice().Overruns(), 0);
}

QTEST_MAIN(TestForm1Skills)
#include "TestForm1Skills.moc"
