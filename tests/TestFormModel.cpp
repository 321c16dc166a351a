#include <QtTest>

#include <string>

#include "FormModel.h"
#include "ScriptedSource.h"

using namespace Qt::StringLiterals;

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The boxes as the model last wrote them: what a screen hands in when the user typed nothing.
ScreenInput Unedited(const FormModel& model, Control focus = Control::None)
{
    const FormState& state = model.State();
    return {state[Control::Text1].Text, state[Control::Text2].Text, state[Control::Text3].Text,
            state[Control::Text4].Text, focus};
}

}  // namespace

class TestFormModel : public QObject {
    Q_OBJECT
private slots:
    void PromptWritesKeepWhatTheUserTyped_data();
    void PromptWritesKeepWhatTheUserTyped();
};

void TestFormModel::PromptWritesKeepWhatTheUserTyped_data()
{
    QTest::addColumn<int>("write");  // 0 SetPrompt, 1 AppendPrompt, 2 AppendPromptNoBreak, 3 SetPromptNoBreak
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("SetPrompt discards the typed text") << 0 << u"my note"_s << u"Go.\r\n"_s;
    // Traced: SetPrompt("Old.") leaves "Old.\r\n", the user makes it "Old.\r\nmy note", and the
    // append adds "Go.\r\n" straight after. A break is added behind the message, never in front of
    // it, so the typed text and the message share a line.
    QTest::newRow("AppendPrompt follows the typed text") << 1 << u"my note"_s << u"Old.\r\nmy noteGo.\r\n"_s;
    QTest::newRow("AppendPrompt after a typed break") << 1 << u"my note\r\n"_s << u"Old.\r\nmy note\r\nGo.\r\n"_s;
    QTest::newRow("AppendPromptNoBreak adds no break") << 2 << u""_s << u"Old.\r\nGo."_s;
    QTest::newRow("SetPromptNoBreak holds exactly the message") << 3 << u"x"_s << u"Go."_s;
}

void TestFormModel::PromptWritesKeepWhatTheUserTyped()
{
    QFETCH(int, write);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ScriptedSource source;
    FormModel model(source);
    model.SetPrompt("Old.");
    // The user types at the end of the prompt; a click on a label hands the text in and does nothing else.
    ScreenInput input = Unedited(model);
    input.Text2 += Utf8(typed);
    model.Click(Control::Label1, "", input);
    const std::string message = "Go.";
    switch (write) {
    case 0: model.SetPrompt(message); break;
    case 1: model.AppendPrompt(message); break;
    case 2: model.AppendPromptNoBreak(message); break;
    default: model.SetPromptNoBreak(message); break;
    }
    QCOMPARE(FromUtf8(model.State()[Control::Text2].Text), expected);
}

// Supplies a main without any application object, so no test in this class may use widgets or need
// an event loop.
QTEST_APPLESS_MAIN(TestFormModel)
#include "TestFormModel.moc"
