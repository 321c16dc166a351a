/*
 * Checks the character generator's main window from outside: how it looks at start-up, what clicks
 * and keys change, and what is written into its text boxes. A test body makes its own Form1Driver,
 * acts on controls found by object name, then reads back captions, list items and the character
 * record, so nothing carries over from one test or data row to the next. Dice results are queued
 * in the driver before the action that uses them. Overruns() at 0 then shows that no roll was made
 * beyond those queued, and Pending() at 0 that none was left over. The random career test uses a
 * seeded source instead of queued dice.
 */
#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once for
// each row. Renaming one of a pair without the other leaves the test with no rows to fetch from.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void StartUpState_data();
    void StartUpState();
    void WindowAndGeometry_data();
    void WindowAndGeometry();
    void FocusStartsInTheSkillsBox();
    void FacesStandInWithTheirMetrics();
    void CaptionsFitTheirBoxes_data();
    void CaptionsFitTheirBoxes();
    void DisabledControlsDoNothing();
    void EmptyListSpaceChangesNothing();
    void NewCharacterRollsAndOpensTheServices();
    void NewCharacterFromAnyState_data();
    void NewCharacterFromAnyState();
    void TypedLineBreaksReadBackAsCrlf();
    void WritingABoxGivesExactlyTheNewText_data();
    void WritingABoxGivesExactlyTheNewText();
    void EachClickWritesThePromptOnceAtMost();
    void QuitClosesTheWindow();
    void KeysChooseOnlyWithEnterOrSpace_data();
    void KeysChooseOnlyWithEnterOrSpace();
    void ControlsHaveSpokenNames_data();
    void ControlsHaveSpokenNames();
};

void TestForm1::StartUpState_data()
{
    // QFETCH finds a column by this name and type while the test runs, not when it is compiled, so
    // a change here has to be made in StartUpState as well.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    // The window before the first click. Text3 starts with one space rather than empty, and Text4
    // is hidden but enabled. Label3, Label9 and Label10 have no row here; CaptionsFitTheirBoxes
    // measures whatever text they hold.
    const struct {
        const char* name;
        QString caption;
        bool enabled;
        bool visible;
    } rows[] = {
        {"Label1", u"ZENOVARIS"_s, true, true},
        {"Label2", u"Character Generator"_s, true, true},
        {"Label4", u"Service"_s, false, true},
        {"Label5", u"Skill Table Select"_s, false, true},
        {"Label6", u"Character Name"_s, false, true},
        {"Label7", u"Cascade Skills Table"_s, false, true},
        {"Label8", u"UPP"_s, true, true},
        {"Label11", u"Instructions"_s, true, true},
        {"Label12", u"Character Skills"_s, true, true},
        {"Label13", u"Strength:-"_s, true, true},
        {"Label14", u"Dexterity:-"_s, true, true},
        {"Label15", u"Endurance:-"_s, true, true},
        {"Label16", u"Intelligence:-"_s, true, true},
        {"Label17", u"Education:-"_s, true, true},
        {"Label18", u"Social:-"_s, true, true},
        {"Label19", u"Other Info"_s, true, true},
        {"Label20", u"Age:-"_s, true, true},
        {"Label21", u"Terms:-"_s, true, true},
        {"Label22", u"Rank:-"_s, true, true},
        {"Text1", u""_s, true, true},
        {"Text2", u""_s, true, true},
        {"Text3", u" "_s, false, true},
        {"Text4", u"Text4"_s, true, false},
        {"Command1", u"New Character"_s, true, true},
        {"Command2", u"View Character"_s, false, true},
        {"Command3", u"Save Character"_s, false, true},
        {"Command4", u"Print Character"_s, false, true},
        {"Command5", u"Quit"_s, true, true},
        {"Command6", u"Yes"_s, false, true},
        {"Command7", u"No"_s, false, true},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.caption << row.enabled << row.visible;
}

void TestForm1::StartUpState()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    Form1Driver driver;
    // Kept in a variable because constData() points into the array, and the pointer is needed in
    // several statements below.
    const QByteArray id = name.toLatin1();
    QCOMPARE(driver.Caption(id.constData()), caption);
    QCOMPARE(driver.Enabled(id.constData()), enabled);
    // isVisible() is true only when the window around the control is shown too, so the rows that
    // expect true also need the driver to have shown the form.
    QCOMPARE(driver.Get(id.constData())->isVisible(), visible);
    QCOMPARE(driver.Dice().Overruns(), 0);  // nothing is rolled before New Character
}

void TestForm1::WindowAndGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // 15 twips to a pixel, rounded: 7920 x 7095 twips is 528 x 473.
    QTest::newRow("the window") << u"Form1"_s << QRect(0, 0, 528, 473);
    QTest::newRow("List1") << u"List1"_s << QRect(112, 152, 97, 82);
    QTest::newRow("Label7 is two lines high") << u"Label7"_s << QRect(424, 120, 97, 33);
    QTest::newRow("Text3") << u"Text3"_s << QRect(8, 392, 97, 19);
    // Covers x 8 to 520 and y 120 to 416, so while it is shown it lies over the places of List1,
    // Label7 and Text3. Command5 at y 424 and Label10 at y 448 are below it and stay in reach.
    QTest::newRow("Text4 covers the middle") << u"Text4"_s << QRect(8, 120, 513, 297);
    QTest::newRow("Command5") << u"Command5"_s << QRect(424, 424, 97, 17);
    QTest::newRow("Label10") << u"Label10"_s << QRect(304, 448, 217, 17);
}

void TestForm1::WindowAndGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Form1Driver driver;
    QWidget& form = driver.Form();
    // Only the size is compared for the window: the 0, 0 in its row is a filler, since a top-level
    // window's position is up to the window system. A child's geometry is relative to its parent,
    // so for the other rows the position counts as well.
    if (name == u"Form1"_s) {
        QCOMPARE(form.size(), geometry.size());
        QCOMPARE(form.minimumSize(), form.maximumSize());  // fixed: the user cannot resize it
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.objectName(), u"Form1"_s);
        return;
    }
    QCOMPARE(driver.Get(name.toLatin1().constData())->geometry(), geometry);
}

void TestForm1::FocusStartsInTheSkillsBox()
{
    Form1Driver driver;
    // No widget has the application's focus until the window is active, and activation may arrive
    // later through the event loop. That is why the next check retries instead of looking once.
    driver.Form().activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), driver.Get("Text1"));
    // Tab walks the listed order among the controls that can take the focus now.
    const char* order[] = {"Command1", "Command5", "Text2", "Text1"};
    // Each Tab goes to the widget that has the focus at that moment. The fourth one comes back to
    // Text1, which shows the cycle is closed. Text1 and Text2 are multi-line editors, which by
    // default take Tab as a typed character, so the walk also proves that they pass it on.
    for (const char* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

void TestForm1::FacesStandInWithTheirMetrics()
{
    Form1Driver driver;
    // QFontInfo tells which font was really found on the machine, while QFont repeats what was
    // asked for. The family is therefore read through QFontInfo, and the test needs the Liberation
    // fonts installed; the point size is checked as requested.
    const QFontInfo title(driver.Get("Label1")->font());
    QCOMPARE(title.family(), u"Liberation Serif"_s);
    QVERIFY(title.italic());
    QCOMPARE(driver.Get("Label1")->font().pointSizeF(), 28.5);
    const QFontInfo plain(driver.Get("Label13")->font());
    QCOMPARE(plain.family(), u"Liberation Sans"_s);
    QCOMPARE(driver.Get("Label13")->font().pointSizeF(), 8.25);
    QVERIFY(driver.Get("Label6")->font().bold());
}

void TestForm1::CaptionsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Intelligence:- -10") << u"Label16"_s << u"Intelligence:- -10"_s;
    QTest::newRow("Age:- 70 years") << u"Label20"_s << u"Age:- 70 years"_s;
    QTest::newRow("Rank:- Force Cmdr") << u"Label22"_s << u"Rank:- Force Cmdr"_s;
    QTest::newRow("Rank:- 2nd Officer") << u"Label22"_s << u"Rank:- 2nd Officer"_s;
    QTest::newRow("Character Name, bold") << u"Label6"_s << u"Character Name"_s;
    QTest::newRow("Skill Table Select") << u"Label5"_s << u"Skill Table Select"_s;
    QTest::newRow("Character Skills") << u"Label12"_s << u"Character Skills"_s;
    QTest::newRow("Character Generator") << u"Label2"_s << u"Character Generator"_s;
    QTest::newRow("ZENOVARIS") << u"Label1"_s << u"ZENOVARIS"_s;
    // An empty caption tells the test to measure the text the label already has.
    QTest::newRow("the subtitle") << u"Label3"_s << QString();
    QTest::newRow("the credit line") << u"Label9"_s << QString();
    QTest::newRow("the contact line") << u"Label10"_s << QString();
    QTest::newRow("Cascade Skills Table wraps onto two lines") << u"Label7"_s << u"Cascade Skills Table"_s;
}

void TestForm1::CaptionsFitTheirBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Form1Driver driver;
    auto* label = driver.Get<QLabel>(name.toLatin1().constData());
    if (caption.isEmpty()) caption = label->text();
    const QFontMetrics metrics(label->font());
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    // The rectangle has the label's width, so wrapped text breaks where the label would break it,
    // and 1000 is merely a height that does not get in the way. Text that cannot be broken comes
    // back wider than the rectangle, which is what the width check below looks for.
    QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 1000), flags, caption);
    // A single line need only hold its ink: the large faces' line spacing overhangs their boxes.
    if (!label->wordWrap()) needed.setHeight(metrics.tightBoundingRect(caption).height());
    QVERIFY2(needed.width() <= label->width(),
             qPrintable(u"%1 needs %2 px of %3"_s.arg(caption).arg(needed.width()).arg(label->width())));
    QVERIFY2(needed.height() <= label->height(),
             qPrintable(u"%1 needs %2 px high of %3"_s.arg(caption).arg(needed.height()).arg(label->height())));
    if (label->wordWrap()) QVERIFY(needed.height() > metrics.height());  // really two lines
}

void TestForm1::DisabledControlsDoNothing()
{
    Form1Driver driver;
    // These clicks come first, on a fresh window, so that the checks further down can compare
    // everything with the start-up state.
    for (const char* button : {"Command2", "Command3", "Command4", "Command6", "Command7"}) driver.Click(button);
    // Each disabled list is given an item its handler would act on, so a list left enabled would
    // enlist or raise a skill.
    const std::pair<const char*, QString> items[] = {{"List1", u"Navy"_s}, {"List3", u"Dagger"_s}};
    for (const auto& [name, text] : items) {
        auto* list = driver.Get<QListWidget>(name);
        QVERIFY(!list->isEnabled());
        list->addItem(text);
        QVERIFY(driver.ClickItem(name, text));
        QCOMPARE(list->count(), 1);
    }
    // The item count above cannot tell the whole story for List1, because choosing a service also
    // leaves that list with one item. The empty record and prompt and the zero overruns show that
    // no handler ran.
    QCOMPARE(driver.Caption("Text1"), QString());
    QCOMPARE(driver.Record().Service, std::string());
    QCOMPARE(driver.Prompt(), QString());
    QVERIFY(!driver.Get("Text4")->isVisible());
    QCOMPARE(driver.Caption("Label13"), u"Strength:-"_s);
    QCOMPARE(driver.Dice().Overruns(), 0);

    // The skill tables are off while a cascade waits, with a skill roll still left to spend.
    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    QVERIFY(driver.Enlist(u"Navy"_s));
    QVERIFY(driver.RollOn(u"Service Skills"_s, 5));  // Navy Service Skills 5: the blade list
    QCOMPARE(driver.Record().SkillRolls, 1);
    auto* tables = driver.Get<QListWidget>("List2");
    QVERIFY(!tables->isEnabled());
    // A click that got through would spend the last skill roll, taking SkillRolls from 1 to 0, and
    // would draw a die with none queued. The two checks after the click look for exactly these.
    tables->addItem(u"Personal Development"_s);
    QVERIFY(driver.ClickItem("List2", u"Personal Development"_s));
    QCOMPARE(driver.Record().SkillRolls, 1);
    QCOMPARE(driver.Dice().Overruns(), 0);
}

void TestForm1::EmptyListSpaceChangesNothing()
{
    Form1Driver driver;
    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    auto* list = driver.Get<QListWidget>("List1");
    // Row 2 is Army, counting from 0. With an item selected, a handler that acted on the selection
    // instead of the clicked place would enlist the character, and the test would see it.
    list->setCurrentRow(2);
    // Item 5 is the last of the six, and the point is 2 pixels under its bottom edge.
    // visualItemRect() gives viewport coordinates, so the click has to be sent to the viewport,
    // not to the list.
    const QPoint below(10, list->visualItemRect(list->item(5)).bottom() + 2);
    QVERIFY(below.y() < list->viewport()->height());  // the six services leave room below them
    QVERIFY(!list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->count(), 6);  // no service was chosen
    QCOMPARE(driver.Record().Service, std::string());
}

void TestForm1::NewCharacterRollsAndOpensTheServices()
{
    Form1Driver driver;
    // The rolls go to Strength, Dexterity, Endurance, Intelligence, Education and Social in that
    // order. All six differ, so two swapped captions would be noticed, and 2 and 12 are the ends
    // of the range.
    driver.NewCharacter(2, 12, 7, 8, 9, 10);
    QCOMPARE(driver.Dice().Reseeds(), 1);
    QCOMPARE(driver.Caption("Label13"), u"Strength:- 2"_s);
    QCOMPARE(driver.Caption("Label14"), u"Dexterity:- 12"_s);
    QCOMPARE(driver.Caption("Label15"), u"Endurance:- 7"_s);
    QCOMPARE(driver.Caption("Label16"), u"Intelligence:- 8"_s);
    QCOMPARE(driver.Caption("Label17"), u"Education:- 9"_s);
    QCOMPARE(driver.Caption("Label18"), u"Social:- 10"_s);
    QCOMPARE(driver.Caption("Label20"), u"Age:- 18 years"_s);
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 0"_s);
    QCOMPARE(driver.Caption("Label22"), u"Rank:- None"_s);
    QCOMPARE(driver.Prompt(), u"Select service in which you wish to enlist."_s);
    QCOMPARE(driver.Items("List1"), QStringList({u"Navy"_s, u"Marines"_s, u"Army"_s, u"Scouts"_s, u"Merchants"_s, u"Other"_s}));
    QVERIFY(driver.Enabled("List1") && driver.Enabled("Label4"));
    // Left as they were: the name box stays disabled until a name is first asked for.
    QVERIFY(!driver.Enabled("Text3"));
    // New Character has removed the single space that the box held at start-up.
    QCOMPARE(driver.Caption("Text3"), QString());
    QVERIFY(driver.Enabled("Label12"));
    QCOMPARE(driver.Record().CashRolls, 3);
    QCOMPARE(driver.Dice().Overruns(), 0);

    driver.NewCharacter(3, 3, 3, 3, 3, 3);
    QCOMPARE(driver.Dice().Reseeds(), 2);  // every New Character reseeds
    QCOMPARE(driver.Caption("Label13"), u"Strength:- 3"_s);
}

namespace {

// The situations in which New Character is tried. The values travel through the data table as int
// and are cast back in the test.
enum class Before { Start, MusteringOut, Death, SheetShown };

// Plays a Navy character into the given state.
void PlayInto(Form1Driver& driver, Before state)
{
    if (state == Before::Start) return;
    if (state == Before::Death) {
        driver.NewCharacter(7, 7, 7, 7, 7, 7);
        QVERIFY(driver.Enlist(u"Navy"_s, 12, 2));  // enlists, dies: 2 + 2 misses 5
        QVERIFY(driver.Prompt().endsWith(u"Start New Character.\r\n"_s));
        return;
    }
    if (state == Before::MusteringOut) {
        driver.PlayToMusteringOut();
        return;
    }
    driver.PlayToName();
    // A failed QVERIFY or QCOMPARE returns only from the function it stands in. After a helper
    // that may fail, the caller has to ask for itself and stop, or it would go on from a state
    // that was never reached. NewCharacterFromAnyState does the same after PlayInto.
    if (QTest::currentTestFailed()) return;
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    QVERIFY(driver.Get("Text4")->isVisible());
}

}  // namespace

void TestForm1::NewCharacterFromAnyState_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("at program start") << int(Before::Start);
    QTest::newRow("while mustering out") << int(Before::MusteringOut);
    QTest::newRow("after a death") << int(Before::Death);
    QTest::newRow("with the sheet shown") << int(Before::SheetShown);
}

void TestForm1::NewCharacterFromAnyState()
{
    QFETCH(int, state);
    Form1Driver driver;
    PlayInto(driver, Before(state));
    if (QTest::currentTestFailed()) return;
    // Taken before the click, to show that New Character hides the sheet box without clearing it.
    // From program start this is the placeholder "Text4"; from SheetShown it is the finished
    // sheet.
    const QString oldSheet = driver.Caption("Text4");

    driver.NewCharacter(4, 5, 6, 7, 8, 9);
    // The same two buttons serve the choice of a mustering-out table, so New Character has to put
    // their question captions back.
    QCOMPARE(driver.Caption("Command6"), u"Yes"_s);
    QCOMPARE(driver.Caption("Command7"), u"No"_s);
    for (const char* off : {"Command2", "Command3", "Command4", "Command6", "Command7", "Label5", "List2", "List3", "Label6", "Label7"})
        QVERIFY2(!driver.Enabled(off), off);
    QVERIFY(driver.Items("List2").isEmpty() && driver.Items("List3").isEmpty());
    QCOMPARE(driver.Items("List1").size(), 6);
    QVERIFY(driver.Enabled("List1"));
    QCOMPARE(driver.Prompt(), u"Select service in which you wish to enlist."_s);
    QCOMPARE(driver.Caption("Text1"), QString());
    QCOMPARE(driver.Caption("Text3"), QString());
    QVERIFY(!driver.Get("Text4")->isVisible());
    QCOMPARE(driver.Caption("Text4"), oldSheet);  // left in the hidden box
    QCOMPARE(driver.Caption("Label13"), u"Strength:- 4"_s);
    QCOMPARE(driver.Caption("Label21"), u"Terms:- 0"_s);
    QCOMPARE(driver.Record().Dead, 0);
    QCOMPARE(driver.Record().MusteredOut, 0);
    // A death greys "Character Skills" for good; a finished character leaves the name box open.
    QCOMPARE(driver.Enabled("Label12"), Before(state) != Before::Death);
    QCOMPARE(driver.Enabled("Text3"), Before(state) == Before::SheetShown);
    QVERIFY(driver.Enabled("Command1") && driver.Enabled("Command5"));
    QCOMPARE(driver.Dice().Overruns(), 0);
}

void TestForm1::TypedLineBreaksReadBackAsCrlf()
{
    Form1Driver driver;
    auto* box = driver.Get<QPlainTextEdit>("Text1");
    QTest::keyClicks(box, u"a"_s);
    QTest::keyClick(box, Qt::Key_Return);
    // Shift+Return stores U+2028 where plain Return starts a new paragraph, and both must read
    // back as CRLF. QPlainTextEdit's own toPlainText() would also turn the no-break space typed
    // next into an ordinary one, which the comparison below rules out.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);  // a line separator, not a paragraph
    QTest::keyClicks(box, u"b\u00a0c"_s);
    QCOMPARE(BoxText(box), u"a\r\n\r\nb\u00a0c"_s);  // the no-break space is kept as typed
    SetBoxText(box, u"x\r\ny\r\n"_s);
    QCOMPARE(BoxText(box), u"x\r\ny\r\n"_s);
}

void TestForm1::WritingABoxGivesExactlyTheNewText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("an empty box filled") << QString() << u"a\r\nb\r\n"_s;
    QTest::newRow("a box emptied") << u"a\r\nb\r\n"_s << QString();
    QTest::newRow("a line appended") << u"a\r\n"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("a line inserted between kept ones") << u"a\r\nc\r\n"_s << u"a\r\nb\r\nc\r\n"_s;
    QTest::newRow("a level raised") << u"Pilot-1\r\nVacc Suit-1\r\n"_s << u"Pilot-2\r\nVacc Suit-1\r\n"_s;
    // Both texts start with "ab" and end with "cd", so the break is the whole difference and the
    // two lines have to join.
    QTest::newRow("a break removed") << u"ab\r\ncd"_s << u"abcd"_s;
    QTest::newRow("the same text again") << u"same\r\n"_s << u"same\r\n"_s;
    // In UTF-16 these are D83D DE00 and D83D DE01. A write that replaced only the differing units
    // would keep D83D and cut the pair in two, so the change has to begin before the whole
    // character.
    QTest::newRow("one of two characters with the same first half") << u"x\U0001F600y"_s << u"x\U0001F601y"_s;
}

void TestForm1::WritingABoxGivesExactlyTheNewText()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Form1Driver driver;
    auto* box = driver.Get<QPlainTextEdit>("Text2");
    SetBoxText(box, before);
    QTest::keyClicks(box, u"typed"_s);  // the user's edit, then the program's write
    // The same text as the last write, yet the box now holds "typed" as well. A shortcut that
    // compared with the last text written, and not with what the box holds, would leave the typing
    // in place.
    SetBoxText(box, before);
    QCOMPARE(BoxText(box), before);
    SetBoxText(box, after);
    QCOMPARE(BoxText(box), after);
    QVERIFY(!box->document()->isUndoAvailable());  // the program's writes are not undone by the user
}

// A handler that writes several prompt lines writes the box once, with all of them, and not at all
// when its prompt is the one already shown; random careers reach every handler and mode.
void TestForm1::EachClickWritesThePromptOnceAtMost()
{
    // The dice and the choice of clicks are both seeded with 14, so a failure comes back on the
    // next run with the same build.
    Form1Driver driver(std::make_unique<SeededSource>(14));
    std::mt19937 pick(14);
    int writes = 0;
    connect(driver.Get<QPlainTextEdit>("Text2")->document(), &QTextDocument::contentsChange, this,
            [&writes] { ++writes; });
    int severalLines = 0;
    // One driver plays all 40 careers, so after the first one New Character is pressed in whatever
    // state the previous career ended.
    for (int career = 0; career < 40; ++career) {
        // New Character twice: the second one's prompt is the one already shown.
        std::vector<Form1Driver::Choice> first{{"Command1"}, {"Command1"}};
        std::optional<Form1Driver::Choice> choice = first.front();
        for (int click = 0; choice && click < Form1Driver::kClicksPerCareer; ++click) {
            const QString before = driver.Prompt();
            // Set to zero right before the click, so that writes from choosing the next control or
            // from earlier clicks are not counted.
            writes = 0;
            driver.Make(*choice);
            const QString after = driver.Prompt();
            QVERIFY2(writes == (after == before ? 0 : 1),
                     qPrintable(u"%1 wrote the prompt %2 times, to: %3"_s.arg(choice->Control).arg(writes).arg(after)));
            // Prompt lines end in CRLF, so more than one CRLF means a prompt of at least two
            // lines.
            if (after.count(u"\r\n"_s) > 1) ++severalLines;
            // After click 0 this takes first[1], the second New Character; from click 1 on the
            // choice is random. An empty choice ends the career early, otherwise kClicksPerCareer
            // does.
            choice = click + 1 < static_cast<int>(first.size()) ? first[click + 1] : driver.ChooseAtRandom(pick);
        }
    }
    // Without a prompt of several lines the run would prove nothing about handlers that write more
    // than one, so the test fails if none came up.
    QVERIFY(severalLines > 0);
}

void TestForm1::QuitClosesTheWindow()
{
    Form1Driver driver;
    // Quit is tried while the choice of a service is still open, not on an untouched window.
    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    driver.Click("Command5");
    QVERIFY(!driver.Form().isVisible());
}

void TestForm1::KeysChooseOnlyWithEnterOrSpace_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestForm1::KeysChooseOnlyWithEnterOrSpace()
{
    QFETCH(int, key);
    Form1Driver driver;
    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    auto* list = driver.Get<QListWidget>("List1");
    list->setFocus();
    list->setCurrentRow(0);
    // The current row goes from 0 to 1 to 2 and back to 1, which is Marines. The key pressed later
    // must therefore choose the current item, not the first one or the last one passed.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(driver.Record().Service, std::string());  // moving rolls nothing
    QCOMPARE(driver.Dice().Overruns(), 0);
    // Queued only after the arrow keys, so a roll made by moving would already have shown as an
    // overrun. The two twelves are for enlisting and for surviving the first term, and Pending()
    // at 0 below shows that both were drawn.
    driver.Dice().TwoToTwelve(12).TwoToTwelve(12);
    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(driver.Record().Service, std::string("Marines"));
    QCOMPARE(driver.Items("List1"), QStringList{u"Marines"_s});
    QCOMPARE(driver.Dice().Pending(), 0);
}

void TestForm1::ControlsHaveSpokenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    // Boxes and lists have no caption of their own, so apart from Text4 they are expected to be
    // called by the caption of a label: Text2 by Label11's, List1 by Label4's. Text4 has no such
    // label and needs a name of its own. A changed caption in StartUpState_data usually means a
    // change here too.
    QTest::newRow("the prompt box") << u"Text2"_s << u"Instructions"_s;
    QTest::newRow("the skills box") << u"Text1"_s << u"Character Skills"_s;
    QTest::newRow("the name box") << u"Text3"_s << u"Character Name"_s;
    QTest::newRow("the sheet box") << u"Text4"_s << u"Character Sheet"_s;
    QTest::newRow("the service list") << u"List1"_s << u"Service"_s;
    QTest::newRow("the skill tables") << u"List2"_s << u"Skill Table Select"_s;
    QTest::newRow("the cascade list") << u"List3"_s << u"Cascade Skills Table"_s;
    QTest::newRow("a button") << u"Command1"_s << u"New Character"_s;
    QTest::newRow("a label") << u"Label13"_s << u"Strength:-"_s;
}

void TestForm1::ControlsHaveSpokenNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    Form1Driver driver;
    // Qt keeps and owns this interface, so the test must not delete it. The result is null for an
    // object without one, hence the check before it is used.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(driver.Get(name.toLatin1().constData()));
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), spoken);
}

// Supplies main() with the QApplication that widgets need. The .moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file, below
// the class.
QTEST_MAIN(TestForm1)
#include "TestForm1.moc"
