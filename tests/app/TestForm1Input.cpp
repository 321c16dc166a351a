// The keyboard and the mouse as users press them: where the focus goes when a handler switches
// its own control off, what a double click chooses, and captions a desktop theme has marked.

#include <QtTest>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

const QString kChoice = u"Select which mustering out table to use.\r\n"_s;

// Where a scene leaves the window before the key or the click under test.
enum class Scene {
    Start,        // nothing done yet
    Services,     // New Character done: the six services
    Tables,       // enlisted in the Navy: two skill rolls
    LastRoll,     // one skill roll of the first term left
    Question,     // the re-enlistment question after one term
    Muster,       // mustering out with one roll (one term)
    MusterTwice,  // mustering out with two rolls (two terms)
    Name,         // the name step, with a name typed
};

void Spend(Form1Driver& d, int rolls)
{
    for (int i = 0; i < rolls; ++i) {
        d.Dice().OneToSix(2);  // Advanced Education 2: Mechanical
        QVERIFY(d.ClickItem("List2", u"Advanced Education"_s));
    }
}

// Queues the draws of a row: a positive value is a 2..12 roll, a negative one a die of -value.
void QueueDraws(Form1Driver& d, const QList<int>& draws)
{
    for (int draw : draws) draw < 0 ? d.Dice().OneToSix(-draw) : d.Dice().TwoToTwelve(draw);
}

void PlayInto(Form1Driver& d, Scene scene)
{
    if (scene == Scene::Start) return;
    d.NewCharacter(7, 7, 7, 7, 7, 7);
    if (scene == Scene::Services) return;
    d.Dice().TwoToTwelve(12).TwoToTwelve(12);  // enlists, survives
    QVERIFY(d.ClickItem("List1", u"Navy"_s));
    if (scene == Scene::Tables) return;
    Spend(d, 1);
    if (scene == Scene::LastRoll) return;
    Spend(d, 1);
    if (scene == Scene::Question) return;
    if (scene == Scene::MusterTwice) {
        d.Dice().TwoToTwelve(12).TwoToTwelve(12).TwoToTwelve(2);  // re-enlists, survives, no commission
        d.Click("Command6");
        Spend(d, 1);
    }
    d.Dice().TwoToTwelve(5);  // "No" granted
    d.Click("Command7");
    QCOMPARE(d.Caption("Command6"), u"Benefits"_s);
    QCOMPARE(d.Record().BenefitRolls, scene == Scene::MusterTwice ? 2 : 1);
    if (scene != Scene::Name) return;
    d.Dice().OneToSix(1);
    d.Click("Command7");
    d.Get<QLineEdit>("Text3")->setText(u"Kim"_s);
    QVERIFY(d.Enabled("Command2"));
}

// A point of a control in the window's own coordinates, for events sent through the window
// system (which is where double clicks are made).
QPoint InWindow(Form1Driver& d, QWidget* control, QPoint local) { return control->mapTo(&d.Form(), local); }

QPoint ItemInWindow(Form1Driver& d, const char* list, const QString& text)
{
    auto* widget = d.Get<QListWidget>(list);
    const auto found = widget->findItems(text, Qt::MatchExactly);
    if (found.isEmpty()) qFatal("no item %s", qPrintable(text));
    return InWindow(d, widget->viewport(), widget->visualItemRect(found.first()).center());
}

}  // namespace

class TestForm1Input : public QObject {
    Q_OBJECT
private slots:
    void FocusStaysOnTheWork_data();
    void FocusStaysOnTheWork();
    void SecondSpaceOnViewSavesRatherThanQuits();
    void TabAndSpaceAfterNewCharacterDoNotQuit();
    void NameBoxTakesBreaksAndTabsAsSpaces_data();
    void NameBoxTakesBreaksAndTabsAsSpaces();
    void ReturnInTheNameBoxViewsTheSheet_data();
    void ReturnInTheNameBoxViewsTheSheet();
    void TabWithTheSheetShownStaysInSight_data();
    void TabWithTheSheetShownStaysInSight();
    void DoubleClickAfterTheMeaningChangedIsOneChoice_data();
    void DoubleClickAfterTheMeaningChangedIsOneChoice();
    void DoubleClickOnAListItemCountsOnce_data();
    void DoubleClickOnAListItemCountsOnce();
    void CaptionsWithAcceleratorMarksStillChoose_data();
    void CaptionsWithAcceleratorMarksStillChoose();
};

void TestForm1Input::FocusStaysOnTheWork_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("control");  // gets the focus and a Space
    QTest::addColumn<QString>("item");     // the current item, for a list
    QTest::addColumn<QList<int>>("draws");  // 2..12 rolls, or 1..6 dice written as -1..-6
    QTest::addColumn<QString>("focus");    // where the focus is afterwards
    QTest::newRow("New Character: the service list")
        << int(Scene::Start) << u"Command1"_s << QString() << QList<int>{7, 7, 7, 7, 7, 7} << u"List1"_s;
    QTest::newRow("New Character over a career: the service list")
        << int(Scene::Question) << u"Command1"_s << QString() << QList<int>{7, 7, 7, 7, 7, 7} << u"List1"_s;
    QTest::newRow("View: Save Character") << int(Scene::Name) << u"Command2"_s << QString() << QList<int>{} << u"Command3"_s;
    QTest::newRow("a service: the skill tables")
        << int(Scene::Services) << u"List1"_s << u"Navy"_s << QList<int>{12, 12} << u"List2"_s;
    QTest::newRow("a service and a death: the skills box, not New Character")
        << int(Scene::Services) << u"List1"_s << u"Navy"_s << QList<int>{12, 2} << u"Text1"_s;
    QTest::newRow("a skill roll with a roll left: the same list")
        << int(Scene::Tables) << u"List2"_s << u"Advanced Education"_s << QList<int>{-2} << u"List2"_s;
    QTest::newRow("the last skill roll: Yes")
        << int(Scene::LastRoll) << u"List2"_s << u"Advanced Education"_s << QList<int>{-2} << u"Command6"_s;
    QTest::newRow("a skill roll that opens a cascade: the cascade list")
        << int(Scene::Tables) << u"List2"_s << u"Service Skills"_s << QList<int>{-6} << u"List3"_s;
    QTest::newRow("Yes granted: the next term's skill tables")
        << int(Scene::Question) << u"Command6"_s << QString() << QList<int>{12, 12, 2} << u"List2"_s;
    QTest::newRow("No granted: the same button, now Cash")
        << int(Scene::Question) << u"Command7"_s << QString() << QList<int>{5} << u"Command7"_s;
    QTest::newRow("Benefits with a roll left: Benefits again")
        << int(Scene::MusterTwice) << u"Command6"_s << QString() << QList<int>{-2} << u"Command6"_s;
    QTest::newRow("a weapon benefit: the cascade list")
        << int(Scene::MusterTwice) << u"Command6"_s << QString() << QList<int>{-4} << u"List3"_s;
    QTest::newRow("the last roll, as cash: the name box")
        << int(Scene::Muster) << u"Command7"_s << QString() << QList<int>{-1} << u"Text3"_s;
}

void TestForm1Input::FocusStaysOnTheWork()
{
    QFETCH(int, scene);
    QFETCH(QString, control);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(QString, focus);
    Form1Driver d;
    d.Form().SetSaveChooser([](QWidget*) { return QString(); });
    PlayInto(d, Scene(scene));
    if (QTest::currentTestFailed()) return;
    QWidget* pressed = d.Get(control.toLatin1().constData());
    pressed->setFocus();
    if (auto* list = qobject_cast<QListWidget*>(pressed)) list->setCurrentItem(list->findItems(item, Qt::MatchExactly).value(0));
    QueueDraws(d, draws);
    QTest::keyClick(pressed, Qt::Key_Space);
    QCOMPARE(d.Dice().Pending(), 0);  // the handler ran and made its rolls
    QVERIFY(d.Form().focusWidget() != nullptr);
    QCOMPARE(d.Form().focusWidget()->objectName(), focus);
}

void TestForm1Input::SecondSpaceOnViewSavesRatherThanQuits()
{
    Form1Driver d;
    int chooserCalls = 0;
    d.Form().SetSaveChooser([&chooserCalls](QWidget*) {
        ++chooserCalls;
        return QString();
    });
    PlayInto(d, Scene::Name);
    if (QTest::currentTestFailed()) return;
    auto* view = d.Get<QPushButton>("Command2");
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(d.Get("Text4")->isVisible());
    QTest::keyClick(d.Form().focusWidget(), Qt::Key_Space);
    QCOMPARE(chooserCalls, 1);
    QVERIFY(d.Form().isVisible());
}

// The keyboard user's way: Space on New Character, then Tab to what comes next and Space on it.
void TestForm1Input::TabAndSpaceAfterNewCharacterDoNotQuit()
{
    Form1Driver d;
    auto* newCharacter = d.Get<QPushButton>("Command1");
    newCharacter->setFocus();
    for (int value : {7, 7, 7, 7, 7, 7}) d.Dice().TwoToTwelve(value);
    QTest::keyClick(newCharacter, Qt::Key_Space);
    QCOMPARE(d.Items("List1").size(), 6);
    QTest::keyClick(d.Form().focusWidget(), Qt::Key_Tab);
    QTest::keyClick(d.Form().focusWidget(), Qt::Key_Space);
    QVERIFY(d.Form().isVisible());
    QCOMPARE(d.Items("List1").size(), 6);
    QCOMPARE(d.Dice().Pending(), 0);
}

void TestForm1Input::NameBoxTakesBreaksAndTabsAsSpaces_data()
{
    QTest::addColumn<QString>("before");  // in the box, the cursor at its end
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");   // once "!" is typed where the cursor is left
    QTest::newRow("CRLF and a tab") << QString() << u"Ann\r\nBob\tCarl"_s << u"Ann Bob Carl!"_s;
    QTest::newRow("each break is one space") << QString() << u"Ann\n\nBob\rCarl"_s << u"Ann  Bob Carl!"_s;
    QTest::newRow("at the ends, after a name") << u"Kim"_s << u"\tLee\r\n"_s << u"Kim Lee !"_s;
    QTest::newRow("Unicode line and paragraph separators") << QString() << u"Ann\u2028Bob\u2029Carl\u0085Dee"_s
                                                           << u"Ann Bob Carl Dee!"_s;
    QTest::newRow("no break: as pasted") << u"Zoë "_s << u"Ångström"_s << u"Zoë Ångström!"_s;
}

// A break or a tab pasted into the name box goes in as a space, and the cursor ends after the
// pasted text.
void TestForm1Input::NameBoxTakesBreaksAndTabsAsSpaces()
{
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    Form1Driver d;
    PlayInto(d, Scene::Name);
    if (QTest::currentTestFailed()) return;
    auto* box = d.Get<QLineEdit>("Text3");
    box->setText(before);
    box->setFocus();
    box->end(false);
    Form1Driver::Paste(box, pasted);
    Form1Driver::Type(box, u"!"_s);
    QCOMPARE(box->text(), after);
}

void TestForm1Input::ReturnInTheNameBoxViewsTheSheet_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("viewed");
    QTest::newRow("a name asked for, Return") << int(Scene::Name) << u"Kim"_s << int(Qt::Key_Return) << true;
    QTest::newRow("a name asked for, Enter on the keypad") << int(Scene::Name) << u"Kim"_s << int(Qt::Key_Enter) << true;
    QTest::newRow("no name yet") << int(Scene::Name) << QString() << int(Qt::Key_Return) << false;
    QTest::newRow("a name typed during the career") << int(Scene::Question) << u"Kim"_s << int(Qt::Key_Return) << false;
}

void TestForm1Input::ReturnInTheNameBoxViewsTheSheet()
{
    QFETCH(int, scene);
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(bool, viewed);
    Form1Driver d;
    PlayInto(d, Scene(scene));
    if (QTest::currentTestFailed()) return;
    auto* box = d.Get<QLineEdit>("Text3");
    box->setEnabled(true);  // as after the first character: the box then stays open for good
    box->setText(name);
    box->setFocus();
    const QString prompt = d.Prompt();
    QTest::keyClick(box, Qt::Key(key));
    QCOMPARE(d.Get("Text4")->isVisible(), viewed);
    QCOMPARE(d.Prompt(), prompt);
    if (viewed) {
        QVERIFY(d.Get<QPlainTextEdit>("Text4")->toPlainText().contains(u"NAME: Kim"_s));
        // Not left in the name box, which the sheet now covers.
        QCOMPARE(d.Form().focusWidget()->objectName(), u"Command3"_s);
    }
}

void TestForm1Input::TabWithTheSheetShownStaysInSight_data()
{
    QTest::addColumn<bool>("back");
    QTest::addColumn<QString>("from");  // where the focus is when Tab is first pressed
    QTest::newRow("Tab from Save") << false << u"Command3"_s;
    QTest::newRow("Shift+Tab from Save") << true << u"Command3"_s;
    QTest::newRow("Tab from the name box under the sheet") << false << u"Text3"_s;
    QTest::newRow("Shift+Tab from the skills box under the sheet") << true << u"Text1"_s;
}

void TestForm1Input::TabWithTheSheetShownStaysInSight()
{
    QFETCH(bool, back);
    QFETCH(QString, from);
    Form1Driver d;
    PlayInto(d, Scene::Name);
    if (QTest::currentTestFailed()) return;
    d.Click("Command2");
    QVERIFY(d.Get("Text4")->isVisible());
    d.Get(from.toLatin1().constData())->setFocus();
    // Round the bottom row and the sheet, in the focus order, and nowhere else.
    const QStringList forward{u"Command1"_s, u"Command3"_s, u"Command4"_s, u"Command5"_s, u"Text4"_s};
    QStringList visited;
    for (int i = 0; i < 2 * forward.size(); ++i) {
        QTest::keyClick(d.Form().focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        visited << d.Form().focusWidget()->objectName();
    }
    const qsizetype first = forward.indexOf(visited.first());
    QVERIFY2(first >= 0, qPrintable(visited.join(u' ')));
    for (qsizetype i = 0; i < visited.size(); ++i) {
        const qsizetype step = back ? -i : i;
        QCOMPARE(visited[i], forward[((first + step) % forward.size() + forward.size()) % forward.size()]);
    }
    // New Character hides the sheet, and Tab takes the whole window again.
    d.Click("Command1");
    d.Get("List1")->setFocus();
    QTest::keyClick(d.Get("List1"), Qt::Key_Tab);
    QCOMPARE(d.Form().focusWidget()->objectName(), u"Text1"_s);
}

void TestForm1Input::DoubleClickAfterTheMeaningChangedIsOneChoice_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("draws");   // as above; one more than the first click takes
    QTest::addColumn<bool>("doubleClick");   // false: two clicks, the second a deliberate later one
    QTest::addColumn<int>("benefitRolls");   // left afterwards
    QTest::addColumn<QString>("prompt");
    QTest::newRow("No that musters out: no Cash roll")
        << int(Scene::Question) << u"Command7"_s << QList<int>{5, -1} << true << 1
        << u"You have mustered-out of service.\r\n"_s + kChoice;
    QTest::newRow("Yes refused: no Benefits roll")
        << int(Scene::Question) << u"Command6"_s << QList<int>{2, -2} << true << 1
        << u"You have been mustered-out of service.\r\n"_s + kChoice;
    QTest::newRow("Cash switched off and on: one Cash roll")
        << int(Scene::MusterTwice) << u"Command7"_s << QList<int>{-1, -1} << true << 1
        << u"You have received cash.\r\nSelect which mustering out table to use."_s;
    QTest::newRow("Benefits switched off and on: one Benefits roll")
        << int(Scene::MusterTwice) << u"Command6"_s << QList<int>{-2, -2} << true << 1
        << u"You have received a benefit.\r\nSelect which mustering out table to use."_s;
    QTest::newRow("a later click on Cash after No still counts")
        << int(Scene::Question) << u"Command7"_s << QList<int>{5, -1} << false << 0
        << u"You have received cash.\r\nEnter character name.\r\n"_s;
}

void TestForm1Input::DoubleClickAfterTheMeaningChangedIsOneChoice()
{
    QFETCH(int, scene);
    QFETCH(QString, button);
    QFETCH(QList<int>, draws);
    QFETCH(bool, doubleClick);
    QFETCH(int, benefitRolls);
    QFETCH(QString, prompt);
    Form1Driver d;
    PlayInto(d, Scene(scene));
    if (QTest::currentTestFailed()) return;
    QueueDraws(d, draws);
    QWidget* control = d.Get(button.toLatin1().constData());
    const QPoint at = InWindow(d, control, control->rect().center());
    if (doubleClick) {
        QTest::mouseDClick(d.Form().windowHandle(), Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(d.Form().windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseClick(d.Form().windowHandle(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(d.Record().BenefitRolls, benefitRolls);
    QCOMPARE(d.Prompt(), prompt);
    QCOMPARE(d.Dice().Pending(), doubleClick ? 1 : 0);  // the die for a second choice stays unused
    QCOMPARE(d.Dice().Overruns(), 0);
}

void TestForm1Input::DoubleClickOnAListItemCountsOnce_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<int>("skillRolls");  // left afterwards
    QTest::newRow("a service") << int(Scene::Services) << u"List1"_s << u"Navy"_s << QList<int>{12, 12} << 2;
    QTest::newRow("a skill table that stays open") << int(Scene::Tables) << u"List2"_s << u"Advanced Education"_s
                                                   << QList<int>{-2} << 1;
}

void TestForm1Input::DoubleClickOnAListItemCountsOnce()
{
    QFETCH(int, scene);
    QFETCH(QString, list);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(int, skillRolls);
    Form1Driver d;
    PlayInto(d, Scene(scene));
    if (QTest::currentTestFailed()) return;
    QueueDraws(d, draws);
    d.Dice().OneToSix(2).OneToSix(2);  // what a second roll would take
    QTest::mouseDClick(d.Form().windowHandle(), Qt::LeftButton, {}, ItemInWindow(d, list.toLatin1().constData(), item));
    QCOMPARE(d.Record().SkillRolls, skillRolls);
    QCOMPARE(d.Dice().Pending(), 2);
}

void TestForm1Input::CaptionsWithAcceleratorMarksStillChoose_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");  // as a desktop theme may have rewritten it
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("prompt");   // starts with the mode's message
    QTest::newRow("&Yes") << int(Scene::Question) << u"Command6"_s << u"&Yes"_s << QList<int>{12, 12, 2}
                          << u"You have re-enlisted for another term.\r\n"_s;
    QTest::newRow("&No") << int(Scene::Question) << u"Command7"_s << u"&No"_s << QList<int>{5}
                         << u"You have mustered-out of service.\r\n"_s;
    QTest::newRow("&Benefits") << int(Scene::MusterTwice) << u"Command6"_s << u"&Benefits"_s << QList<int>{-2}
                               << u"You have received a benefit.\r\n"_s;
    QTest::newRow("Ca&sh") << int(Scene::MusterTwice) << u"Command7"_s << u"Ca&sh"_s << QList<int>{-1}
                           << u"You have received cash.\r\n"_s;
}

void TestForm1Input::CaptionsWithAcceleratorMarksStillChoose()
{
    QFETCH(int, scene);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QList<int>, draws);
    QFETCH(QString, prompt);
    Form1Driver d;
    PlayInto(d, Scene(scene));
    if (QTest::currentTestFailed()) return;
    d.Get<QPushButton>(button.toLatin1().constData())->setText(caption);
    QueueDraws(d, draws);
    d.Click(button.toLatin1().constData());
    QVERIFY2(d.Prompt().startsWith(prompt), qPrintable(d.Prompt()));
    QCOMPARE(d.Dice().Pending(), 0);
    QCOMPARE(d.Dice().Overruns(), 0);
}

QTEST_MAIN(TestForm1Input)
#include "TestForm1Input.moc"
