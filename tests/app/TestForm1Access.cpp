// The window as a screen-reader user and a low-vision user meet it, on a real X server under a
// real window manager (Xvfb and openbox), with a session bus and an accessibility bus of the
// test's own: the window is named for screen readers, a whole career played by keys is told line
// by line, each result and prompt once and whole, in the accessibility events and in what the
// screen reader (orca, writing its speech to its debug log) says; and on the screen the selected
// item and the focus indicator have the contrast and the thickness they need.

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <algorithm>
#include <cmath>

#include "DesktopUser.h"
#include "Form1Driver.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using namespace DesktopUser;

namespace {

QString FocusName(Form1Driver& d) { return d.Form().focusWidget() ? d.Form().focusWidget()->objectName() : QString(); }

// How long the screen reader and the listener may take to start, or to catch up, on a loaded machine.
constexpr int kStartMs = 120000;
constexpr int kCatchUpMs = 20000;

// Waits, the event loop running all the while, until `ready` holds; false when `ms` pass first.
// QTRY's waits sleep between their looks, and a screen reader's calls to the window, dozens for
// each action, would each wait that long: it would fall behind and drop what it was told.
bool Await(const std::function<bool()>& ready, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (ready() || deadline.hasExpired()) loop.quit();
    });
    look.start(5);
    if (!ready()) loop.exec();
    return ready();
}

// Presses keys through the X server, as DesktopUser::Keys does, the event loop running meanwhile.
void Press(const QStringList& keys)
{
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, QStringList{u"key"_s} + keys);
    QVERIFY(Await([&xdotool] { return xdotool.state() == QProcess::NotRunning; }));
    QCOMPARE(xdotool.exitCode(), 0);
}

void TypeText(const QString& text)
{
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"1"_s, text});
    QVERIFY(Await([&xdotool] { return xdotool.state() == QProcess::NotRunning; }));
    QCOMPARE(xdotool.exitCode(), 0);
}

QStringList Lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The accessibility events the listener wrote (AtSpiEvents.py), of this program only.
QList<QJsonObject> Events(const QString& path)
{
    QList<QJsonObject> events;
    for (const QString& line : Lines(path)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        if (event.value(u"application"_s).toString() == QCoreApplication::applicationName()) events << event;
    }
    return events;
}

// The notifications shown, by the line each one speaks: what a screen reader presents of them.
QStringList Notifications(const QString& path)
{
    QStringList shown;
    for (const QJsonObject& event : Events(path))
        if (event.value(u"type"_s).toString() == u"object:state-changed:showing"_s &&
            event.value(u"role"_s).toString() == u"notification"_s && event.value(u"detail1"_s).toInt() == 1)
            shown << event.value(u"name"_s).toString();
    return shown;
}

// What the screen reader spoke, utterance by utterance, from its debug log.
QStringList Spoken(const QString& log)
{
    static const QRegularExpression kSpeech(u"SPEECH OUTPUT: '(.*)'\\s*\\{"_s);
    QStringList spoken;
    for (const QString& line : Lines(log))
        if (const QRegularExpressionMatch match = kSpeech.match(line); match.hasMatch()) spoken << match.captured(1);
    return spoken;
}

// ---- colours on the screen ----------------------------------------------------------------

double Luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

// The contrast ratio of two colours, as WCAG 2 defines it: 1 to 21.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window as the X server shows it.
QImage Screenshot(Form1& window)
{
    QCoreApplication::processEvents();
    QTest::qWait(200);  // the last repaint reaches the server
    return window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
}

// The selected item of a list as drawn: its back colour (at the row's right end, past the text)
// and the contrast of the text drawn on it, the text colour being the one in the row that stands
// out from the back colour the most.
struct ItemLook {
    QRgb Back = 0;
    double TextContrast = 0;
};

ItemLook SelectedItem(const QImage& shot, Form1& window, QListWidget* list)
{
    QListWidgetItem* item = list->selectedItems().value(0);
    if (item == nullptr) return {};
    const QRect row = list->visualItemRect(item).translated(list->viewport()->mapTo(&window, QPoint(0, 0)));
    ItemLook look;
    look.Back = shot.pixel(row.right() - 3, row.center().y());
    for (int y = row.top() + 1; y < row.bottom(); ++y)
        for (int x = row.left() + 1; x < row.left() + row.width() / 2; ++x)
            look.TextContrast = std::max(look.TextContrast, Contrast(look.Back, shot.pixel(x, y)));
    return look;
}

// The focus indicator of a control, measured across each of its four edges at the edge's middle,
// from 4 pixels outside to 2 inside: the pixels whose colour with the focus differs from their
// colour without it by at least 3:1 (WCAG 2.4.13). Thickness is the least, over the edges, of the
// longest run of such pixels; contrast the least contrast of those pixels, with their own colour
// without the focus and with the pixel beside the run, outside it, with the focus.
struct Indicator {
    int Thickness = 0;
    double Contrast = 0;
    // For the record: the thinnest run, over the edges, of pixels the focus changes at all, and the
    // most they change.
    int Changed = 0;
    double MostChange = 1;
};

Indicator FocusIndicator(const QImage& focused, const QImage& unfocused, const QRect& control)
{
    constexpr double kVisible = 3.0;
    Indicator indicator{1000, 21.0, 1000, 1.0};
    const QPoint middle = control.center();
    const QList<std::pair<QPoint, QPoint>> edges{
        {{middle.x(), control.top()}, {0, -1}},
        {{middle.x(), control.bottom()}, {0, 1}},
        {{control.left(), middle.y()}, {-1, 0}},
        {{control.right(), middle.y()}, {1, 0}},
    };
    for (const auto& [edge, outward] : edges) {
        int run = 0, longest = 0, changedRun = 0, changedLongest = 0;
        double least = 21.0;
        for (int step = -2; step <= 4; ++step) {
            const QPoint at = edge + outward * step;
            const double change = Contrast(focused.pixel(at), unfocused.pixel(at));
            changedRun = focused.pixel(at) != unfocused.pixel(at) ? changedRun + 1 : 0;
            changedLongest = std::max(changedLongest, changedRun);
            indicator.MostChange = std::max(indicator.MostChange, change);
            if (change >= kVisible) {
                ++run;
                least = std::min(least, change);
                const QPoint beyond = at + outward;
                if (step == 4 || Contrast(focused.pixel(beyond), unfocused.pixel(beyond)) < kVisible)
                    least = std::min(least, Contrast(focused.pixel(at), focused.pixel(beyond)));
            } else {
                run = 0;
            }
            longest = std::max(longest, run);
        }
        indicator.Thickness = std::min(indicator.Thickness, longest);
        indicator.Changed = std::min(indicator.Changed, changedLongest);
        indicator.Contrast = std::min(indicator.Contrast, longest > 0 ? least : 1.0);
    }
    return indicator;
}

}  // namespace

class TestForm1Access : public QObject {
    Q_OBJECT
public:
    // Before the application exists: an X server and a window manager, a session bus of the
    // test's own, the listener and the screen reader, listening: a screen reader that starts
    // later turns the application's accessibility on anew, and what it learnt of it before is gone.
    static void initMain()
    {
        XDesktop::OwnDesktop::Start("TestForm1Access");
        XDesktop::OwnSessionBus::Start("TestForm1Access");
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        // The screen reader keeps its settings in memory, not in the user's.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        for (const char* program : {"/usr/bin/python3", "/usr/bin/orca"})
            if (!QFile::exists(QString::fromLatin1(program)))
                XDesktop::OwnDesktop::Fail("python3 and orca are needed (scripts/packages.sh lists them)");
        const QString folder = Scratch().path();
        const auto await = [](const char* what, auto&& ready) {
            for (int waited = 0; !ready(); waited += 50) {
                if (waited > kStartMs) XDesktop::OwnDesktop::Fail(what);
                usleep(50000);
            }
        };
        // The listener first: it hears the screen reader's start as well.
        const QByteArray events = QFile::encodeName(EventsFile());
        std::atexit(StopListening);
        listener_ = XDesktop::Spawn("/usr/bin/python3", {SUPPORT_DIR "/AtSpiEvents.py", events.constData()});
        await("the accessibility listener did not start", [] { return Lines(EventsFile()).value(0) == u"ready"_s; });
        const QByteArray speech = QFile::encodeName(SpeechLog());
        const QByteArray settings = QFile::encodeName(folder + u"/orca"_s);
        QDir().mkpath(folder + u"/orca"_s);
        screenReader_ = XDesktop::Spawn(
            "/usr/bin/python3", {SUPPORT_DIR "/OrcaSpeech.py", "--debug-file", speech.constData(), "-u", settings.constData()});
        // It says so once it listens.
        await("the screen reader did not start", [] { return Spoken(SpeechLog()).contains(u"Screen reader on."_s); });
    }

private slots:
    void ACareerIsToldLineByLine();
    void SelectedItemsStandOut();
    void FocusIsSeenAroundEachControl_data();
    void FocusIsSeenAroundEachControl();

private:
    // Ends the screen reader and the listener while the buses they use are still there.
    static void StopListening()
    {
        for (pid_t* child : {&screenReader_, &listener_}) {
            if (*child <= 0) continue;
            kill(*child, SIGTERM);
            waitpid(*child, nullptr, 0);
            *child = 0;
        }
    }
    static inline pid_t listener_ = 0;
    static inline pid_t screenReader_ = 0;
    static QTemporaryDir& Scratch()
    {
        static QTemporaryDir folder(QDir::tempPath() + u"/access-XXXXXX"_s);
        return folder;
    }
    static QString EventsFile() { return Scratch().filePath(u"events.jsonl"_s); }
    static QString SpeechLog() { return Scratch().filePath(u"orca.log"_s); }
    const QString events_ = EventsFile();
    const QString speech_ = SpeechLog();
};

void TestForm1Access::ACareerIsToldLineByLine()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Form1Driver d;
    QVERIFY(Await([&d] { return TakesKeys(d.Form()); }));
    // The window keeps its title and is called by the program's name.
    QCOMPARE(d.Form().windowTitle(), u"Form1"_s);
    QVERIFY(Await([this] { return Spoken(speech_).contains(u"Zenovaris Character Generator."_s); }, kCatchUpMs));
    bool named = false;
    for (const QJsonObject& event : Events(events_))
        named = named || (event.value(u"type"_s).toString() == u"window:activate"_s &&
                          event.value(u"name"_s).toString() == u"Zenovaris Character Generator"_s);
    QVERIFY(named);
    QCOMPARE(FocusName(d), u"Text1"_s);

    // A two-term Navy character of sevens, made with the keyboard alone, a key at a time once the
    // screen reader has said what the last one did, as a user listening to it goes.
    struct Step {
        QStringList Keys;
        QString Typed;
        QList<int> Draws;     // a positive value is a 2..12 roll, a negative one a die of -value
        QStringList Told;     // the lines the step's action tells
        const char* Focus;    // where the focus is afterwards
    };
    const QList<Step> steps{
        {{u"Tab"_s}, {}, {}, {}, "Command1"},
        {{u"space"_s}, {}, {7, 7, 7, 7, 7, 7},
         {u"New character: Strength 7, Dexterity 7, Endurance 7, Intelligence 7, Education 7, Social 7. "
          "Select service in which you wish to enlist."_s},
         "List1"},
        {{u"space"_s}, {}, {12, 12},  // enlisted; survives
         {u"Service: Navy. Terms: 1. Age: 22 years. You have successfully enlisted. You have survived this term "
          "of service. Select Acquired Skills."_s},
         "List2"},
        {{u"Down"_s, u"Down"_s, u"space"_s}, {}, {-2}, {u"Mechanical-1 gained."_s}, "List2"},  // Advanced Education
        {{u"space"_s}, {}, {-3}, {u"Electronics-1 gained. Do you want to re-enlist for another term?"_s}, "Command6"},
        {{u"space"_s}, {}, {12, 12, 2},  // Yes: re-enlisted; survives; no commission
         {u"Terms: 2. Age: 26 years. You have re-enlisted for another term. You have survived this term of service. "
          "Select Acquired Skills."_s},
         "List2"},
        {{u"space"_s}, {}, {-1}, {u"Strength raised to 8. Do you want to re-enlist for another term?"_s}, "Command6"},
        {{u"Tab"_s, u"space"_s}, {}, {5},  // No, granted
         {u"You have mustered-out of service. Select which mustering out table to use."_s}, "Command7"},
        {{u"space"_s}, {}, {-1}, {u"Cash: 1000 credits. You have received cash. Select which mustering out table to use."_s},
         "Command7"},
        {{u"shift+Tab"_s, u"space"_s}, {}, {-1},  // Benefits: the last roll
         {u"Benefit: Low Passage. You have received a benefit. Enter character name."_s}, "Text3"},
        {{}, u"Kim"_s, {}, {}, "Text3"},
        {{u"Return"_s}, {}, {}, {u"The character sheet is shown."_s}, "Command3"},  // View
        {{u"space"_s}, {}, {}, {u"The sheet is saved."_s}, "Command3"},
        // The second line cuts the first short in speech; both are told.
        {{u"Tab"_s, u"space"_s}, {}, {}, {u"Printing the sheet."_s, u"The sheet is sent to the printer."_s}, "Command4"},
    };
    d.AnswerSaves(folder.filePath(u"kim.txt"_s));
    d.AnswerPrints(QString());
    QStringList told;
    QStringList notified;  // what the screen reader spoke of the notifications, in order
    const auto spokenNotifications = [this, &notified] {
        notified.clear();
        for (const QString& utterance : Spoken(speech_))
            if (utterance.startsWith(u"notification "_s)) notified << utterance.mid(13);
        return notified.size();
    };
    for (const Step& step : steps) {
        for (int draw : step.Draws) draw < 0 ? d.Dice().OneToSix(-draw) : d.Dice().TwoToTwelve(draw);
        if (step.Typed.isEmpty())
            Press(step.Keys);
        else
            TypeText(step.Typed);
        told += step.Told;
        QVERIFY2(Await([&] { return spokenNotifications() >= told.size(); }, kCatchUpMs), qPrintable(told.join(u'\n')));
        QVERIFY(Await([&] { return FocusName(d) == QLatin1String(step.Focus); }));
    }
    QCOMPARE(d.Caption("Text3"), u"Kim"_s);
    QVERIFY(QFile::exists(folder.filePath(u"kim.txt"_s)));
    QCOMPARE(d.Printed().size(), 1);

    // Each line reaches the accessibility bus once, whole, in order, and the screen reader speaks
    // each as it comes, wherever the focus is.
    QCOMPARE(Notifications(events_), told);
    QCOMPARE(notified, told);
    // And nothing else it says repeats a prompt line: the prompt box, which has no focus, is never read.
    const QStringList prompts{u"Select service in which you wish to enlist."_s, u"You have successfully enlisted."_s,
                              u"You have survived this term of service."_s, u"Select Acquired Skills."_s,
                              u"Do you want to re-enlist for another term?"_s, u"You have re-enlisted for another term."_s,
                              u"You have mustered-out of service."_s, u"Select which mustering out table to use."_s,
                              u"You have received cash."_s, u"You have received a benefit."_s, u"Enter character name."_s};
    for (const QString& utterance : Spoken(speech_)) {
        if (utterance.startsWith(u"notification "_s)) continue;
        for (const QString& prompt : prompts) QVERIFY2(!utterance.contains(prompt), qPrintable(utterance));
    }
    QCOMPARE(d.Dice().Pending(), 0);
    QCOMPARE(d.Dice().Overruns(), 0);
}

void TestForm1Access::SelectedItemsStandOut()
{
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    QVERIFY(d.StartInService(u"Navy"_s));
    QVERIFY(d.RollOn(u"Advanced Education"_s, 2));  // one roll left: the list stays, its item selected
    auto* list = d.Get<QListWidget>("List2");
    QTRY_VERIFY(list->hasFocus());
    const QImage focused = Screenshot(d.Form());
    const ItemLook withFocus = SelectedItem(focused, d.Form(), list);
    d.Get("Text1")->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!list->hasFocus());
    const ItemLook without = SelectedItem(Screenshot(d.Form()), d.Form(), list);
    qInfo("selected item: %.2f:1 in the focused list, %.2f:1 in the list without the focus", withFocus.TextContrast,
          without.TextContrast);
    QVERIFY2(withFocus.TextContrast >= 4.5, qPrintable(QString::number(withFocus.TextContrast)));
    QVERIFY2(without.TextContrast >= 4.5, qPrintable(QString::number(without.TextContrast)));
    // The selection stands out from the list's white as well.
    QVERIFY(Contrast(withFocus.Back, qRgb(255, 255, 255)) >= 3.0);
}

void TestForm1Access::FocusIsSeenAroundEachControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("scene");  // 0 a skill roll left, 1 the question, 2 the name step, 3 the sheet shown
    QTest::newRow("a list") << u"List2"_s << 0;
    QTest::newRow("the skills box") << u"Text1"_s << 0;
    QTest::newRow("the prompt box") << u"Text2"_s << 1;
    QTest::newRow("a decision button") << u"Command6"_s << 1;
    QTest::newRow("a button of the bottom row") << u"Command1"_s << 1;
    QTest::newRow("Quit, at the window's edge") << u"Command5"_s << 1;
    QTest::newRow("the name box") << u"Text3"_s << 2;
    QTest::newRow("the sheet") << u"Text4"_s << 3;
    QTest::newRow("Save, below the sheet") << u"Command3"_s << 3;
}

void TestForm1Access::FocusIsSeenAroundEachControl()
{
    QFETCH(QString, control);
    QFETCH(int, scene);
    Form1Driver d;
    QVERIFY(Await([&d] { return TakesKeys(d.Form()); }));
    if (scene == 0) {
        QVERIFY(d.StartInService(u"Navy"_s));
        QVERIFY(d.RollOn(u"Advanced Education"_s, 2));
    } else if (scene == 1) {
        QVERIFY(d.StartInService(u"Navy"_s));
        QVERIFY(d.RollOn(u"Advanced Education"_s, 2));
        QVERIFY(d.RollOn(u"Advanced Education"_s, 3));
    } else {
        d.PlayToName();
        if (scene == 3) {
            d.TypeName(u"Kim"_s);
            d.Click("Command2");
        }
    }
    QWidget* widget = d.Get(control.toLatin1().constData());
    QVERIFY(widget->isEnabled() && widget->isVisible());
    // The focus comes by Tab, as a keyboard user moves it; without it, the control before it in
    // the focus order has it.
    if (widget->hasFocus()) {
        Press({u"Tab"_s});
        QVERIFY(Await([&] { return !widget->hasFocus(); }));
    }
    QImage unfocused;
    for (int tabs = 0; !widget->hasFocus(); ++tabs) {
        QVERIFY(tabs < 16);
        unfocused = Screenshot(d.Form());
        QWidget* from = d.Form().focusWidget();
        Press({u"Tab"_s});
        QVERIFY(Await([&] { return d.Form().focusWidget() != from; }));
    }
    const QImage focused = Screenshot(d.Form());
    const Indicator indicator = FocusIndicator(focused, unfocused, widget->geometry());
    qInfo("%s: focus indicator %d px thick at %.2f:1 (pixels the focus changes: %d px, by at most %.2f:1)",
          qPrintable(control), indicator.Thickness, indicator.Contrast, indicator.Changed, indicator.MostChange);
    QVERIFY2(indicator.Thickness >= 2, qPrintable(QString::number(indicator.Thickness)));
    QVERIFY2(indicator.Contrast >= 3.0, qPrintable(QString::number(indicator.Contrast)));
    QCOMPARE(d.Dice().Pending(), 0);
}

QTEST_MAIN(TestForm1Access)
#include "TestForm1Access.moc"
