/*
 * Exercises the skill rules of the zenovaris namespace: the catalogue, the skill text, the cascade
 * lists, the skill tables and the steps of one skill roll. Most tests are pairs, where a slot
 * ending in _data lays out rows and Qt Test runs its partner once for each row. A test that needs
 * a character builds its own CharacterRecord, sets the few fields that matter, calls the free
 * functions and compares the fields they left behind. Dice come from a ScriptedSource, so each
 * roll has a known result. No state passes from one test to another.
 */
#include <QtTest>

#include <string>

#include "ScriptedSource.h"
#include "SkillCatalogue.h"
#include "SkillTables.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// The expected lists are spelled out by hand and not derived from the catalogue, so a mistake
// there cannot hide itself. They are compared as whole lists, which makes the order of the items
// count as well as their spelling.
const QStringList kBladeItems{"Dagger", "Blade", "Foil",    "Sword", "Cutlass", "Broadsword",
                              "Bayonet", "Spear", "Halberd", "Pike", "Cudgel"};
const QStringList kGunItems{"Body Pistol",     "Automatic Pistol", "Revolver",      "Carbine",    "Automatic Rifle",
                            "Shotgun",         "Submachinegun",    "Laser Carbine", "Laser Rifle"};
// Three items are spelled unlike their catalogue labels: Propeller and Jet lack the word Aircraft,
// and Large Watercraft has a capital W.
const QStringList kVehicleItems{"Helicopter",      "Propeller",        "Jet",        "Grav Vehicle",
                                "Tracked Vehicle", "Wheeled Vehicle",  "Small Watercraft",
                                "Hovercraft",      "Submersible",      "Large Watercraft"};

// Takes any range whose elements convert to a string_view. Callers also wrap a single view in a
// one-element std::array and take first(), which turns it into a QString that compares directly
// with a fetched column.
QStringList ToStringList(auto items)
{
    QStringList list;
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    for (std::string_view item : items) list << QString::fromUtf8(item.data(), qsizetype(item.size()));
    return list;
}

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Returns a reference, so a test can both set and read a level by name. SkillIndex counts from 1
// and SkillLevel from 0, hence the subtraction. The name must be an exact skill name: an unknown
// one has index 0, and the subscript would become -1.
int& Level(CharacterRecord& record, const char* skill) { return record.SkillLevel[SkillIndex(skill) - 1]; }

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here; a slot ending in _data only supplies rows. Several slots share their name with a free
// function under test. Inside the class the slot hides that function, so those calls must be
// written with the zenovaris:: prefix.
class TestSkills : public QObject {
    Q_OBJECT
private slots:
    void CatalogueIsInIndexOrder();
    void EveryCatalogueEntry_data();
    void EveryCatalogueEntry();
    void EveryCascadePickRaisesItsSkill_data();
    void EveryCascadePickRaisesItsSkill();
    void SkillIndexByName_data();
    void SkillIndexByName();
    void RaiseSkillSetsOnlyItsGroupFlag_data();
    void RaiseSkillSetsOnlyItsGroupFlag();
    void SkillText_data();
    void SkillText();
    void RebuildReplacesTheText();

    void CascadeListsHoldExactItems();
    void ChooseCascadeItem_data();
    void ChooseCascadeItem();
    void TakePendingCascade_data();
    void TakePendingCascade();

    void LookUp_data();
    void LookUp();
    void EveryCellIsValid();
    void ApplyEffect();
    void OfferedTables_data();
    void OfferedTables();

    void SkillRollStep_data();
    void SkillRollStep();
    void CascadeChoiceStep();
};

void TestSkills::CatalogueIsInIndexOrder()
{
    // Position i must hold Index i + 1, because lookups elsewhere in these tests reach an entry by
    // subtracting one from its index. The label must end in a hyphen since the level is printed
    // straight after it, as in Pilot-1.
    for (int i = 0; i < kSkillCount; ++i) {
        QCOMPARE(SkillCatalogue[i].Index, i + 1);
        QVERIFY(SkillCatalogue[i].Label.ends_with('-'));
    }
}

// These rows also feed EveryCascadePickRaisesItsSkill, so an edit here changes what both tests
// expect.
void TestSkills::EveryCatalogueEntry_data()
{
    // The whole catalogue, written out: a slip in any label or cascade item shows on its own row.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("group");  // SkillGroup
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("cascadeItem");  // "" when the skill is in no cascade list
    QTest::newRow("1 Administration") << 1 << int(SkillGroup::Basic) << u"Administration-"_s << u""_s;
    QTest::newRow("2 Bribery") << 2 << int(SkillGroup::Basic) << u"Bribery-"_s << u""_s;
    QTest::newRow("3 Computer") << 3 << int(SkillGroup::Basic) << u"Computer-"_s << u""_s;
    QTest::newRow("4 Electronics") << 4 << int(SkillGroup::Basic) << u"Electronics-"_s << u""_s;
    QTest::newRow("5 Engineering") << 5 << int(SkillGroup::Basic) << u"Engineering-"_s << u""_s;
    QTest::newRow("6 Forgery") << 6 << int(SkillGroup::Basic) << u"Forgery-"_s << u""_s;
    QTest::newRow("7 Forward Observer") << 7 << int(SkillGroup::Basic) << u"Forward Observer-"_s << u""_s;
    QTest::newRow("8 Gambling") << 8 << int(SkillGroup::Basic) << u"Gambling-"_s << u""_s;
    QTest::newRow("9 Jack Of All Trades") << 9 << int(SkillGroup::Basic) << u"Jack Of All Trades-"_s << u""_s;
    QTest::newRow("10 Leader") << 10 << int(SkillGroup::Basic) << u"Leader-"_s << u""_s;
    QTest::newRow("11 Mechanical") << 11 << int(SkillGroup::Basic) << u"Mechanical-"_s << u""_s;
    QTest::newRow("12 Medical") << 12 << int(SkillGroup::Basic) << u"Medical-"_s << u""_s;
    QTest::newRow("13 Navigation") << 13 << int(SkillGroup::Basic) << u"Navigation-"_s << u""_s;
    QTest::newRow("14 Pilot") << 14 << int(SkillGroup::Basic) << u"Pilot-"_s << u""_s;
    QTest::newRow("15 Steward") << 15 << int(SkillGroup::Basic) << u"Steward-"_s << u""_s;
    QTest::newRow("16 Streetwise") << 16 << int(SkillGroup::Basic) << u"Streetwise-"_s << u""_s;
    QTest::newRow("17 Tactics") << 17 << int(SkillGroup::Basic) << u"Tactics-"_s << u""_s;
    QTest::newRow("18 Vacc Suit") << 18 << int(SkillGroup::Basic) << u"Vacc Suit-"_s << u""_s;
    // The weapons group runs from 19 to 40. Brawling and Gunnery stand at its two ends without a
    // cascade item; between them lie the blades, 20 to 30, and the guns, 31 to 39, in the same
    // order as the lists at the top.
    QTest::newRow("19 Brawling") << 19 << int(SkillGroup::Weapons) << u"Brawling-"_s << u""_s;
    QTest::newRow("20 Dagger") << 20 << int(SkillGroup::Weapons) << u"Dagger-"_s << u"Dagger"_s;
    QTest::newRow("21 Blade") << 21 << int(SkillGroup::Weapons) << u"Blade-"_s << u"Blade"_s;
    QTest::newRow("22 Foil") << 22 << int(SkillGroup::Weapons) << u"Foil-"_s << u"Foil"_s;
    QTest::newRow("23 Sword") << 23 << int(SkillGroup::Weapons) << u"Sword-"_s << u"Sword"_s;
    QTest::newRow("24 Cutlass") << 24 << int(SkillGroup::Weapons) << u"Cutlass-"_s << u"Cutlass"_s;
    QTest::newRow("25 Broadsword") << 25 << int(SkillGroup::Weapons) << u"Broadsword-"_s << u"Broadsword"_s;
    QTest::newRow("26 Bayonet") << 26 << int(SkillGroup::Weapons) << u"Bayonet-"_s << u"Bayonet"_s;
    QTest::newRow("27 Spear") << 27 << int(SkillGroup::Weapons) << u"Spear-"_s << u"Spear"_s;
    QTest::newRow("28 Halberd") << 28 << int(SkillGroup::Weapons) << u"Halberd-"_s << u"Halberd"_s;
    QTest::newRow("29 Pike") << 29 << int(SkillGroup::Weapons) << u"Pike-"_s << u"Pike"_s;
    QTest::newRow("30 Cudgel") << 30 << int(SkillGroup::Weapons) << u"Cudgel-"_s << u"Cudgel"_s;
    QTest::newRow("31 Body Pistol") << 31 << int(SkillGroup::Weapons) << u"Body Pistol-"_s << u"Body Pistol"_s;
    QTest::newRow("32 Automatic Pistol") << 32 << int(SkillGroup::Weapons) << u"Automatic Pistol-"_s << u"Automatic Pistol"_s;
    QTest::newRow("33 Revolver") << 33 << int(SkillGroup::Weapons) << u"Revolver-"_s << u"Revolver"_s;
    QTest::newRow("34 Carbine") << 34 << int(SkillGroup::Weapons) << u"Carbine-"_s << u"Carbine"_s;
    QTest::newRow("35 Automatic Rifle") << 35 << int(SkillGroup::Weapons) << u"Automatic Rifle-"_s << u"Automatic Rifle"_s;
    QTest::newRow("36 Shotgun") << 36 << int(SkillGroup::Weapons) << u"Shotgun-"_s << u"Shotgun"_s;
    QTest::newRow("37 Submachinegun") << 37 << int(SkillGroup::Weapons) << u"Submachinegun-"_s << u"Submachinegun"_s;
    QTest::newRow("38 Laser Carbine") << 38 << int(SkillGroup::Weapons) << u"Laser Carbine-"_s << u"Laser Carbine"_s;
    QTest::newRow("39 Laser Rifle") << 39 << int(SkillGroup::Weapons) << u"Laser Rifle-"_s << u"Laser Rifle"_s;
    QTest::newRow("40 Gunnery") << 40 << int(SkillGroup::Weapons) << u"Gunnery-"_s << u""_s;
    // The transport group runs from 41 to 53. Its first three skills are in no cascade list; 44 to
    // 53 match the vehicle list in order.
    QTest::newRow("41 Air/Raft") << 41 << int(SkillGroup::Transport) << u"Air/Raft-"_s << u""_s;
    QTest::newRow("42 ATV") << 42 << int(SkillGroup::Transport) << u"ATV-"_s << u""_s;
    QTest::newRow("43 Ship's Boat") << 43 << int(SkillGroup::Transport) << u"Ship's Boat-"_s << u""_s;
    QTest::newRow("44 Helicopter") << 44 << int(SkillGroup::Transport) << u"Helicopter-"_s << u"Helicopter"_s;
    // Label and cascade item are separate strings: the item is what gets picked, the label is what
    // the skill text prints.
    QTest::newRow("45 Propeller Aircraft") << 45 << int(SkillGroup::Transport) << u"Propeller Aircraft-"_s << u"Propeller"_s;
    QTest::newRow("46 Jet Aircraft") << 46 << int(SkillGroup::Transport) << u"Jet Aircraft-"_s << u"Jet"_s;
    QTest::newRow("47 Grav Vehicle") << 47 << int(SkillGroup::Transport) << u"Grav Vehicle-"_s << u"Grav Vehicle"_s;
    QTest::newRow("48 Tracked Vehicle") << 48 << int(SkillGroup::Transport) << u"Tracked Vehicle-"_s << u"Tracked Vehicle"_s;
    QTest::newRow("49 Wheeled Vehicle") << 49 << int(SkillGroup::Transport) << u"Wheeled Vehicle-"_s << u"Wheeled Vehicle"_s;
    QTest::newRow("50 Small Watercraft") << 50 << int(SkillGroup::Transport) << u"Small Watercraft-"_s << u"Small Watercraft"_s;
    QTest::newRow("51 Hovercraft") << 51 << int(SkillGroup::Transport) << u"Hovercraft-"_s << u"Hovercraft"_s;
    QTest::newRow("52 Submersible") << 52 << int(SkillGroup::Transport) << u"Submersible-"_s << u"Submersible"_s;
    // Only the case of one letter separates the label from the item here, so a comparison that
    // ignored case would confuse the two spellings.
    QTest::newRow("53 Large watercraft") << 53 << int(SkillGroup::Transport) << u"Large watercraft-"_s << u"Large Watercraft"_s;
}

void TestSkills::EveryCatalogueEntry()
{
    QFETCH(int, index);
    QFETCH(int, group);
    QFETCH(QString, label);
    QFETCH(QString, cascadeItem);
    // The row holds the index counted from 1, the array is addressed from 0.
    const SkillEntry& entry = SkillCatalogue[index - 1];
    QCOMPARE(entry.Index, index);
    QCOMPARE(int(entry.Group), group);
    QCOMPARE(ToStringList(std::array{entry.Label}).first(), label);
    QCOMPARE(ToStringList(std::array{entry.CascadeItem}).first(), cascadeItem);
    // Dropping the final hyphen gives the skill name, which must lead back to the same index:
    // "Administration-" becomes "Administration" and then 1. As this runs for each row, it also
    // shows that no two entries share a name.
    QCOMPARE(SkillIndex(label.chopped(1).toStdString()), index);
}

// Qt Test pairs a test with its rows by slot name, so this slot has to exist even though it only
// forwards to the catalogue rows.
void TestSkills::EveryCascadePickRaisesItsSkill_data() { EveryCatalogueEntry_data(); }

void TestSkills::EveryCascadePickRaisesItsSkill()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, cascadeItem);
    // The skip ends this row only. The 30 rows that remain are the 11 blades, 9 guns and 10
    // vehicles.
    if (cascadeItem.isEmpty()) QSKIP("in no cascade list");
    CharacterRecord record;
    QVERIFY(zenovaris::ChooseCascadeItem(record, cascadeItem.toStdString()));
    // All levels are checked, not just the expected one, so a pick that raised a neighbouring
    // skill or a second one would fail. For Dagger, index 20, the 1 must stand in SkillLevel[19]
    // and 0 everywhere else. This also relies on a new record starting with all levels at 0.
    for (int i = 1; i <= kSkillCount; ++i) QCOMPARE(record.SkillLevel[i - 1], i == index ? 1 : 0);
    RebuildSkillText(record);
    // Picks exist only for 20 to 39 and 44 to 53, so testing against 40, the last weapons index,
    // is enough to tell the two headings apart. The heading appears at all because the pick also
    // sets the flag of its group.
    const QString heading = index <= 40 ? u"WEAPONS SKILLS:"_s : u"TRANSPORT SKILLS:"_s;
    QCOMPARE(Qs(record.SkillText), heading + u"\r\n"_s + label + u"1\r\n"_s);
}

void TestSkills::SkillIndexByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("Administration is first") << "Administration" << 1;
    QTest::newRow("Gambling") << "Gambling" << 8;
    QTest::newRow("Jack Of All Trades") << "Jack Of All Trades" << 9;
    QTest::newRow("Gunnery") << "Gunnery" << 40;
    QTest::newRow("Air/Raft") << "Air/Raft" << 41;
    QTest::newRow("Ship's Boat") << "Ship's Boat" << 43;
    QTest::newRow("Large watercraft with its lower-case w") << "Large watercraft" << 53;
    // From here on the rows are near misses. A skill name is the whole label without its hyphen,
    // matched with case, and anything else gives 0: a cascade item spelling, a short form, a label
    // with its hyphen or only the start of a label.
    QTest::newRow("the cascade item spelling is no skill name") << "Large Watercraft" << 0;
    QTest::newRow("the short form Jet is no skill name") << "Jet" << 0;
    QTest::newRow("a name with the hyphen is no name") << "Gunnery-" << 0;
    QTest::newRow("a prefix of a label is no name") << "Laser" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSkills::SkillIndexByName()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(SkillIndex(name.toStdString()), index);
}

// The rows sit on both sides of each group border, 18 and 19, then 40 and 41, plus the two ends of
// the catalogue, where a range check off by one would show.
void TestSkills::RaiseSkillSetsOnlyItsGroupFlag_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("basic");
    QTest::addColumn<int>("weapons");
    QTest::addColumn<int>("transport");
    QTest::newRow("first basic skill") << 1 << 1 << 0 << 0;
    QTest::newRow("last basic skill, Vacc Suit") << 18 << 1 << 0 << 0;
    QTest::newRow("first weapons skill, Brawling") << 19 << 0 << 1 << 0;
    QTest::newRow("last weapons skill, Gunnery") << 40 << 0 << 1 << 0;
    QTest::newRow("first transport skill, Air/Raft") << 41 << 0 << 0 << 1;
    QTest::newRow("last transport skill") << 53 << 0 << 0 << 1;
    // SkillIndex gives 0 for an unknown name, so RaiseSkill has to accept 0 and leave levels and
    // flags alone.
    QTest::newRow("index 0 raises nothing") << 0 << 0 << 0 << 0;
}

void TestSkills::RaiseSkillSetsOnlyItsGroupFlag()
{
    QFETCH(int, index);
    QFETCH(int, basic);
    QFETCH(int, weapons);
    QFETCH(int, transport);
    CharacterRecord record;
    RaiseSkill(record, index);
    // The second raise tells a counter from a flag: the level must reach 2 while the group flag
    // stays at 1.
    RaiseSkill(record, index);
    QCOMPARE(record.ShowBasic, basic);
    QCOMPARE(record.ShowWeapons, weapons);
    QCOMPARE(record.ShowTransport, transport);
    int total = 0;
    for (int level : record.SkillLevel) total += level;
    // The sum over all levels catches a raise that landed on some other skill. Together with the
    // next check it means that both raises went to the requested index.
    QCOMPARE(total, index == 0 ? 0 : 2);
    if (index > 0) QCOMPARE(record.SkillLevel[index - 1], 2);
}

// A heading depends only on its group flag, and a skill line only on a level above 0. The rows
// therefore combine them in ways RaiseSkill alone would not produce, such as a flag with no skill
// or a skill with no flag.
void TestSkills::SkillText_data()
{
    // Levels are set directly, flags separately: the text must follow each on its own.
    QTest::addColumn<QStringList>("levels");  // "Skill=level"
    QTest::addColumn<int>("basic");
    QTest::addColumn<int>("weapons");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing held and no flag gives an empty text") << QStringList{} << 0 << 0 << 0 << "";
    QTest::newRow("catalogue order, not the order of gain")
        << QStringList{"Vacc Suit=1", "Administration=1"} << 1 << 0 << 0
        << "BASIC SKILLS:\r\nAdministration-1\r\nVacc Suit-1\r\n";
    QTest::newRow("basic and transport headings around no weapons heading")
        << QStringList{"Electronics=1", "Air/Raft=1"} << 1 << 0 << 1
        << "BASIC SKILLS:\r\nElectronics-1\r\nTRANSPORT SKILLS:\r\nAir/Raft-1\r\n";
    QTest::newRow("a heading with no skill under it") << QStringList{} << 0 << 1 << 0 << "WEAPONS SKILLS:\r\n";
    // Without the weapons flag no heading is printed, but the Brawling line still takes its
    // catalogue place and so ends up below the basic skills.
    QTest::newRow("a weapons skill with no heading stands under the basic lines")
        << QStringList{"Electronics=1", "Brawling=2"} << 1 << 0 << 0 << "BASIC SKILLS:\r\nElectronics-1\r\nBrawling-2\r\n";
    QTest::newRow("a basic skill with no heading comes first")
        << QStringList{"Medical=1", "ATV=1"} << 0 << 0 << 1 << "Medical-1\r\nTRANSPORT SKILLS:\r\nATV-1\r\n";
    QTest::newRow("a level of 10 prints all its digits")
        << QStringList{"Medical=10"} << 1 << 0 << 0 << "BASIC SKILLS:\r\nMedical-10\r\n";
    // The levels are given out of order on purpose; the text must come out in catalogue order, 9,
    // 20, 40 and 53.
    QTest::newRow("all three groups in order")
        << QStringList{"Large watercraft=1", "Gunnery=3", "Jack Of All Trades=2", "Dagger=1"} << 1 << 1 << 1
        << "BASIC SKILLS:\r\nJack Of All Trades-2\r\nWEAPONS SKILLS:\r\nDagger-1\r\nGunnery-3\r\n"
           "TRANSPORT SKILLS:\r\nLarge watercraft-1\r\n";
}

void TestSkills::SkillText()
{
    QFETCH(QStringList, levels);
    QFETCH(int, basic);
    QFETCH(int, weapons);
    QFETCH(int, transport);
    QFETCH(QString, text);
    CharacterRecord record;
    for (const QString& entry : levels) {
        // "Medical=10" splits into the name and the level: the name gives index 12, so
        // SkillLevel[11] becomes 10.
        const QStringList parts = entry.split('=');
        const int index = SkillIndex(parts[0].toStdString());
        // Guards against a misspelt name in a row. Index 0 would otherwise write in front of the
        // array; here the test stops and reports the name.
        QVERIFY2(index > 0, qPrintable(parts[0]));
        record.SkillLevel[index - 1] = parts[1].toInt();
    }
    record.ShowBasic = basic;
    record.ShowWeapons = weapons;
    record.ShowTransport = transport;
    RebuildSkillText(record);
    QCOMPARE(Qs(record.SkillText), text);
}

void TestSkills::RebuildReplacesTheText()
{
    CharacterRecord record;
    // Old text that must be gone after the first rebuild. The second rebuild then shows that the
    // result is the same when nothing has changed, instead of the lines being added twice.
    record.SkillText = "stale\r\n";
    RaiseSkill(record, SkillIndex("Pilot"));
    RebuildSkillText(record);
    RebuildSkillText(record);
    QCOMPARE(Qs(record.SkillText), QStringLiteral("BASIC SKILLS:\r\nPilot-1\r\n"));
}

void TestSkills::CascadeListsHoldExactItems()
{
    QCOMPARE(ToStringList(CascadeItems(CascadeList::Blade)), kBladeItems);
    QCOMPARE(ToStringList(CascadeItems(CascadeList::Gun)), kGunItems);
    QCOMPARE(ToStringList(CascadeItems(CascadeList::Vehicle)), kVehicleItems);
}

// The rows marked true use the item spelling and expect the label spelling in the text. The rows
// marked false use names that are no item, and these must raise nothing and leave the text empty.
void TestSkills::ChooseCascadeItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("text");
    QTest::newRow("Propeller raises Propeller Aircraft")
        << "Propeller" << 1 << true << "TRANSPORT SKILLS:\r\nPropeller Aircraft-1\r\n";
    QTest::newRow("Jet raises Jet Aircraft") << "Jet" << 1 << true << "TRANSPORT SKILLS:\r\nJet Aircraft-1\r\n";
    QTest::newRow("Large Watercraft raises the skill printed Large watercraft")
        << "Large Watercraft" << 1 << true << "TRANSPORT SKILLS:\r\nLarge watercraft-1\r\n";
    QTest::newRow("Helicopter, first vehicle") << "Helicopter" << 1 << true << "TRANSPORT SKILLS:\r\nHelicopter-1\r\n";
    // Picking the same item again raises the level of the one skill and adds no second line.
    QTest::newRow("Dagger twice gives Dagger-2") << "Dagger" << 2 << true << "WEAPONS SKILLS:\r\nDagger-2\r\n";
    QTest::newRow("Cudgel, last blade") << "Cudgel" << 1 << true << "WEAPONS SKILLS:\r\nCudgel-1\r\n";
    QTest::newRow("Body Pistol, first gun") << "Body Pistol" << 1 << true << "WEAPONS SKILLS:\r\nBody Pistol-1\r\n";
    QTest::newRow("Laser Rifle, last gun") << "Laser Rifle" << 1 << true << "WEAPONS SKILLS:\r\nLaser Rifle-1\r\n";
    QTest::newRow("the label spelling matches no item") << "Large watercraft" << 1 << false << "";
    QTest::newRow("the full skill name matches no item") << "Jet Aircraft" << 1 << false << "";
    QTest::newRow("Gunnery is in no list") << "Gunnery" << 1 << false << "";
    QTest::newRow("Brawling is in no list") << "Brawling" << 1 << false << "";
    // Many catalogue entries, Brawling for one, have an empty cascade item. An empty pick must not
    // match any of them.
    QTest::newRow("no item selected") << "" << 1 << false << "";
}

void TestSkills::ChooseCascadeItem()
{
    QFETCH(QString, item);
    QFETCH(int, times);
    QFETCH(bool, matched);
    QFETCH(QString, text);
    CharacterRecord record;
    // The return value is checked on each pass, so a repeated pick must report a match just as the
    // first one did.
    for (int i = 0; i < times; ++i) QCOMPARE(zenovaris::ChooseCascadeItem(record, item.toStdString()), matched);
    RebuildSkillText(record);
    QCOMPARE(Qs(record.SkillText), text);
}

// WeaponBenefit holds 1 for a pending blade choice and 2 for a gun choice, while VehicleCascade
// holds 1 for a vehicle choice; 0 means nothing is pending. Being one field, WeaponBenefit cannot
// hold blade and gun together, but a weapon and a vehicle can both wait.
void TestSkills::TakePendingCascade_data()
{
    QTest::addColumn<int>("weaponBenefit");
    QTest::addColumn<int>("vehicleCascade");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("nothing pending offers nothing") << 0 << 0 << QStringList{};
    QTest::newRow("blade pending offers the blade list only") << 1 << 0 << kBladeItems;
    QTest::newRow("gun pending offers the gun list") << 2 << 0 << kGunItems;
    QTest::newRow("vehicle pending offers the vehicle list") << 0 << 1 << kVehicleItems;
    // Both lists are offered at once as a single list, guns followed by vehicles.
    QTest::newRow("weapon and vehicle both pending: weapon list first") << 2 << 1 << kGunItems + kVehicleItems;
}

void TestSkills::TakePendingCascade()
{
    QFETCH(int, weaponBenefit);
    QFETCH(int, vehicleCascade);
    QFETCH(QStringList, items);
    CharacterRecord record;
    record.WeaponBenefit = weaponBenefit;
    record.VehicleCascade = vehicleCascade;
    QCOMPARE(ToStringList(zenovaris::TakePendingCascade(record)), items);
    // Taking the lists uses up both markers, so the same choice is not offered twice. CascadeOpen
    // is set only when there was something to offer.
    QCOMPARE(record.WeaponBenefit, 0);
    QCOMPARE(record.VehicleCascade, 0);
    QCOMPARE(record.CascadeOpen, items.isEmpty() ? 0 : 1);
}

// The rows pick out cells where the services differ or where a value repeats. For a cascade cell
// the amount column is only a filler, because LookUp compares amounts for characteristics and
// skills alone.
void TestSkills::LookUp_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("kind");  // EffectKind
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("amount");
    const int characteristic = int(EffectKind::Characteristic);
    const int skill = int(EffectKind::Skill);
    QTest::newRow("Merchants PD 2 raises Dexterity by 2")
        << "Personal Development" << "Merchants" << 2 << true << characteristic << "Dexterity" << 2;
    QTest::newRow("Navy PD 2 raises Dexterity by 1")
        << "Personal Development" << "Navy" << 2 << true << characteristic << "Dexterity" << 1;
    QTest::newRow("Merchants PD 4 raises Strength, like their 1")
        << "Personal Development" << "Merchants" << 4 << true << characteristic << "Strength" << 1;
    // An amount may be negative: this cell takes a point away.
    QTest::newRow("Other PD 6 lowers Social") << "Personal Development" << "Other" << 6 << true << characteristic
                                              << "Social" << -1;
    QTest::newRow("Marines PD 6 is a blade cascade")
        << "Personal Development" << "Marines" << 6 << true << int(EffectKind::BladeCascade) << "" << 0;
    QTest::newRow("Scouts PD 6 is a gun cascade")
        << "Personal Development" << "Scouts" << 6 << true << int(EffectKind::GunCascade) << "" << 0;
    QTest::newRow("Navy Service Skills 1 is Ship's Boat")
        << "Service Skills" << "Navy" << 1 << true << skill << "Ship's Boat" << 1;
    QTest::newRow("Merchants Service Skills 1 is a vehicle cascade")
        << "Service Skills" << "Merchants" << 1 << true << int(EffectKind::VehicleCascade) << "" << 0;
    QTest::newRow("Scouts Service Skills 6 is Jack Of All Trades")
        << "Service Skills" << "Scouts" << 6 << true << skill << "Jack Of All Trades" << 1;
    QTest::newRow("Navy Advanced Education 5 is Gunnery")
        << "Advanced Education" << "Navy" << 5 << true << skill << "Gunnery" << 1;
    QTest::newRow("Other Advanced Education 6 is Forgery")
        << "Advanced Education" << "Other" << 6 << true << skill << "Forgery" << 1;
    QTest::newRow("Marines 8+ 2 is Tactics") << "Advanced Education(8+)" << "Marines" << 2 << true << skill << "Tactics"
                                             << 1;
    QTest::newRow("Marines 8+ 3 is Tactics again")
        << "Advanced Education(8+)" << "Marines" << 3 << true << skill << "Tactics" << 1;
    QTest::newRow("Army 8+ 2 is Tactics") << "Advanced Education(8+)" << "Army" << 2 << true << skill << "Tactics" << 1;
    QTest::newRow("Army 8+ 3 is Tactics again") << "Advanced Education(8+)" << "Army" << 3 << true << skill << "Tactics"
                                                << 1;
    QTest::newRow("Navy 8+ 3 is Engineering")
        << "Advanced Education(8+)" << "Navy" << 3 << true << skill << "Engineering" << 1;
    QTest::newRow("Scouts 8+ 6 is Jack Of All Trades")
        << "Advanced Education(8+)" << "Scouts" << 6 << true << skill << "Jack Of All Trades" << 1;
    // For rows that find nothing, the kind, target and amount are fillers; LookUp returns before
    // it reads them.
    QTest::newRow("die 7 has no row") << "Personal Development" << "Navy" << 7 << false << 0 << "" << 0;
    QTest::newRow("table names are case-sensitive") << "personal development" << "Navy" << 1 << false << 0 << "" << 0;
    QTest::newRow("no service, no row") << "Service Skills" << "" << 1 << false << 0 << "" << 0;
}

void TestSkills::LookUp()
{
    QFETCH(QString, table);
    QFETCH(QString, service);
    QFETCH(int, die);
    QFETCH(bool, found);
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(int, amount);
    const auto effect = LookUpSkillTable(table.toStdString(), service.toStdString(), die);
    QCOMPARE(effect.has_value(), found);
    // There is no effect to inspect in a row that expects none, and going on would dereference an
    // empty optional.
    if (!effect) return;
    QCOMPARE(int(effect->Kind), kind);
    // The name sits in different places: a characteristic is held in Of and turned into text by
    // NameOf, while a skill name is in Target. Cascades also go through Target, which the rows
    // expect to be empty.
    const std::string_view named = effect->Kind == EffectKind::Characteristic ? NameOf(effect->Of) : effect->Target;
    QCOMPARE(ToStringList(std::array{named}).first(), target);
    if (effect->Kind == EffectKind::Characteristic || effect->Kind == EffectKind::Skill)
        QCOMPARE(effect->Amount, amount);
}

void TestSkills::EveryCellIsValid()
{
    // A misspelt skill or characteristic name would silently do nothing at play time.
    const QStringList characteristics{"Strength", "Dexterity", "Endurance", "Intelligence", "Education", "Social"};
    // Education 8 is the lowest value in these tests that offers all four tables, so the loops
    // cover 4 tables, 6 services and 6 die results, 144 cells in all.
    for (std::string_view table : OfferedSkillTables(8)) {
        for (const char* service : {"Navy", "Marines", "Army", "Scouts", "Merchants", "Other"}) {
            for (int die = 1; die <= 6; ++die) {
                const auto effect = LookUpSkillTable(table, service, die);
                // Names the cell in the failure message, for example "Service Skills Navy 1". It
                // is built as a QByteArray because QVERIFY2 wants a null-terminated string and the
                // table name is only a view.
                const QByteArray where = QByteArray(table.data(), qsizetype(table.size())) + ' ' + service + ' ' +
                                         QByteArray::number(die);
                // This must come first: on failure the macro returns from the test, so the lines
                // below dereference the optional only when it has a value.
                QVERIFY2(effect.has_value(), where.constData());
                if (effect->Kind == EffectKind::Skill) QVERIFY2(SkillIndex(effect->Target) > 0, where.constData());
                if (effect->Kind == EffectKind::Characteristic)
                    QVERIFY2(characteristics.contains(ToStringList(std::array{NameOf(effect->Of)}).first()),
                             where.constData());
            }
        }
    }
}

void TestSkills::ApplyEffect()
{
    CharacterRecord record;
    // The cell for Other takes 1 from Social, so 1 goes down to 0. The Merchants cell further down
    // adds 2 to Dexterity, so 7 becomes 9.
    record.Social = 1;
    zenovaris::ApplyEffect(record, *LookUpSkillTable(kPersonalDevelopment, "Other", 6));
    QCOMPARE(record.Social, 0);
    record.Dexterity = 7;
    zenovaris::ApplyEffect(record, *LookUpSkillTable(kPersonalDevelopment, "Merchants", 2));
    QCOMPARE(record.Dexterity, 9);

    // The level is written directly and sets no flag. ShowWeapons can therefore only become 1
    // through ApplyEffect, which must add to the existing 2 and not overwrite it.
    Level(record, "Gunnery") = 2;
    zenovaris::ApplyEffect(record, *LookUpSkillTable(kAdvancedEducation, "Navy", 5));
    QCOMPARE(Level(record, "Gunnery"), 3);
    QCOMPARE(record.ShowWeapons, 1);
    QCOMPARE(record.ShowBasic, 0);

    // Cascades are assigned, not added.
    record.WeaponBenefit = 2;
    zenovaris::ApplyEffect(record, {EffectKind::BladeCascade, "", 0});
    QCOMPARE(record.WeaponBenefit, 1);
    zenovaris::ApplyEffect(record, {EffectKind::GunCascade, "", 0});
    zenovaris::ApplyEffect(record, {EffectKind::GunCascade, "", 0});
    QCOMPARE(record.WeaponBenefit, 2);
    zenovaris::ApplyEffect(record, {EffectKind::VehicleCascade, "", 0});
    zenovaris::ApplyEffect(record, {EffectKind::VehicleCascade, "", 0});
    QCOMPARE(record.VehicleCascade, 1);
    // Applying a cascade effect only marks the choice as pending. CascadeOpen stays 0 until the
    // lists are taken.
    QCOMPARE(record.CascadeOpen, 0);
}

void TestSkills::OfferedTables_data()
{
    QTest::addColumn<int>("education");
    QTest::addColumn<QStringList>("tables");
    const QStringList three{"Personal Development", "Service Skills", "Advanced Education"};
    // 7 and 8 are the two sides of the border at which the fourth table joins the others, last in
    // the list.
    QTest::newRow("Education 7 gets three tables") << 7 << three;
    QTest::newRow("Education 8 adds Advanced Education(8+)") << 8 << three + QStringList{"Advanced Education(8+)"};
    QTest::newRow("Education 15 as 8") << 15 << three + QStringList{"Advanced Education(8+)"};
}

void TestSkills::OfferedTables()
{
    QFETCH(int, education);
    QFETCH(QStringList, tables);
    QCOMPARE(ToStringList(OfferedSkillTables(education)), tables);
}

void TestSkills::SkillRollStep_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("rolls");  // skill rolls before
    QTest::addColumn<int>("die");    // 0: no draw expected
    QTest::addColumn<bool>("rolled");
    QTest::addColumn<bool>("onProfile");
    QTest::addColumn<int>("rollsAfter");
    QTest::addColumn<int>("rollAfter");  // the scratch Roll afterwards
    QTest::addColumn<QStringList>("cascade");
    QTest::addColumn<QString>("text");
    // The ordinary case: with 2 rolls left, a 4 gives Gunnery, 1 roll remains and Roll is back at
    // 0 because nothing is left to decide.
    QTest::newRow("a skill spends the roll and clears the die")
        << "Navy" << "Service Skills" << 2 << 4 << true << false << 1 << 0 << QStringList{}
        << "WEAPONS SKILLS:\r\nGunnery-1\r\n";
    QTest::newRow("the last roll is spent too")
        << "Navy" << "Advanced Education" << 1 << 2 << true << false << 0 << 0 << QStringList{}
        << "BASIC SKILLS:\r\nMechanical-1\r\n";
    // The roll is already paid for, 2 down to 1, though no skill has been raised yet and the text
    // is empty. Roll keeps the 5 until the choice is made.
    QTest::newRow("a cascade spends its roll, which keeps its die while the choice waits")
        << "Navy" << "Service Skills" << 2 << 5 << true << false << 1 << 5 << kBladeItems << "";
    QTest::newRow("a vehicle cascade on the last roll")
        << "Merchants" << "Service Skills" << 1 << 1 << true << false << 0 << 1 << kVehicleItems << "";
    // The text stays empty because this cell raises no skill, yet the roll is spent.
    // OnProfileTable reports which table was used, not what came of it, as the Marines row after
    // it shows with a skill.
    QTest::newRow("Personal Development is the profile's table")
        << "Navy" << "Personal Development" << 1 << 1 << true << true << 0 << 0 << QStringList{} << "";
    QTest::newRow("so is a skill from it") << "Marines" << "Personal Development" << 1 << 5 << true << true << 0 << 0
                                           << QStringList{} << "WEAPONS SKILLS:\r\nBrawling-1\r\n";
    QTest::newRow("no roll left: nothing is rolled")
        << "Navy" << "Service Skills" << 0 << 0 << false << false << 0 << 0 << QStringList{} << "";
}

void TestSkills::SkillRollStep()
{
    QFETCH(QString, service);
    QFETCH(QString, table);
    QFETCH(int, rolls);
    QFETCH(int, die);
    QFETCH(bool, rolled);
    QFETCH(bool, onProfile);
    QFETCH(int, rollsAfter);
    QFETCH(int, rollAfter);
    QFETCH(QStringList, cascade);
    QFETCH(QString, text);
    CharacterRecord record;
    record.Service = service.toStdString();
    record.SkillRolls = rolls;
    ScriptedSource source;
    // Exactly one result is scripted when a draw is expected and none otherwise. The Pending and
    // Overruns checks at the end then confirm that the step drew as often as planned.
    if (die != 0) source.OneToSix(die);
    Dice dice(source);
    const SkillRoll roll = RollOnSkillTable(record, dice, table.toStdString());
    QCOMPARE(roll.Rolled, rolled);
    QCOMPARE(roll.OnProfileTable, onProfile);
    QCOMPARE(ToStringList(roll.CascadeItems), cascade);
    QCOMPARE(record.SkillRolls, rollsAfter);
    QCOMPARE(record.Roll, rollAfter);
    QCOMPARE(record.CascadeOpen, cascade.isEmpty() ? 0 : 1);
    // RollOnSkillTable takes the pending cascade within the same call and hands the items back in
    // its result, so both markers are clear again while CascadeOpen stays set.
    QCOMPARE(record.WeaponBenefit, kNoCascade);  // taken, not left pending
    QCOMPARE(record.VehicleCascade, kNoCascade);
    // The test does not call RebuildSkillText itself, so the text has to be brought up to date by
    // the step.
    QCOMPARE(Qs(record.SkillText), text);
    QCOMPARE(source.Pending(), 0);
    QCOMPARE(source.Overruns(), 0);
}

void TestSkills::CascadeChoiceStep()
{
    CharacterRecord record;
    record.Service = "Navy";
    record.SkillRolls = 2;
    ScriptedSource source;
    // For the Navy a 5 on Service Skills is a blade cascade, which puts Cutlass among the offered
    // items.
    source.OneToSix(5);
    Dice dice(source);
    RollOnSkillTable(record, dice, kServiceSkills);
    // One call has to do three things: raise the picked skill, rebuild the text and close the
    // cascade that the roll opened.
    QVERIFY(ChooseCascade(record, "Cutlass"));
    QCOMPARE(record.CascadeOpen, 0);
    QCOMPARE(record.SkillRolls, 1);  // the choice costs no roll
    QCOMPARE(Qs(record.SkillText), u"WEAPONS SKILLS:\r\nCutlass-1\r\n"_s);
    // Gunnery is a real skill but belongs to no cascade list, so the choice is refused and the
    // text must still show Cutlass at level 1.
    QVERIFY(!ChooseCascade(record, "Gunnery"));  // no item: nothing raised, the cascade still closes
    QCOMPARE(record.CascadeOpen, 0);
    QCOMPARE(Qs(record.SkillText), u"WEAPONS SKILLS:\r\nCutlass-1\r\n"_s);
}

// Creates no application object, which suffices here since no test needs an event loop or a
// window. The moc output is included below because a class with Q_OBJECT is defined in this source
// file and its meta-object code needs that definition in view.
QTEST_APPLESS_MAIN(TestSkills)
#include "TestSkills.moc"
