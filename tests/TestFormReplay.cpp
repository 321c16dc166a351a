// The form model's replay code: after every action it names the window as the user's choices
// left it, a model started from it draws the same window, a code that cannot be played changes
// nothing, and the JSON save carries the code and the log.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <random>
#include <string>
#include <vector>

#include "CharacterJson.h"
#include "EngineSource.h"
#include "FormModel.h"

using namespace Qt::StringLiterals;

namespace {

// The program's own dice, reseeded at New Character from a repeatable stream of seeds, not the
// clock; counts how New Character reseeded them.
class Engine final : public EngineSource {
public:
    explicit Engine(std::uint64_t seeds) : seeds_(seeds) { ReseedFromClock(); }
    void ReseedFromClock() override
    {
        ++fresh;
        freshening_ = true;
        ReseedEngine(seeds_());
        freshening_ = false;
    }
    bool Reseed(const DiceSeed& seed) override
    {
        if (!freshening_) ++fromCodes;
        return EngineSource::Reseed(seed);
    }
    int fresh = 0, fromCodes = 0;

private:
    std::mt19937_64 seeds_;
    bool freshening_ = false;
};

// What the screen shows, the revisions and what the last action changed left out.
struct Shown {
    std::vector<ControlState> Controls;
    Control Focus;
    std::vector<Control> TabOrder;
};

Shown ShownBy(const FormModel& model)
{
    Shown shown{model.State().Controls, model.State().Focus, model.State().TabOrder};
    for (ControlState& control : shown.Controls) control.Revision = 0, control.MeaningChanged = false;
    return shown;
}

bool Same(const Shown& a, const Shown& b, QString& differs)
{
    for (std::size_t i = 0; i < kControls; ++i) {
        const ControlState &x = a.Controls[i], &y = b.Controls[i];
        // A hidden sheet box keeps the text of a sheet shown before; nobody sees it.
        const bool textShown = x.Visible || y.Visible;
        if (x.Caption != y.Caption || (textShown && x.Text != y.Text) || x.Enabled != y.Enabled || x.Visible != y.Visible ||
            x.Items != y.Items) {
            differs = QString::fromUtf8(ControlName(static_cast<Control>(i)));
            return false;
        }
    }
    if (a.Focus != b.Focus) differs = u"the focus"_s;
    else if (a.TabOrder != b.TabOrder) differs = u"the Tab order"_s;
    return a.Focus == b.Focus && a.TabOrder == b.TabOrder;
}

ScreenInput AsShown(const FormModel& model, Control focus)
{
    const FormState& state = model.State();
    return {state[Control::Text1].Text, state[Control::Text2].Text, state[Control::Text3].Text, state[Control::Text4].Text,
            focus};
}

// Every open choice at this moment, as a user could click it: a list item or a button.
std::vector<std::pair<Control, std::string>> Choices(const FormModel& model)
{
    std::vector<std::pair<Control, std::string>> open;
    for (Control list : {Control::List1, Control::List2, Control::List3}) {
        const ControlState& state = model.State()[list];
        if (state.Enabled)
            for (const std::string& item : state.Items) open.emplace_back(list, item);
    }
    for (Control button : {Control::Command6, Control::Command7})
        if (model.State()[button].Enabled) open.emplace_back(button, std::string());
    return open;
}

}  // namespace

class TestFormReplay : public QObject {
    Q_OBJECT
private slots:
    void EveryActionsCodeRebuildsTheWindow();
    void CodesThatCannotBePlayedChangeNothing_data();
    void CodesThatCannotBePlayedChangeNothing();
    void JsonSaveCarriesTheCodeAndTheLog();
    void OnlyNewCharacterReseeds();
};

// Careers played by random clicks, names typed, sheets viewed and saved: after each action the
// code rebuilds, in a model of its own, the window as the last choice left it. Each career is
// played in a window of its own: the name box that an earlier career opened stays open, and the
// skills heading that an earlier death greyed stays grey, and neither is in a character's code.
void TestFormReplay::EveryActionsCodeRebuildsTheWindow()
{
    Engine dice(31);
    std::mt19937_64 user(7);
    Shown afterChoice;
    int actions = 0, checked = 0;
    for (int career = 0; career < 400; ++career) {
        FormModel model(dice);
        QCOMPARE(QString::fromStdString(model.ReplayCode()), QString());  // no character yet
        model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
        afterChoice = ShownBy(model);
        for (int step = 0; step < 200; ++step) {
            const auto open = Choices(model);
            if (open.empty()) {
                // The name, then View and Save, as a user ends a career: none of it is a choice.
                if (!model.State()[Control::Command2].Enabled) break;
                ScreenInput input = AsShown(model, Control::Command2);
                input.Text3 = "Kim";
                model.Click(Control::Command2, {}, input);
                model.Click(Control::Command3, {}, AsShown(model, Control::Command3));
            } else {
                const auto& [control, item] = open[user() % open.size()];
                model.Click(control, item, AsShown(model, control));
                afterChoice = ShownBy(model);
            }
            ++actions;
            const std::string code = model.ReplayCode();
            Engine other(99);
            FormModel rebuilt(other);
            const std::string problem = rebuilt.Replay(code);
            QVERIFY2(problem.empty(), problem.c_str());
            QString differs;
            QVERIFY2(Same(ShownBy(rebuilt), afterChoice, differs), qPrintable(u"after action %1: %2"_s.arg(actions).arg(differs)));
            QVERIFY(rebuilt.Record() == model.Record() || model.State()[Control::Text4].Visible);
            QCOMPARE(rebuilt.ReplayCode(), code);
            ++checked;
        }
    }
    QVERIFY2(checked > 2000, qPrintable(QString::number(checked)));
}

void TestFormReplay::CodesThatCannotBePlayedChangeNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"the replay code is empty"_s;
    QTest::newRow("another version") << u"CKg8CAEYQz"_s << u"the replay code is of version 2, and this program reads codes of version 1"_s;
    QTest::newRow("cut short") << u"BKg8CAEYQ"_s << u"the replay code is cut short: 1 character is missing"_s;
    QTest::newRow("a character changed") << u"BKg8CAEYQy"_s << u"the replay code is damaged: its check character does not match the rest"_s;
}

void TestFormReplay::CodesThatCannotBePlayedChangeNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    Engine dice(5);
    FormModel model(dice);
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    model.Click(Control::List1, "Army", AsShown(model, Control::List1));
    const Shown before = ShownBy(model);
    const CharacterRecord record = model.Record();
    const std::string codeBefore = model.ReplayCode();
    const int reseeds = dice.fresh + dice.fromCodes;
    QCOMPARE(QString::fromStdString(model.Replay(code.toStdString())), message);
    QString differs;
    QVERIFY2(Same(ShownBy(model), before, differs), qPrintable(differs));
    QVERIFY(model.Record() == record);
    QCOMPARE(model.ReplayCode(), codeBefore);
    QCOMPARE(dice.fresh + dice.fromCodes, reseeds);
}

void TestFormReplay::JsonSaveCarriesTheCodeAndTheLog()
{
    Engine dice(12);
    FormModel model(dice);
    std::mt19937_64 user(3);
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    while (!model.State()[Control::Command2].Enabled) {
        auto open = Choices(model);
        if (open.empty()) {  // died: another character
            model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
            continue;
        }
        const auto& [control, item] = open[user() % open.size()];
        model.Click(control, item, AsShown(model, control));
    }
    ScreenInput input = AsShown(model, Control::Command2);
    input.Text3 = "Kim";
    model.Click(Control::Command2, {}, input);
    // An edit of the sheet goes into the saved sheet, and is in neither the code nor the log.
    input = AsShown(model, Control::Command3);
    input.Text4 += "\r\nwritten in";
    const Task task = model.Click(Control::Command3, {}, input);
    QCOMPARE(task.What, TaskKind::ChooseFileAndSave);
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(task.Json)).object();
    QCOMPARE(saved.value(u"version"_s).toInt(), 2);
    QCOMPARE(saved.value(u"replay"_s).toString().toStdString(), model.ReplayCode());
    QVERIFY(saved.value(u"sheet"_s).toString().endsWith(u"written in\r\n"_s));
    std::string log;
    AppendLogJson(log, model.Record());
    QCOMPARE(saved.value(u"log"_s).toArray(), QJsonDocument::fromJson(QByteArray::fromStdString(log)).array());
    QVERIFY(saved.value(u"log"_s).toArray().size() > 10);

    Engine other(1);
    FormModel rebuilt(other);
    QCOMPARE(QString::fromStdString(rebuilt.Replay(model.ReplayCode())), QString());
    QVERIFY(rebuilt.State()[Control::Command2].Enabled);
    QCOMPARE(rebuilt.State()[Control::Text3].Text, std::string());  // the name is not in the code
}

// New Character reseeds from a fresh seed, a replay from its code's, and nothing else reseeds.
void TestFormReplay::OnlyNewCharacterReseeds()
{
    Engine dice(8);
    FormModel model(dice);
    const int atStart = dice.fresh;
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    QCOMPARE(dice.fresh, atStart + 1);
    const std::string code = model.ReplayCode();
    for (int i = 0; i < 40 && !Choices(model).empty(); ++i) {
        const auto open = Choices(model);
        model.Click(open.front().first, open.front().second, AsShown(model, open.front().first));
    }
    QCOMPARE(dice.fresh, atStart + 1);
    QCOMPARE(dice.fromCodes, 0);
    QCOMPARE(QString::fromStdString(model.Replay(code)), QString());
    QCOMPARE(dice.fresh, atStart + 1);
    QVERIFY(dice.fromCodes >= 1);
    QCOMPARE(model.ReplayCode(), code);
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    QCOMPARE(dice.fresh, atStart + 2);
    QVERIFY(model.ReplayCode() != code);
}

QTEST_APPLESS_MAIN(TestFormReplay)
#include "TestFormReplay.moc"
