// zenovaris-chargen --replay CODE on a real X server under a real window manager (Xvfb and
// openbox, started by this test): the program opens its window as the clicks the code names, made
// by a user from New Character on, leave it, pixel for pixel; a code that cannot be played is told
// in one line with status 2, and no window opens. The shots are kept (ZENOVARIS_SHOTS, or the
// temporary folder) for a person to look at.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include "BatchSheet.h"
#include "DesktopUser.h"
#include "EngineSource.h"
#include "Form1Driver.h"
#include "ReplayCode.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using namespace DesktopUser;

namespace {

// The dice a code names, taken at each New Character, as the program took them for the code.
class CodeSeed final : public EngineSource {
public:
    explicit CodeSeed(const DiceSeed& seed) : seed_(seed) {}
    void ReseedFromClock() override { Reseed(seed_); }

private:
    DiceSeed seed_;
};

// The top-level window of process `pid`, once the window manager lists it; 0 when none shows in
// time.
xcb_window_t WindowOf(qint64 pid)
{
    for (int tries = 0; tries < 400; ++tries) {
        for (quint32 window : XDesktop::Property(XConnection(), Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
            if (XDesktop::Property(XConnection(), window, "_NET_WM_PID", XCB_ATOM_CARDINAL).value(0) == pid) return window;
        QTest::qWait(25);
    }
    return 0;
}

// The pointer off the window, so that no control shows the mouse over it. (A move to where the
// pointer is already waits for a motion that never comes: it goes by another point.)
void PointerAway()
{
    for (const char* at : {"1", "0"}) QCOMPARE(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, at, at}), 0);
}

QImage Shot(WId window)
{
    QTest::qWait(300);  // past the window manager's own drawing and any repaint after the focus
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

QString ShotsFolder()
{
    const QString folder = qEnvironmentVariable("ZENOVARIS_SHOTS", QDir::tempPath() + u"/zenovaris-replay-shots-"_s + QString::number(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    return folder;
}

// A code whose career stops where `stop` says: the seed's career played by random choices.
QString CodeWhere(std::uint64_t seed, const std::function<bool(const CareerPlay&, const CharacterRecord&)>& stop)
{
    for (std::uint64_t tried = seed;; ++tried) {
        class Engine final : public EngineSource {
        public:
            void ReseedFromClock() override {}
        } source;
        const DiceSeed from{DiceSeed::Kind::Engine, tried};
        source.Reseed(from);
        Dice dice(source);
        CharacterRecord record;
        CareerPlay play(record, dice);
        play.NewCharacter();
        std::mt19937_64 chooser(tried);
        for (;;) {
            if (stop(play, record)) return QString::fromStdString(ReplayCode(from, record.Log));
            if (play.Now() == Waiting::Name || play.Now() == Waiting::Dead) break;
            play.Choose(chooser() % play.Offered().size());
        }
    }
}

}  // namespace

class TestChargenReplay : public QObject {
    Q_OBJECT
public:
    static void initMain() { XDesktop::OwnDesktop::Start("TestChargenReplay"); }

private slots:
    void OpensTheWindowAsTheClicksLeaveIt_data();
    void OpensTheWindowAsTheClicksLeaveIt();
    void RefusesACodeThatCannotBePlayed_data();
    void RefusesACodeThatCannotBePlayed();
};

void TestChargenReplay::OpensTheWindowAsTheClicksLeaveIt_data()
{
    QTest::addColumn<QString>("code");
    const auto at = [](Waiting where) { return [where](const CareerPlay& play, const CharacterRecord&) { return play.Now() == where; }; };
    QTest::newRow("the services, after New Character") << CodeWhere(1, at(Waiting::Service));
    QTest::newRow("a cascade to choose") << CodeWhere(2, at(Waiting::Cascade));
    QTest::newRow("the question after the third term")
        << CodeWhere(3, [](const CareerPlay& play, const CharacterRecord& r) { return play.Now() == Waiting::Reenlist && r.Terms == 3; });
    QTest::newRow("mustering out, a cash roll spent")
        << CodeWhere(4, [](const CareerPlay& play, const CharacterRecord& r) { return play.Now() == Waiting::MusteringOut && r.CashRolls == 2; });
    QTest::newRow("dead in service") << CodeWhere(5, [](const CareerPlay&, const CharacterRecord& r) { return r.Dead != 0; });
    // A batch character, stopped at its second term's tables.
    SheetStreams streams(7, 12);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, {"Army", ReenlistPolicy::Always}, "", record);
    CharacterRecord upTo = record;
    std::size_t entries = 0;
    while (entries < record.Log.size() && !(record.Log[entries].Term == 2 && record.Log[entries].Step == LogStep::ChoseSkillTable)) ++entries;
    upTo.Log.resize(entries);
    QTest::newRow("a batch sheet, at its second term's tables") << QString::fromStdString(ReplayCode(*streams.Dice.LastSeed(), upTo.Log));
}

void TestChargenReplay::OpensTheWindowAsTheClicksLeaveIt()
{
    QFETCH(QString, code);
    QVERIFY(!code.isEmpty());
    CharacterRecord record;
    ReplayedCareer career;
    QCOMPARE(QString::fromStdString(PlayReplayCode(code.toStdString(), record, &career)), QString());

    // The program, as a user starts it with a code.
    QTemporaryDir config;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PROGRAM), {u"--replay"_s, code});
    QVERIFY(program.waitForStarted());
    const xcb_window_t window = WindowOf(program.processId());
    QVERIFY2(window != 0, "the program's window did not show");
    QTRY_COMPARE_WITH_TIMEOUT(ActiveWindow(), quint32{window}, 20000);
    PointerAway();
    const QImage replayed = Shot(window);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"-"_s);
    replayed.save(ShotsFolder() + u"/chargen-replay-"_s + name + u".png"_s);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));

    // The same window clicked from New Character on, with the dice the code names.
    Form1Driver clicked(std::make_unique<CodeSeed>(career.Seed));
    clicked.Click("Command1");
    for (const ReplayStep& step : career.Steps) {
        const QString item = QString::fromUtf8(step.Item.data(), static_cast<qsizetype>(step.Item.size()));
        switch (step.Where) {
        case Waiting::Service: QVERIFY(clicked.ClickItem("List1", item)); break;
        case Waiting::SkillTable: QVERIFY(clicked.ClickItem("List2", item)); break;
        case Waiting::Cascade: QVERIFY(clicked.ClickItem("List3", item)); break;
        default: clicked.Click(step.Index == 0 ? "Command6" : "Command7"); break;
        }
    }
    // Roll is scratch that the window's mustering-out buttons clear; everything else is the same.
    CharacterRecord played = clicked.Record();
    played.Roll = record.Roll = 0;
    QVERIFY(played == record);
    QTRY_VERIFY_WITH_TIMEOUT(TakesKeys(clicked.Form()), 20000);
    PointerAway();
    // A text box with the focus blinks its cursor: the shots are taken until both show it alike.
    QImage expected = Shot(clicked.Form().winId());
    for (int tries = 0; tries < 12 && replayed != expected; ++tries) {
        QTest::qWait(100);
        expected = Shot(clicked.Form().winId());
    }
    if (replayed != expected) {
        expected.save(ShotsFolder() + u"/chargen-clicked-"_s + name + u".png"_s);
        QFAIL(qPrintable(u"the replayed window differs from the clicked one; see "_s + ShotsFolder()));
    }
    qInfo("the shot: %s", qPrintable(ShotsFolder() + u"/chargen-replay-"_s + name + u".png"_s));
}

void TestChargenReplay::RefusesACodeThatCannotBePlayed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("a changed character") << QStringList{u"--replay"_s, u"BKg8CAEYQy"_s}
                                         << u"the replay code is damaged: its check character does not match the rest"_s;
    QTest::newRow("cut short") << QStringList{u"--replay=BKg8CAEY"_s} << u"the replay code is cut short: 2 characters are missing"_s;
    QTest::newRow("no code") << QStringList{u"--replay"_s} << u"--replay needs a replay code"_s;
}

void TestChargenReplay::RefusesACodeThatCannotBePlayed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QList<quint32> before = XDesktop::Property(XConnection(), Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    QProcess program;
    program.start(QStringLiteral(PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), u"zenovaris-chargen: "_s + message + u'\n');
    // No window of its own came: the window manager lists none that it did not list before
    // (one of an earlier row may still be going away meanwhile).
    for (const quint32 window : XDesktop::Property(XConnection(), Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
        QVERIFY2(before.contains(window), "a window opened for a code that cannot be played");
}

QTEST_MAIN(TestChargenReplay)
#include "TestChargenReplay.moc"
