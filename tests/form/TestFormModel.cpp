// The form model with no screen: what a click may do, where the focus goes, what Tab visits,
// which presses of a double click count, what Save and Print hand to the screen, and what each
// action says to a screen reader.

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FormModel.h"
#include "ScriptedSource.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Control)

char* toString(TaskKind kind) { return qstrdup(NameOf(kind).data()); }

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A form model with scripted dice, played as a screen would: every action hands in the boxes as
// the model last wrote them, with the focus on the control clicked unless told otherwise.
class Player {
public:
    ScriptedSource Dice;
    FormModel Model{Dice};

    const ControlState& operator[](Control control) const { return Model.State()[control]; }

    // The boxes as the model last wrote them, with what was typed since.
    ScreenInput Unedited(Control focus) const
    {
        const FormState& state = Model.State();
        ScreenInput input{state[Control::Text1].Text, state[Control::Text2].Text, state[Control::Text3].Text,
                          state[Control::Text4].Text, focus};
        if (typedName_) input.Text3 = *typedName_;
        return input;
    }

    Task Click(Control control, const std::string& item = {}) { return ClickWithFocusOn(control, control, item); }
    Task ClickWithFocusOn(Control control, Control focus, const std::string& item = {})
    {
        const ScreenInput input = Unedited(focus);
        typedName_.reset();
        return Model.Click(control, item, input);
    }

    void NewCharacter(int strength = 7)
    {
        Dice.TwoToTwelve(strength);
        for (int i = 1; i < 6; ++i) Dice.TwoToTwelve(7);
        Click(Control::Command1);
    }
    // Enlists in the Navy and survives the first term: two skill rolls.
    void Enlist(int survivalRoll = 12)
    {
        Dice.TwoToTwelve(12).TwoToTwelve(survivalRoll);
        Click(Control::List1, "Navy");
    }
    void Spend(int rolls)
    {
        for (int i = 0; i < rolls; ++i) {
            Dice.OneToSix(2);  // Advanced Education 2: Mechanical
            Click(Control::List2, "Advanced Education");
        }
    }
    // The re-enlistment question after one term.
    void ToQuestion()
    {
        NewCharacter();
        Enlist();
        Spend(2);
    }
    // The question after `terms` terms of a Navy character of Strength 2 that ages from term 4 on:
    // each later term re-enlists, survives, is not commissioned and spends its one skill roll.
    void ToVeteran(int terms)
    {
        NewCharacter(2);
        Enlist();
        Spend(2);
        for (int term = 2; term <= terms; ++term) {
            Dice.TwoToTwelve(12).TwoToTwelve(12).TwoToTwelve(2);
            if (term >= 4) Dice.TwoToTwelve(2).TwoToTwelve(12).TwoToTwelve(12);  // Strength ages by one
            Click(Control::Command6);
            Spend(1);
        }
    }
    // Mustering out after one term (one roll) or two (two rolls).
    void ToMusterOut(int terms = 1)
    {
        ToQuestion();
        if (terms == 2) {
            Dice.TwoToTwelve(12).TwoToTwelve(12).TwoToTwelve(2);  // re-enlists, survives, no commission
            Click(Control::Command6);
            Spend(1);
        }
        Dice.TwoToTwelve(5);  // "No" granted
        Click(Control::Command7);
    }
    // The name step, with a name typed in the name box.
    void ToName(const std::string& name = "Kim")
    {
        ToMusterOut();
        Dice.OneToSix(1);
        Click(Control::Command7);
        typedName_ = name;
    }
    void ToSheet(const std::string& name = "Kim")
    {
        ToName(name);
        Click(Control::Command2);
    }
    // Types into the name box; the next action takes it.
    void TypeName(const std::string& name) { typedName_ = name; }
private:
    std::optional<std::string> typedName_;  // typed into the name box, taken by the next action
};

// The scenes a row starts from.
enum class Scene { Start, Services, Tables, LastRoll, Question, Muster, MusterTwice, Name, Sheet, ThreeTerms, FourTerms };

void PlayInto(Player& p, Scene scene)
{
    switch (scene) {
    case Scene::Start: return;
    case Scene::Services: p.NewCharacter(); return;
    case Scene::Tables: p.NewCharacter(); p.Enlist(); return;
    case Scene::LastRoll: p.NewCharacter(); p.Enlist(); p.Spend(1); return;
    case Scene::Question: p.ToQuestion(); return;
    case Scene::Muster: p.ToMusterOut(1); return;
    case Scene::MusterTwice: p.ToMusterOut(2); return;
    case Scene::Name: p.ToName(); return;
    case Scene::Sheet: p.ToSheet(); return;
    case Scene::ThreeTerms: p.ToVeteran(3); return;
    case Scene::FourTerms: p.ToVeteran(4); return;
    }
}

std::vector<unsigned> Revisions(const FormModel& model)
{
    std::vector<unsigned> revisions;
    for (const ControlState& control : model.State().Controls) revisions.push_back(control.Revision);
    return revisions;
}

}  // namespace

class TestFormModel : public QObject {
    Q_OBJECT
private slots:
    void ControlsKeepTheirWindowNames();
    void ClicksThatFindNothingOpenDoNothing_data();
    void ClicksThatFindNothingOpenDoNothing();
    void PromptWritesKeepWhatTheUserTyped_data();
    void PromptWritesKeepWhatTheUserTyped();
    void OnlyTheEditedTextsAreTaken();
    void EachActionWritesThePromptOnceAtMost();
    void FocusAfterAnAction_data();
    void FocusAfterAnAction();
    void TabGoesRoundWhatTheUserCanSee_data();
    void TabGoesRoundWhatTheUserCanSee();
    void SecondPressOfADoubleClick_data();
    void SecondPressOfADoubleClick();
    void SaveAndPrintHandTheSheetOver();
    void PrintUnderWayHoldsOnlyPrint();
    void PrintBackAfterANewCharacter_data();
    void PrintBackAfterANewCharacter();
    void FailuresAreToldAndQuitQuits();
    void ResultLineOfEachAction_data();
    void ResultLineOfEachAction();
    void SavesAndPrintsAreTold();
};

void TestFormModel::ControlsKeepTheirWindowNames()
{
    const Layout& layout = WindowLayout();
    QCOMPARE(layout.Controls.size(), kControls);
    std::set<Control> placed;
    for (const ControlPlace& place : layout.Controls) {
        QCOMPARE(ControlNamed(NameOf(place.Id)), place.Id);
        QVERIFY2(placed.insert(place.Id).second, NameOf(place.Id).data());
    }
    QCOMPARE(layout.Controls.back().Id, Control::Text4);  // drawn last, so it lies above all it covers
    QCOMPARE(NameOf(Control::Label13), std::string_view("Label13"));
    QCOMPARE(ControlNamed("Command8"), Control::None);
    QCOMPARE(NameOf(TaskKind::ChooseFileAndSave), std::string_view("ChooseFileAndSave"));
    QCOMPARE(NameOf(TaskKind::Quit), std::string_view("Quit"));
    QCOMPARE(std::set<Control>(layout.FocusOrder.begin(), layout.FocusOrder.end()).size(), std::size_t{14});
    QCOMPARE(std::set<Control>(layout.ReadingOrder.begin(), layout.ReadingOrder.end()).size(), kControls);
    // The shown sheet lies over what it covers as drawn: "Cascade Skills Table" ends 3 twips right
    // of it, in its last pixel. The buttons below it and the titles above stay in sight.
    QVERIFY(PlaceOf(Control::Label7).UnderSheet);
    QVERIFY(PlaceOf(Control::Text1).UnderSheet);
    QVERIFY(!PlaceOf(Control::Command1).UnderSheet);
    QVERIFY(!PlaceOf(Control::Label3).UnderSheet);
    QVERIFY(!PlaceOf(Control::Text4).UnderSheet);
}

void TestFormModel::ClicksThatFindNothingOpenDoNothing_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("item");
    QTest::newRow("View at start") << int(Scene::Start) << Control::Command2 << QString();
    QTest::newRow("Yes at start") << int(Scene::Start) << Control::Command6 << QString();
    QTest::newRow("a service before New Character") << int(Scene::Start) << Control::List1 << u"Navy"_s;
    QTest::newRow("a service the list does not hold") << int(Scene::Services) << Control::List1 << u"Pirates"_s;
    QTest::newRow("an item's text in another case") << int(Scene::Services) << Control::List1 << u"navy"_s;
    QTest::newRow("the fourth table, not offered to Education 7")
        << int(Scene::Tables) << Control::List2 << u"Advanced Education(8+)"_s;
    QTest::newRow("a service once enlisted") << int(Scene::Tables) << Control::List1 << u"Navy"_s;
    QTest::newRow("a label") << int(Scene::Tables) << Control::Label5 << QString();
    QTest::newRow("Cash with no cash roll left") << int(Scene::Name) << Control::Command7 << QString();
    QTest::newRow("View once the sheet is shown") << int(Scene::Sheet) << Control::Command2 << QString();
}

void TestFormModel::ClicksThatFindNothingOpenDoNothing()
{
    QFETCH(int, scene);
    QFETCH(Control, control);
    QFETCH(QString, item);
    Player p;
    PlayInto(p, Scene(scene));
    p.Dice.TwoToTwelve(12).TwoToTwelve(12).OneToSix(1);  // whatever a click might roll
    const CharacterRecord record = p.Model.Record();
    const std::vector<unsigned> revisions = Revisions(p.Model);
    const unsigned spoken = p.Model.State().Spoken.Revision;
    const Task task = p.ClickWithFocusOn(control, Control::None, item.toStdString());
    QVERIFY(task.What == TaskKind::None);
    QVERIFY(p.Model.Record() == record);
    QCOMPARE(Revisions(p.Model), revisions);  // nothing written, not even the same values
    QCOMPARE(p.Dice.Pending(), 3);
    QCOMPARE(p.Model.State().Focus, Control::None);
    QCOMPARE(p.Model.State().Spoken.Revision, spoken);  // nor is anything said
}

void TestFormModel::PromptWritesKeepWhatTheUserTyped_data()
{
    // Each row's click writes the prompt first with the write its name says; before it the user
    // typed at the end of the prompt.
    QTest::addColumn<int>("scene");
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("draws");  // a positive value is a 2..12 roll, a negative one a die of -value
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // The cascade rows start from the weapon benefit's prompt, its cascade open.
    const QString benefit = u"You have received a benefit.\r\n"_s;
    QTest::newRow("SetPrompt discards the typed text")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 12} << u"my note"_s
        << u"You have successfully enlisted.\r\nYou have survived this term of service.\r\nSelect Acquired Skills.\r\n"_s;
    QTest::newRow("AppendPrompt follows the typed text") << int(Scene::Muster) << Control::List3 << u"Cutlass"_s
                                                         << QList<int>{} << u"my note"_s
                                                         << benefit + u"my noteEnter character name.\r\n"_s;
    QTest::newRow("AppendPrompt after a typed break") << int(Scene::Muster) << Control::List3 << u"Cutlass"_s
                                                      << QList<int>{} << u"my note\r\n"_s
                                                      << benefit + u"my note\r\nEnter character name.\r\n"_s;
    QTest::newRow("AppendPromptNoBreak adds no break") << int(Scene::MusterTwice) << Control::List3 << u"Cutlass"_s
                                                       << QList<int>{} << u""_s
                                                       << benefit + u"Select which mustering out table to use."_s;
    QTest::newRow("SetPromptNoBreak holds exactly the message")
        << int(Scene::Services) << Control::Command1 << QString() << QList<int>{7, 7, 7, 7, 7, 7} << u"x"_s
        << u"Select service in which you wish to enlist."_s;
}

void TestFormModel::PromptWritesKeepWhatTheUserTyped()
{
    QFETCH(int, scene);
    QFETCH(Control, control);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Player p;
    PlayInto(p, Scene(scene));
    if (control == Control::List3) {
        p.Dice.OneToSix(4);  // a weapon
        p.Click(Control::Command6);
    }
    for (int draw : draws) draw < 0 ? p.Dice.OneToSix(-draw) : p.Dice.TwoToTwelve(draw);
    // The user types at the end of the prompt; the click hands the text in.
    ScreenInput input = p.Unedited(control);
    input.Text2 += typed.toStdString();
    p.Model.Click(control, item.toStdString(), input);
    QCOMPARE(p.Dice.Pending(), 0);
    QCOMPARE(FromUtf8(p[Control::Text2].Text), expected);
}

void TestFormModel::OnlyTheEditedTextsAreTaken()
{
    Player p;
    p.NewCharacter();
    ScreenInput input;
    input.Text1 = "not taken";
    input.Text2 = "typed ";
    input.Text3 = "Ann\tLee";
    input.Edited = 0b0110;  // the prompt and the name box
    p.Model.Click(Control::Label1, "", input);
    QCOMPARE(FromUtf8(p[Control::Text1].Text), QString());
    QCOMPARE(FromUtf8(p[Control::Text2].Text), u"typed "_s);
    QCOMPARE(FromUtf8(p[Control::Text3].Text), u"Ann Lee"_s);  // a name is one line
    QCOMPARE(FromUtf8(p[Control::Text4].Text), u"Text4"_s);
}

// Random careers reach every handler and mode; whatever lines a handler gives the prompt, the
// screen is asked to write it once at most, and screen readers are told those lines once, whole.
void TestFormModel::EachActionWritesThePromptOnceAtMost()
{
    SeededSource dice(21);
    FormModel model(dice);
    std::mt19937 pick(21);
    int severalLines = 0, sheets = 0;
    QString failure;  // the first action that wrote the prompt more than once
    QString unsaid;   // the first action whose prompt lines were not told as written
    auto act = [&](Control control, const std::string& item, const std::string& name) {
        const FormState& state = model.State();
        const unsigned before = state[Control::Text2].Revision;
        const unsigned spokenBefore = state.Spoken.Revision;
        ScreenInput input{state[Control::Text1].Text, state[Control::Text2].Text, name, state[Control::Text4].Text,
                          control};
        model.Click(control, item, input);
        if (model.State()[Control::Text2].Revision - before > 1 && failure.isEmpty())
            failure = FromUtf8(std::string(NameOf(control))) + u" wrote the prompt more than once"_s;
        // The box ends with the lines told, in order; an action that wrote none told none.
        const Announcement& spoken = model.State().Spoken;
        QString told, shown = FromUtf8(model.State()[Control::Text2].Text).remove(u"\r\n"_s);
        if (spoken.Revision != spokenBefore)
            for (const std::string& line : spoken.Prompt) told += FromUtf8(line);
        const bool wrote = model.State()[Control::Text2].Revision != before && !shown.isEmpty();
        if ((wrote ? told.isEmpty() || !shown.endsWith(told) : !told.isEmpty()) && unsaid.isEmpty())
            unsaid = FromUtf8(std::string(NameOf(control))) + u" told \""_s + told + u"\" of \""_s + shown + u"\""_s;
        if (FromUtf8(model.State()[Control::Text2].Text).count(u"\r\n"_s) > 1) ++severalLines;
        if (model.State().SheetShown) ++sheets;
    };
    for (int career = 0; career < 200; ++career) {
        act(Control::Command1, "", "");
        for (int click = 0; click < 500; ++click) {
            const FormState& state = model.State();
            std::vector<std::pair<Control, std::string>> open;
            for (Control list : {Control::List1, Control::List2, Control::List3})
                if (state[list].Enabled)
                    for (const std::string& item : state[list].Items) open.emplace_back(list, item);
            for (Control button : {Control::Command6, Control::Command7})
                if (state[button].Enabled) open.emplace_back(button, "");
            if (open.empty()) break;
            const auto& [control, item] = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(pick)];
            act(control, item, "");
        }
        if (model.State()[Control::Command2].Enabled) act(Control::Command2, "", "Kim");
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(unsaid.isEmpty(), qPrintable(unsaid));
    QVERIFY(severalLines > 0);
    QVERIFY(sheets > 0);
}

void TestFormModel::FocusAfterAnAction_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<Control>("control");  // clicked; Text3 means Return in the name box
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("draws");  // a positive value is a 2..12 roll, a negative one a die of -value
    QTest::addColumn<Control>("focusBefore");
    QTest::addColumn<Control>("focusAfter");
    QTest::newRow("a service: on to the skill tables")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 12} << Control::List1 << Control::List2;
    QTest::newRow("the last skill roll: on to Yes")
        << int(Scene::LastRoll) << Control::List2 << u"Advanced Education"_s << QList<int>{-2} << Control::List2
        << Control::Command6;
    QTest::newRow("a skill roll left: the list keeps it")
        << int(Scene::Tables) << Control::List2 << u"Advanced Education"_s << QList<int>{-2} << Control::List2
        << Control::List2;
    QTest::newRow("a death: the skills box, never Quit")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 2} << Control::List1 << Control::Text1;
    QTest::newRow("No that musters out: the button stays, now Cash")
        << int(Scene::Question) << Control::Command7 << QString() << QList<int>{5} << Control::Command7
        << Control::Command7;
    QTest::newRow("the last mustering-out roll: the name box")
        << int(Scene::Muster) << Control::Command7 << QString() << QList<int>{-1} << Control::Command7 << Control::Text3;
    QTest::newRow("View: Save, under no sheet")
        << int(Scene::Name) << Control::Command2 << QString() << QList<int>{} << Control::Command2 << Control::Command3;
    QTest::newRow("Return in the name box: Save")
        << int(Scene::Name) << Control::Text3 << QString() << QList<int>{} << Control::Text3 << Control::Command3;
    QTest::newRow("a focus nobody had stays with nobody")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 12} << Control::None << Control::None;
    QTest::newRow("New Character: on to the services, never left on the button")
        << int(Scene::Start) << Control::Command1 << QString() << QList<int>{7, 7, 7, 7, 7, 7} << Control::Command1
        << Control::List1;
    QTest::newRow("New Character pressed with the focus elsewhere: the services too")
        << int(Scene::Sheet) << Control::Command1 << QString() << QList<int>{7, 7, 7, 7, 7, 7} << Control::Text2
        << Control::List1;
}

void TestFormModel::FocusAfterAnAction()
{
    QFETCH(int, scene);
    QFETCH(Control, control);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(Control, focusBefore);
    QFETCH(Control, focusAfter);
    Player p;
    PlayInto(p, Scene(scene));
    for (int draw : draws) draw < 0 ? p.Dice.OneToSix(-draw) : p.Dice.TwoToTwelve(draw);
    if (control == Control::Text3)
        p.Model.ReturnInNameBox(p.Unedited(focusBefore));
    else
        p.ClickWithFocusOn(control, focusBefore, item.toStdString());
    QCOMPARE(NameOf(p.Model.State().Focus), NameOf(focusAfter));
    QCOMPARE(p.Dice.Pending(), 0);
    QCOMPARE(p.Dice.Overruns(), 0);
}

void TestFormModel::TabGoesRoundWhatTheUserCanSee_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QStringList>("order");  // what Tab visits, in order
    QTest::newRow("at start") << int(Scene::Start) << QStringList{u"Text1"_s, u"Command1"_s, u"Command5"_s, u"Text2"_s};
    QTest::newRow("the question")
        << int(Scene::Question)
        << QStringList{u"Text1"_s, u"Command1"_s, u"Command5"_s, u"Command6"_s, u"Command7"_s, u"Text2"_s};
    QTest::newRow("the sheet shown: the bottom row and the sheet only")
        << int(Scene::Sheet) << QStringList{u"Command1"_s, u"Command3"_s, u"Command4"_s, u"Command5"_s, u"Text4"_s};
}

void TestFormModel::TabGoesRoundWhatTheUserCanSee()
{
    QFETCH(int, scene);
    QFETCH(QStringList, order);
    Player p;
    PlayInto(p, Scene(scene));
    QStringList visited;
    for (Control control : p.Model.State().TabOrder) visited << FromUtf8(std::string(NameOf(control)));
    QCOMPARE(visited, order);
    // Tab and Shift+Tab go round it both ways, from each control in it.
    for (qsizetype i = 0; i < order.size(); ++i) {
        const Control at = ControlNamed(order[i].toStdString());
        QCOMPARE(NameOf(p.Model.TabFrom(at, true)), NameOf(ControlNamed(order[(i + 1) % order.size()].toStdString())));
        QCOMPARE(NameOf(p.Model.TabFrom(at, false)),
                 NameOf(ControlNamed(order[(i + order.size() - 1) % order.size()].toStdString())));
    }
    // From a control out of sight: the first one forward, the last one back.
    const Control hidden = scene == int(Scene::Sheet) ? Control::Text1 : Control::List3;
    QCOMPARE(NameOf(p.Model.TabFrom(hidden, true)), NameOf(ControlNamed(order.front().toStdString())));
    QCOMPARE(NameOf(p.Model.TabFrom(hidden, false)), NameOf(ControlNamed(order.back().toStdString())));
}

void TestFormModel::SecondPressOfADoubleClick_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<Control>("control");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<bool>("counts");
    QTest::newRow("No that musters out: the button is Cash now")
        << int(Scene::Question) << Control::Command7 << QString() << QList<int>{5} << false;
    QTest::newRow("Yes refused: the button is Benefits now")
        << int(Scene::Question) << Control::Command6 << QString() << QList<int>{2} << false;
    QTest::newRow("Cash switched off and on") << int(Scene::MusterTwice) << Control::Command7 << QString()
                                              << QList<int>{-1} << false;
    QTest::newRow("Benefits switched off and on") << int(Scene::MusterTwice) << Control::Command6 << QString()
                                                  << QList<int>{-2} << false;
    QTest::newRow("Save means Save again") << int(Scene::Sheet) << Control::Command3 << QString() << QList<int>{} << true;
    QTest::newRow("New Character means New Character again")
        << int(Scene::Services) << Control::Command1 << QString() << QList<int>{7, 7, 7, 7, 7, 7} << true;
    QTest::newRow("New Character that turns Cash back into No")
        << int(Scene::Muster) << Control::Command1 << QString() << QList<int>{7, 7, 7, 7, 7, 7} << true;
    QTest::newRow("a list item counts once, even where the list stays")
        << int(Scene::Tables) << Control::List2 << u"Advanced Education"_s << QList<int>{-2} << false;
}

void TestFormModel::SecondPressOfADoubleClick()
{
    QFETCH(int, scene);
    QFETCH(Control, control);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(bool, counts);
    Player p;
    PlayInto(p, Scene(scene));
    for (int draw : draws) draw < 0 ? p.Dice.OneToSix(-draw) : p.Dice.TwoToTwelve(draw);
    p.Click(control, item.toStdString());
    QCOMPARE(p.Model.SecondPressOf(control) == SecondPress::Counts, counts);
    QCOMPARE(p.Dice.Pending(), 0);
}

void TestFormModel::SaveAndPrintHandTheSheetOver()
{
    Player p;
    const std::string name = "\xd8\xb3\xd8\xa7\xd8\xb1\xd8\xa9 \xc3\x85ngstr\xc3\xb6m";  // Arabic and Latin
    p.ToSheet(name);
    const std::string sheet = p[Control::Text4].Text;
    QVERIFY(FromUtf8(sheet).contains(FromUtf8("NAME: " + name)));
    Task save = p.Click(Control::Command3);
    QVERIFY(save.What == TaskKind::ChooseFileAndSave);
    QCOMPARE(FromUtf8(save.Bytes), FromUtf8(sheet + "\r\n"));  // the sheet and one CRLF, UTF-8
    QCOMPARE(FromUtf8(save.Text), FromUtf8(sheet));
    QCOMPARE(FromUtf8(save.SuggestedName), FromUtf8(name));
    // What the user typed into the sheet is what is saved and printed.
    ScreenInput edited = p.Unedited(Control::Command3);
    edited.Text4 = "edited\r\n" + sheet;
    save = p.Model.Click(Control::Command3, "", edited);
    QCOMPARE(FromUtf8(save.Bytes), FromUtf8("edited\r\n" + sheet + "\r\n"));
    // The JSON file: the record's values, and as its sheet the text file's bytes, edits included.
    QVERIFY(save.Json.ends_with("}\n"));
    const QJsonObject character = QJsonDocument::fromJson(QByteArray::fromStdString(save.Json)).object();
    QCOMPARE(character.value(u"name"_s).toString(), FromUtf8(name));
    QCOMPARE(character.value(u"sheet"_s).toString(), FromUtf8(save.Bytes));
    QCOMPARE(character.value(u"terms"_s).toInt(), p.Model.Record().Terms);
    const Task print = p.Click(Control::Command4);
    QVERIFY(print.What == TaskKind::Print);
    QCOMPARE(FromUtf8(print.Text), FromUtf8("edited\r\n" + sheet));
    QVERIFY(print.Bytes.empty());
    QCOMPARE(p.Model.State().Focus, Control::Command4);
}

// A print the screen carries out in the background holds Print off, and nothing else: the sheet
// can be saved and edited meanwhile, and a second click on Print sends nothing.
void TestFormModel::PrintUnderWayHoldsOnlyPrint()
{
    Player p;
    p.ToSheet();
    QVERIFY(p.Click(Control::Command4).What == TaskKind::Print);
    p.Model.PrintUnderWay(Control::Command4);
    QVERIFY(p.Model.State().PrintUnderWay);
    QVERIFY(!p[Control::Command4].Enabled);
    // The focus leaves Print for the next choice, not for the next control in line (Quit).
    QCOMPARE(p.Model.State().Focus, Control::Command3);
    QCOMPARE(p.Model.State().TabOrder, (std::vector{Control::Command1, Control::Command3, Control::Command5, Control::Text4}));
    // Back, with the focus still where the print put it: Print takes it back.
    QVERIFY(p.Model.Printed("", Control::Command3).What == TaskKind::None);
    QVERIFY(!p.Model.State().PrintUnderWay);
    QVERIFY(p[Control::Command4].Enabled);
    QCOMPARE(p.Model.State().Focus, Control::Command4);

    // Meanwhile a click on Print does nothing, and Save saves; having acted, the user keeps the focus.
    p.Click(Control::Command4);
    p.Model.PrintUnderWay(Control::Command4);
    QVERIFY(p.ClickWithFocusOn(Control::Command4, Control::Command3).What == TaskKind::None);
    QVERIFY(p.Click(Control::Command3).What == TaskKind::ChooseFileAndSave);
    QVERIFY(p.Model.Reported("").What == TaskKind::None);
    QVERIFY2(p.Model.State().PrintUnderWay, "a save's report ended the print");
    QCOMPARE(p.Model.Printed("", Control::Command3).What, TaskKind::None);
    QCOMPARE(p.Model.State().Focus, Control::None);

    // The user moved the focus meanwhile: it stays where it is.
    p.Click(Control::Command4);
    p.Model.PrintUnderWay(Control::Command4);
    QCOMPARE(p.Model.Printed("", Control::Text4).What, TaskKind::None);
    QCOMPARE(p.Model.State().Focus, Control::None);
    // Printed with the focus elsewhere from the start: it is not taken either.
    p.Click(Control::Command4);
    p.Model.PrintUnderWay(Control::Text4);
    QCOMPARE(p.Model.State().Focus, Control::None);
    p.Model.Printed("", Control::Text4);
    QCOMPARE(p.Model.State().Focus, Control::None);
    QVERIFY(p[Control::Command4].Enabled);
}

void TestFormModel::PrintBackAfterANewCharacter_data()
{
    QTest::addColumn<bool>("newSheet");  // a new sheet is shown before the print is back
    QTest::addColumn<QString>("message");
    QTest::newRow("a new career under way: Print stays off, the message is told")
        << false << u"The printer is out of paper."_s;
    QTest::newRow("a new sheet shown: Print is off until the print is back") << true << QString();
}

void TestFormModel::PrintBackAfterANewCharacter()
{
    QFETCH(bool, newSheet);
    QFETCH(QString, message);
    Player p;
    p.ToSheet();
    p.Click(Control::Command4);
    p.Model.PrintUnderWay(Control::Command4);
    if (newSheet) {
        p.ToSheet("Lee");
        QVERIFY(p[Control::Text4].Visible && p[Control::Command3].Enabled);
    } else {
        p.NewCharacter();
    }
    QVERIFY(!p[Control::Command4].Enabled);
    const Control focus = p.Model.State().Focus;
    const Task back = p.Model.Printed(message.toStdString(), focus);
    QCOMPARE(back.What, message.isEmpty() ? TaskKind::None : TaskKind::Tell);
    QCOMPARE(FromUtf8(back.Text), message);
    QCOMPARE(p[Control::Command4].Enabled, newSheet);
    QVERIFY(p.Model.State().Focus == Control::None);  // the print took no focus from this career
}

void TestFormModel::FailuresAreToldAndQuitQuits()
{
    Player p;
    QVERIFY(p.Model.Reported("").What == TaskKind::None);
    const Task told = p.Model.Reported("The file could not be written.");
    QVERIFY(told.What == TaskKind::Tell);
    QCOMPARE(FromUtf8(told.Text), u"The file could not be written."_s);
    QCOMPARE(FromUtf8(told.Title), u"Zenovaris Character Generator"_s);
    QVERIFY(p.Click(Control::Command5).What == TaskKind::Quit);
}

void TestFormModel::ResultLineOfEachAction_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<Control>("control");  // clicked; Text3 means Return in the name box
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("draws");  // a positive value is a 2..12 roll, a negative one a die of -value
    QTest::addColumn<int>("clicks");        // the same click, made this many times; the last one is told
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("prompt");
    const QStringList none;
    QTest::newRow("New Character: the profile rolled")
        << int(Scene::Start) << Control::Command1 << QString() << QList<int>{7, 8, 6, 9, 10, 11} << 1
        << u"New character: Strength 7, Dexterity 8, Endurance 6, Intelligence 9, Education 10, Social 11."_s
        << QStringList{u"Select service in which you wish to enlist."_s};
    QTest::newRow("a service joined: the first term's figures")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 12} << 1
        << u"Service: Navy. Terms: 1. Age: 22 years."_s
        << QStringList{u"You have successfully enlisted."_s, u"You have survived this term of service."_s,
                       u"Select Acquired Skills."_s};
    QTest::newRow("drafted: the service the draft chose, and its automatic skill")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{2, -3, 12} << 1
        << u"Service: Army. Terms: 1. Age: 22 years. Automatic Rifle-1 gained."_s
        << QStringList{u"Your application to enlist failed. You have been drafted."_s,
                       u"You have survived this term of service."_s, u"Select Acquired Skills."_s};
    QTest::newRow("a death: the prompt's lines as the box holds them")
        << int(Scene::Services) << Control::List1 << u"Navy"_s << QList<int>{12, 2} << 1
        << u"Service: Navy. Terms: 1. Age: 22 years."_s
        << QStringList{u"You have successfully enlisted."_s, u"You have died during this term of service."_s,
                       u"Start New Character."_s};
    QTest::newRow("a characteristic raised") << int(Scene::Tables) << Control::List2 << u"Personal Development"_s
                                             << QList<int>{-1} << 1 << u"Strength raised to 8."_s << none;
    QTest::newRow("a skill gained") << int(Scene::Tables) << Control::List2 << u"Service Skills"_s << QList<int>{-1}
                                    << 1 << u"Ship's Boat-1 gained."_s << none;
    QTest::newRow("a skill raised again") << int(Scene::Tables) << Control::List2 << u"Advanced Education"_s
                                          << QList<int>{-2, -2} << 2 << u"Mechanical-2 gained."_s
                                          << QStringList{u"Do you want to re-enlist for another term?"_s};
    QTest::newRow("a cascade opened") << int(Scene::Tables) << Control::List2 << u"Service Skills"_s << QList<int>{-5}
                                      << 1 << u"Choose a blade in the Cascade Skills Table."_s << none;
    QTest::newRow("the last roll: the question follows the skill")
        << int(Scene::LastRoll) << Control::List2 << u"Service Skills"_s << QList<int>{-4} << 1 << u"Gunnery-1 gained."_s
        << QStringList{u"Do you want to re-enlist for another term?"_s};
    QTest::newRow("Yes: the next term's figures")
        << int(Scene::Question) << Control::Command6 << QString() << QList<int>{12, 12, 2} << 1
        << u"Terms: 2. Age: 26 years."_s
        << QStringList{u"You have re-enlisted for another term."_s, u"You have survived this term of service."_s,
                       u"Select Acquired Skills."_s};
    const QStringList nextTerm{u"You have re-enlisted for another term."_s, u"You have survived this term of service."_s,
                               u"Select Acquired Skills."_s};
    QTest::newRow("aging: what it lowered")
        << int(Scene::ThreeTerms) << Control::Command6 << QString() << QList<int>{12, 12, 2, 2, 12, 12} << 1
        << u"Terms: 4. Age: 34 years. Strength lowered to 1."_s << nextTerm;
    // A crisis roll of 7 (1 to 11) is drawn as a 2-to-12 roll of 8.
    QTest::newRow("an aging crisis: only the lines the box keeps")
        << int(Scene::FourTerms) << Control::Command6 << QString() << QList<int>{12, 12, 2, 2, 12, 12, 8} << 1
        << u"Terms: 5. Age: 38 years. Strength lowered to 0."_s
        << QStringList{u"You have died due to an aging crisis."_s, u"Start New Character."_s};
    QTest::newRow("No granted: mustered out, nothing else to tell")
        << int(Scene::Question) << Control::Command7 << QString() << QList<int>{5} << 1 << QString()
        << QStringList{u"You have mustered-out of service."_s, u"Select which mustering out table to use."_s};
    QTest::newRow("a passage") << int(Scene::Muster) << Control::Command6 << QString() << QList<int>{-1} << 1
                               << u"Benefit: Low Passage."_s
                               << QStringList{u"You have received a benefit."_s, u"Enter character name."_s};
    QTest::newRow("a passage held already, which the record does not show")
        << int(Scene::MusterTwice) << Control::Command6 << QString() << QList<int>{-1, -1} << 2
        << u"Benefit: Low Passage."_s << QStringList{u"You have received a benefit."_s, u"Enter character name."_s};
    QTest::newRow("a benefit that raises a characteristic")
        << int(Scene::Muster) << Control::Command6 << QString() << QList<int>{-3} << 1
        << u"Benefit: Education raised to 9."_s
        << QStringList{u"You have received a benefit."_s, u"Enter character name."_s};
    QTest::newRow("a weapon: its cascade is the next choice")
        << int(Scene::Muster) << Control::Command6 << QString() << QList<int>{-4} << 1
        << u"Benefit: a weapon. Choose a blade in the Cascade Skills Table."_s
        << QStringList{u"You have received a benefit."_s};
    QTest::newRow("the weapon chosen") << int(Scene::Muster) << Control::List3 << u"Cutlass"_s << QList<int>{-4} << 1
                                       << u"Cutlass-1 gained."_s << QStringList{u"Enter character name."_s};
    QTest::newRow("a membership") << int(Scene::Muster) << Control::Command6 << QString() << QList<int>{-5} << 1
                                  << u"Benefit: Aid Society membership."_s
                                  << QStringList{u"You have received a benefit."_s, u"Enter character name."_s};
    QTest::newRow("cash") << int(Scene::Muster) << Control::Command7 << QString() << QList<int>{-4} << 1
                          << u"Cash: 10000 credits."_s
                          << QStringList{u"You have received cash."_s, u"Enter character name."_s};
    QTest::newRow("cash again: what it added and the whole")
        << int(Scene::MusterTwice) << Control::Command7 << QString() << QList<int>{-1, -2} << 2
        << u"Cash: 5000 credits, 6000 credits in all."_s
        << QStringList{u"You have received cash."_s, u"Enter character name."_s};
    QTest::newRow("View: the sheet") << int(Scene::Name) << Control::Command2 << QString() << QList<int>{} << 1
                                     << u"The character sheet is shown."_s << none;
    QTest::newRow("Return in the name box: the sheet")
        << int(Scene::Name) << Control::Text3 << QString() << QList<int>{} << 1 << u"The character sheet is shown."_s << none;
    QTest::newRow("View with no name: nothing shown, and said so")
        << int(Scene::Name) << Control::Command2 << u""_s << QList<int>{} << 1 << u"The name box is empty."_s << none;
    QTest::newRow("Print") << int(Scene::Sheet) << Control::Command4 << QString() << QList<int>{} << 1
                           << u"Printing the sheet."_s << none;
}

void TestFormModel::ResultLineOfEachAction()
{
    QFETCH(int, scene);
    QFETCH(Control, control);
    QFETCH(QString, item);
    QFETCH(QList<int>, draws);
    QFETCH(int, clicks);
    QFETCH(QString, result);
    QFETCH(QStringList, prompt);
    Player p;
    PlayInto(p, Scene(scene));
    // The cascade rows start from the weapon benefit's list.
    if (control == Control::List3) {
        p.Dice.OneToSix(-draws.takeFirst());
        p.Click(Control::Command6);
    }
    for (int draw : draws) draw < 0 ? p.Dice.OneToSix(-draw) : p.Dice.TwoToTwelve(draw);
    if (control == Control::Command2 && !item.isNull()) p.TypeName(item.toStdString());
    const unsigned revision = p.Model.State().Spoken.Revision;
    for (int i = 0; i < clicks; ++i) {
        if (control == Control::Text3)
            p.Model.ReturnInNameBox(p.Unedited(Control::Text3));
        else
            p.Click(control, item.toStdString());
    }
    QCOMPARE(p.Dice.Pending(), 0);
    QCOMPARE(p.Dice.Overruns(), 0);
    const Announcement& spoken = p.Model.State().Spoken;
    QCOMPARE(spoken.Revision, revision + unsigned(clicks));  // each action is told once
    QCOMPARE(FromUtf8(spoken.Result), result);
    QStringList lines;
    for (const std::string& line : spoken.Prompt) lines << FromUtf8(line);
    QCOMPARE(lines, prompt);
    QCOMPARE(FromUtf8(spoken.Text()), (QStringList{result} + prompt).join(u' ').trimmed());
}

// A save or a print the screen carried out is told once it is done; a failure is the message the
// screen shows, which speaks for itself.
void TestFormModel::SavesAndPrintsAreTold()
{
    Player p;
    p.ToSheet();
    auto told = [&p] { return FromUtf8(p.Model.State().Spoken.Result); };
    const unsigned shown = p.Model.State().Spoken.Revision;
    p.Click(Control::Command3);
    QCOMPARE(p.Model.State().Spoken.Revision, shown);  // the dialog speaks for itself
    p.Model.Reported("");
    QCOMPARE(told(), u"The sheet is saved."_s);
    p.Click(Control::Command3);
    const unsigned saved = p.Model.State().Spoken.Revision;
    p.Model.Reported("The disk is full.");
    QCOMPARE(p.Model.State().Spoken.Revision, saved);
    // A print in the background, with a save between: each is told as itself.
    p.Click(Control::Command4);
    QCOMPARE(told(), u"Printing the sheet."_s);
    p.Model.PrintUnderWay(Control::Command4);
    p.Click(Control::Command3);
    p.Model.Reported("");
    QCOMPARE(told(), u"The sheet is saved."_s);
    p.Model.Printed("", Control::Command3);
    QCOMPARE(told(), u"The sheet is sent to the printer."_s);
    const unsigned printed = p.Model.State().Spoken.Revision;
    p.Click(Control::Command4);
    p.Model.PrintUnderWay(Control::Command4);
    p.Model.Printed("The printer is out of paper.", Control::Command3);
    QCOMPARE(p.Model.State().Spoken.Revision, printed + 1);  // only the click
    // A screen that prints at once reports the print as done.
    p.Click(Control::Command4);
    p.Model.Reported("");
    QCOMPARE(told(), u"The sheet is sent to the printer."_s);
}

QTEST_APPLESS_MAIN(TestFormModel)
#include "TestFormModel.moc"
