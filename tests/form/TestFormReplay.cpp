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
#include "LogLines.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// The program's own dice, reseeded at New Character from a repeatable stream of seeds, not the
// clock; counts how New Character reseeded them.
class Engine final : public EngineSource {
public:
    // The constructor draws the first seed itself, so fresh is already 1 before a model exists.
    // Tests therefore compare against a count taken earlier and not against zero.
    explicit Engine(std::uint64_t seeds) : seeds_(seeds) { ReseedFromClock(); }
    void ReseedFromClock() override
    {
        ++fresh;
        // Marks the time in which a fresh seed is being set. A call to Reseed that arrives within
        // it belongs to that fresh seed and must stay out of fromCodes.
        freshening_ = true;
        ReseedEngine(seeds_());
        freshening_ = false;
    }
    bool Reseed(const DiceSeed& seed) override
    {
        // Counted before the base class runs, so a seed that it turns down counts as well.
        if (!freshening_) ++fromCodes;
        return EngineSource::Reseed(seed);
    }
    int fresh = 0, fromCodes = 0;

private:
    // The constructor's number fixes this stream, so a failing run can be repeated with the same
    // characters.
    std::mt19937_64 seeds_;
    bool freshening_ = false;
};

// What the screen shows, the revisions and what the last action changed left out.
struct Shown {
    // These are copies, so a snapshot keeps its content while the model it came from is clicked
    // further.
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

// Stops at the first control that differs and puts its name in differs; focus and Tab order are
// looked at once the controls agree. When the two are equal, differs is left as it was. Both
// snapshots need at least kControls entries.
bool Same(const Shown& a, const Shown& b, QString& differs)
{
    for (std::size_t i = 0; i < kControls; ++i) {
        const ControlState &x = a.Controls[i], &y = b.Controls[i];
        // A hidden sheet box keeps the text of a sheet shown before; nobody sees it.
        const bool textShown = x.Visible || y.Visible;
        // Text counts as soon as one of the two windows shows the box. Caption, enabled state and
        // items are compared for hidden controls too.
        if (x.Caption != y.Caption || (textShown && x.Text != y.Text) || x.Enabled != y.Enabled || x.Visible != y.Visible ||
            x.Items != y.Items) {
            differs = QString::fromUtf8(NameOf(static_cast<Control>(i)));
            return false;
        }
    }
    if (a.Focus != b.Focus) differs = u"the focus"_s;
    else if (a.TabOrder != b.TabOrder) differs = u"the Tab order"_s;
    return a.Focus == b.Focus && a.TabOrder == b.TabOrder;
}

// The input of a user who has typed nothing: the four texts go back just as the model holds them.
// A test that wants typing changes a field of the result before the click.
ScreenInput AsShown(const FormModel& model, Control focus)
{
    const FormState& state = model.State();
    return {state[Control::Text1].Text, state[Control::Text2].Text, state[Control::Text3].Text, state[Control::Text4].Text,
            focus};
}

// Every open choice at this moment, as a user could click it: a list item or a button.
std::vector<std::pair<Control, std::string>> Choices(const FormModel& model)
{
    // Holds copies of the item texts, so an entry stays usable while the click made from it
    // changes the model's lists. The order is fixed, lists first and then buttons, which keeps a
    // seeded run repeatable.
    std::vector<std::pair<Control, std::string>> open;
    for (Control list : {Control::List1, Control::List2, Control::List3}) {
        const ControlState& state = model.State()[list];
        // Items left in a disabled list are no choice. An empty result thus means that there is
        // nothing to decide; callers then look at Command2 to tell a finished character from a
        // dead one.
        if (state.Enabled)
            for (const std::string& item : state.Items) open.emplace_back(list, item);
    }
    for (Control button : {Control::Command6, Control::Command7})
        if (model.State()[button].Enabled) open.emplace_back(button, std::string());
    return open;
}

}  // namespace

// QTest calls the slots by name and feeds a test from the slot of the same name ending in _data,
// so such a pair must be renamed together.
class TestFormReplay : public QObject {
    Q_OBJECT
private slots:
    void EveryActionsCodeRebuildsTheWindow();
    void CodesThatCannotBePlayedChangeNothing_data();
    void CodesThatCannotBePlayedChangeNothing();
    void JsonSaveCarriesTheCodeAndTheLog();
    void OnlyNewCharacterReseeds();
    void DiceLinesInWords_data();
    void DiceLinesInWords();
};

// Careers played by random clicks, names typed, sheets viewed and saved: after each action the
// code rebuilds, in a model of its own, the window as the last choice left it. Each career is
// played in a window of its own: the name box that an earlier career opened stays open, and the
// skills heading that an earlier death greyed stays grey, and neither is in a character's code.
void TestFormReplay::EveryActionsCodeRebuildsTheWindow()
{
    // One engine serves all the careers, and its seed stream runs on from one to the next, so they
    // do not start alike. The fixed numbers 31 and 7 make the whole run repeatable.
    Engine dice(31);
    std::mt19937_64 user(7);
    // The window that a code is expected to rebuild. It is renewed after New Character and after a
    // choice, but not after the name, View or Save, since a code does not hold those.
    Shown afterChoice;
    int actions = 0, checked = 0;
    for (int career = 0; career < 400; ++career) {
        FormModel model(dice);
        QCOMPARE(QString::fromStdString(model.ReplayCode()), QString());  // no character yet
        model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
        afterChoice = ShownBy(model);
        // The limit of 200 ends a career whose Command2 stays enabled: with no choices left, the
        // naming and saving would otherwise go round for ever.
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
                // The list is not empty here, so the remainder is a valid index: a draw of 17 with
                // 5 open choices picks index 2.
                const auto& [control, item] = open[user() % open.size()];
                model.Click(control, item, AsShown(model, control));
                afterChoice = ShownBy(model);
            }
            ++actions;
            const std::string code = model.ReplayCode();
            // Seeded differently from the played engine, and New Character is never clicked on its
            // model. What the rebuilt window shows must therefore come from the code.
            Engine other(99);
            FormModel rebuilt(other);
            // Replay answers with an empty string on success and otherwise with the message for
            // the user.
            const std::string problem = rebuilt.Replay(code);
            QVERIFY2(problem.empty(), problem.c_str());
            QString differs;
            // Compared with the window after the last choice, not with the played model as it is
            // now, which may have gone on to a name and a sheet.
            QVERIFY2(Same(ShownBy(rebuilt), afterChoice, differs), qPrintable(u"after action %1: %2"_s.arg(actions).arg(differs)));
            // The logs of both models must agree too, except while the played window shows Text4,
            // when a difference is let through.
            QVERIFY(rebuilt.Record() == model.Record() || model.State()[Control::Text4].Visible);
            QCOMPARE(rebuilt.ReplayCode(), code);
            ++checked;
        }
    }
    // Guards against a test that passes because it did nothing: if Choices came back empty at
    // once, the loops would end without a single check. With 400 careers, the bound asks for more
    // than five checked actions each on average.
    QVERIFY2(checked > 2000, qPrintable(QString::number(checked)));
}

void TestFormReplay::CodesThatCannotBePlayedChangeNothing_data()
{
    // The column names must match the QFETCH names in the test, which looks them up by name at run
    // time.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << u"the replay code is empty"_s;
    QTest::newRow("another version") << u"CKg8CAEYQz"_s << u"the replay code is of version 2, and this program reads codes of version 1"_s;
    QTest::newRow("cut short") << u"BKg8CAEYQ"_s << u"the replay code is cut short: 1 character is missing"_s;
    // Ten characters long, one more than the code cut short above, so the length passes and the
    // check character is what fails.
    QTest::newRow("a character changed") << u"BKg8CAEYQy"_s << u"the replay code is damaged: its check character does not match the rest"_s;
}

void TestFormReplay::CodesThatCannotBePlayedChangeNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    Engine dice(5);
    FormModel model(dice);
    // Starts a character and makes one choice, so that there is a window, a record and a code
    // which a refused replay could spoil.
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    model.Click(Control::List1, "Army", AsShown(model, Control::List1));
    const Shown before = ShownBy(model);
    const CharacterRecord record = model.Record();
    const std::string codeBefore = model.ReplayCode();
    // Both kinds of reseeding are added up, so either one during the refused replay would show.
    const int reseeds = dice.fresh + dice.fromCodes;
    QCOMPARE(QString::fromStdString(model.Replay(code.toStdString())), message);
    QString differs;
    QVERIFY2(Same(ShownBy(model), before, differs), qPrintable(differs));
    // Same looks at the window alone, so the record and the code need checks of their own.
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
    // Goes on, with new characters where needed, until one lives to the point where Command2
    // opens. There is no step limit; the fixed seeds make the path repeatable.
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
    // Added after View has filled the box, because the click takes the sheet's text from the
    // input. The check below expects a line break after this last line, which the save adds.
    input.Text4 += "\r\nwritten in";
    const Task task = model.Click(Control::Command3, {}, input);
    QCOMPARE(task.What, TaskKind::ChooseFileAndSave);
    // The click hands back the JSON in the task, so the test needs no file. Text that does not
    // parse would give an empty object, and the version would then read as 0.
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(task.Json)).object();
    // The number of the save format, separate from the version inside the replay code, which the
    // messages above give as 1.
    QCOMPARE(saved.value(u"version"_s).toInt(), 2);
    QCOMPARE(saved.value(u"replay"_s).toString().toStdString(), model.ReplayCode());
    QVERIFY(saved.value(u"sheet"_s).toString().endsWith(u"written in\r\n"_s));
    std::string log;
    AppendLogJson(log, model.Record());
    // Both sides are parsed first, so spacing does not matter. The size check that follows keeps
    // two empty arrays from passing as equal.
    QCOMPARE(saved.value(u"log"_s).toArray(), QJsonDocument::fromJson(QByteArray::fromStdString(log)).array());
    QVERIFY(saved.value(u"log"_s).toArray().size() > 10);

    Engine other(1);
    FormModel rebuilt(other);
    QCOMPARE(QString::fromStdString(rebuilt.Replay(model.ReplayCode())), QString());
    // Shows that the replay ran through to the end of the career, where a name can be entered.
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
    // Taken before any choice, so replaying it later must undo the choices made in the loop below.
    const std::string code = model.ReplayCode();
    for (int i = 0; i < 40 && !Choices(model).empty(); ++i) {
        const auto open = Choices(model);
        model.Click(open.front().first, open.front().second, AsShown(model, open.front().first));
    }
    QCOMPARE(dice.fresh, atStart + 1);
    // Also proves that the fresh seed of New Character was not counted as one from a code.
    QCOMPARE(dice.fromCodes, 0);
    QCOMPARE(QString::fromStdString(model.Replay(code)), QString());
    QCOMPARE(dice.fresh, atStart + 1);
    // A lower bound, so a replay may set its seed more than once.
    QVERIFY(dice.fromCodes >= 1);
    QCOMPARE(model.ReplayCode(), code);
    model.Click(Control::Command1, {}, AsShown(model, Control::Command1));
    QCOMPARE(dice.fresh, atStart + 2);
    QVERIFY(model.ReplayCode() != code);
}

// Lets QTest hold a LogEntry in a data column. It has to stand at global scope, ahead of the
// functions that use the type there.
Q_DECLARE_METATYPE(LogEntry)

void TestFormReplay::DiceLinesInWords_data()
{
    QTest::addColumn<LogEntry>("entry");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("line");
    // A roll: its step, dice, term, die, modifier, number needed, detail and amount.
    const auto roll = [](LogStep step, DiceForm form, int term, int rolled, int modifier = 0, int needed = 0, int detail = 0,
                         int amount = 0) {
        LogEntry entry;
        entry.Step = step, entry.Form = form, entry.Term = static_cast<std::uint16_t>(term);
        entry.Rolled = static_cast<std::int8_t>(rolled), entry.Modifier = static_cast<std::int8_t>(modifier);
        // A needed number of 0 means that the roll had no target, and Succeeded stays false.
        // Otherwise reaching the number is enough: 9 + 1 against 10 succeeds, 4 + 3 against 8 does
        // not. The narrow fields take small numbers, while Amount is stored uncast for sums such
        // as 100000.
        entry.Needed = static_cast<std::int8_t>(needed), entry.Succeeded = needed != 0 && rolled + modifier >= needed;
        entry.Detail = static_cast<std::uint8_t>(detail), entry.Amount = amount;
        return entry;
    };
    using S = LogStep;
    constexpr DiceForm k212 = DiceForm::TwoToTwelve, k16 = DiceForm::OneToSix, k111 = DiceForm::OneToEleven;
    auto row = [](const char* name, LogEntry entry, const char* service, const char* line) {
        // The expected lines hold a middle dot, which is not ASCII, hence UTF-8 for them.
        QTest::newRow(name) << entry << QString::fromLatin1(service) << QString::fromUtf8(line);
    };
    row("survival with a modifier", roll(S::Survival, k212, 2, 7, 1, 6), "Navy",
        "Term 2 · Survival: rolled 7 (2 to 12) + 1 = 8, needed 6: survived.");
    // With a modifier of 0 the line leaves out the sum, so there is no "+ 0 = 4".
    row("death in service, no modifier", roll(S::Survival, k212, 3, 4, 0, 5), "Army", "Term 3 · Survival: rolled 4 (2 to 12), needed 5: died.");
    // Term 0 reads as "Before service", and Detail 5 names the characteristic. What Detail means
    // depends on the step: a service for the draft, a rank for a promotion, a table for a skill
    // roll.
    row("a characteristic", roll(S::Characteristic, k212, 0, 12, 0, 0, 5), "", "Before service · Social: rolled 12 (2 to 12).");
    row("refused", roll(S::Enlistment, k212, 0, 4, 3, 8, 0), "", "Before service · Navy enlistment: rolled 4 (2 to 12) + 3 = 7, needed 8: refused.");
    row("drafted", roll(S::Draft, k16, 0, 4, 0, 0, 3), "Scouts", "Before service · Draft: rolled 4 (1 to 6): Scouts.");
    row("commissioned", roll(S::Commission, k212, 2, 9, 1, 10, 0), "Navy", "Term 2 · Commission: rolled 9 (2 to 12) + 1 = 10, needed 10: commissioned, Ensign.");
    row("no commission in the Scouts", roll(S::Commission, k212, 2, 12), "Scouts", "Term 2 · Commission: rolled 12 (2 to 12): none in this service.");
    row("promoted", roll(S::Promotion, k212, 5, 6, 0, 5, 2, 1), "Army", "Term 5 · Promotion: rolled 6 (2 to 12), needed 5: promoted to Major.");
    // The roll succeeds, 11 + 1 = 12 against 10, but Amount is 0 where the promoted row has 1.
    // That alone turns the wording into "at the top rank already".
    row("at the top rank", roll(S::Promotion, k212, 9, 11, 1, 10, 0, 0), "Navy",
        "Term 9 · Promotion: rolled 11 (2 to 12) + 1 = 12, needed 10: at the top rank already.");
    row("a skill", roll(S::SkillRoll, k16, 1, 2, 0, 0, 1), "Navy", "Term 1 · Service Skills: rolled 2 (1 to 6): Vacc Suit +1.");
    row("a characteristic lost", roll(S::SkillRoll, k16, 1, 6, 0, 0, 0), "Other", "Term 1 · Personal Development: rolled 6 (1 to 6): Social -1.");
    row("a cascade", roll(S::SkillRoll, k16, 4, 1, 0, 0, 2), "Army", "Term 4 · Advanced Education: rolled 1 (1 to 6): a vehicle cascade.");
    row("re-enlisted", roll(S::Reenlistment, k212, 3, 6, 0, 6), "Navy", "Term 3 · Re-enlistment: rolled 6 (2 to 12), needed 6: re-enlisted.");
    row("kept on after No", roll(S::MandatoryReenlistment, k212, 3, 12, 0, 12), "Navy",
        "Term 3 · After No: rolled 12 (2 to 12), needed 12: serves another term.");
    // Missing the number is what retires the character: 11 falls short of 12. In the row before, a
    // 12 against 12 keeps him serving.
    row("retired", roll(S::Retirement, k212, 7, 11, 0, 12), "Navy", "Term 7 · Retirement roll: rolled 11 (2 to 12), needed 12: retired.");
    // Detail 2 picks Endurance and Amount gives the points lost. In the next row 8 meets the
    // needed 8, so nothing is lost.
    row("aged", roll(S::Aging, k212, 12, 3, 0, 9, 2, 2), "Navy", "Term 12 · Aging, Endurance: rolled 3 (2 to 12), needed 9: Endurance -2.");
    row("not aged", roll(S::Aging, k212, 4, 8, 0, 8, 0, 0), "Navy", "Term 4 · Aging, Strength: rolled 8 (2 to 12), needed 8: no loss.");
    row("a crisis survived", roll(S::AgingCrisis, k111, 12, 8, 0, 8, 1), "Navy",
        "Term 12 · Aging crisis, Dexterity: rolled 8 (1 to 11), needed 8: survived, Dexterity 1.");
    row("a crisis that kills", roll(S::AgingCrisis, k111, 12, 7, 0, 8, 0), "Navy", "Term 12 · Aging crisis, Strength: rolled 7 (1 to 11), needed 8: died.");
    // The modified total picks the benefit, 6 + 1 = 7, a place the die alone cannot reach. The
    // term is 5, yet the line opens with "Mustering out".
    row("a benefit with the rank's modifier", roll(S::Benefit, k16, 5, 6, 1), "Merchants",
        "Mustering out · Benefit: rolled 6 (1 to 6) + 1 = 7: Free Trader Starship (type A).");
    row("a weapon benefit", roll(S::Benefit, k16, 3, 4), "Army", "Mustering out · Benefit: rolled 4 (1 to 6): a gun cascade.");
    row("a benefit of nothing", roll(S::Benefit, k16, 3, 6), "Other", "Mustering out · Benefit: rolled 6 (1 to 6): nothing.");
    row("cash with Gambling's modifier", roll(S::Cash, k16, 2, 6, 1, 0, 0, 100000), "Other",
        "Mustering out · Cash: rolled 6 (1 to 6) + 1 = 7: 100000 credits.");
}

void TestFormReplay::DiceLinesInWords()
{
    QFETCH(LogEntry, entry);
    QFETCH(QString, service);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(LogLine(entry, service.toStdString())), line);
    // A choice has no line of its own.
    LogEntry choice;
    // Checked again with each row's service, since an empty line is expected whatever the service
    // is.
    choice.Step = LogStep::ChoseSkillTable;
    QCOMPARE(QString::fromStdString(LogLine(choice, service.toStdString())), QString());
}

// Runs the tests without creating an application object; the model is driven directly and no real
// window is opened.
QTEST_APPLESS_MAIN(TestFormReplay)
#include "TestFormReplay.moc"
