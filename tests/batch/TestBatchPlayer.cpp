// Two drivers, one career: what the batch program's player chose and drew, clicked into the real
// window, gives the window the same character and the same saved bytes as the batch file. Also
// the window's own PDF export.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "BatchProgramRun.h"
#include "BatchSheet.h"
#include "Form1Driver.h"
#include "Player.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// One step of a played sheet: New Character or a choice, with the draws the rules took after it
// and before the next step, which are the draws the window takes for the same click.
struct Step {
    bool NewCharacter = false;
    Choice Where = Choice::Service;
    QStringList Offered;  // what the player saw on offer
    QString Item;
    int Education = 0;  // when the choice was made
    std::vector<double> Draws;
};

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Describe(const Step& step)
{
    if (step.NewCharacter) return u"New Character"_s;
    static const std::map<Choice, QString> kWhere{{Choice::Service, u"service"_s},
                                                   {Choice::SkillTable, u"skill table"_s},
                                                   {Choice::Cascade, u"cascade"_s},
                                                   {Choice::Reenlist, u"re-enlist"_s},
                                                   {Choice::MusteringOut, u"mustering out"_s}};
    return kWhere.at(step.Where) + u" \""_s + step.Item + u'"';
}

// Hears the player and reads the dice for it, keeping both in the order they happen. At each
// New Character it also sees how the previous character ended.
class Recorder final : public PlayWatcher, public RandomSource {
public:
    Recorder(RandomSource& dice, const CharacterRecord& record) : dice_(dice), record_(record) {}

    double Next() override
    {
        const double draw = dice_.Next();
        Steps.back().Draws.push_back(draw);
        return draw;
    }
    void ReseedFromClock() override {}

    void NewCharacter() override
    {
        if (!Steps.empty() && record_.Dead != 0) Deaths.push_back(record_);
        Steps.push_back({});
        Steps.back().NewCharacter = true;
    }
    void Chose(Choice where, std::span<const std::string_view> offered, std::string_view item) override
    {
        Step step{false, where, {}, ToQString(item), record_.Education, {}};
        for (std::string_view text : offered) step.Offered << ToQString(text);
        Steps.push_back(std::move(step));
    }

    std::vector<Step> Steps;
    std::vector<CharacterRecord> Deaths;  // the records of the characters who died first

private:
    RandomSource& dice_;
    const CharacterRecord& record_;
};

// One batch sheet, played again with everything recorded.
struct PlayedSheet {
    CharacterRecord Record;
    std::vector<Step> Steps;
    std::vector<CharacterRecord> Deaths;
};

// The player's policy for the program's options of a row: --service and --reenlist.
PlayerPolicy PolicyFor(const QStringList& options)
{
    PlayerPolicy policy;
    const qsizetype service = options.indexOf(u"--service"_s);
    if (service >= 0) policy.Service = options.value(service + 1).toStdString();
    const QString reenlist = options.value(options.indexOf(u"--reenlist"_s) + 1);
    if (options.contains(u"--reenlist"_s))
        policy.Reenlist = reenlist == u"always"_s ? ReenlistPolicy::Always : reenlist == u"never"_s ? ReenlistPolicy::Never : ReenlistPolicy::Random;
    return policy;
}

PlayedSheet Play(quint64 seed, long long number, const PlayerPolicy& policy, const QString& name)
{
    PlayedSheet played;
    SheetStreams streams(seed, number);
    Recorder recorder(streams.Dice, played.Record);
    PlaySheet(recorder, streams.Choices, policy, name.toStdString(), played.Record, &recorder);
    played.Steps = std::move(recorder.Steps);
    played.Deaths = std::move(recorder.Deaths);
    return played;
}

bool Has(const PlayedSheet& sheet, Choice where, const QString& item)
{
    for (const Step& step : sheet.Steps)
        if (!step.NewCharacter && step.Where == where && step.Item == item) return true;
    return false;
}

// A "No" answered with a 12, so the character serves on against its wish.
bool KeptOnAfterNo(const PlayedSheet& sheet)
{
    for (std::size_t i = 0; i + 1 < sheet.Steps.size(); ++i)
        if (!sheet.Steps[i].NewCharacter && sheet.Steps[i].Where == Choice::Reenlist && sheet.Steps[i].Item == u"No"_s &&
            sheet.Steps[i + 1].Where == Choice::SkillTable)
            return true;
    return false;
}

bool CascadeFromSkillTable(const PlayedSheet& sheet)
{
    for (std::size_t i = 1; i < sheet.Steps.size(); ++i)
        if (sheet.Steps[i].Where == Choice::Cascade && sheet.Steps[i - 1].Where == Choice::SkillTable) return true;
    return false;
}

// A weapon benefit: a cascade chosen while mustering out.
bool WeaponBenefit(const PlayedSheet& sheet)
{
    bool musteringOut = false;
    for (const Step& step : sheet.Steps) {
        if (step.NewCharacter) musteringOut = false;
        if (!step.NewCharacter && step.Where == Choice::MusteringOut) musteringOut = true;
        if (musteringOut && step.Where == Choice::Cascade) return true;
    }
    return false;
}

// Education rose above 7 during a term: the fourth table is offered only from the next offer on.
bool EducationRoseInTerm(const PlayedSheet& sheet)
{
    for (const Step& step : sheet.Steps)
        if (!step.NewCharacter && step.Where == Choice::SkillTable && step.Education > 7 && step.Offered.size() == 3)
            return true;
    return false;
}

bool DiedOfAgingCrisis(const PlayedSheet& sheet)
{
    for (const CharacterRecord& dead : sheet.Deaths)
        for (int value : {dead.Strength, dead.Dexterity, dead.Endurance, dead.Intelligence})
            if (value == 0) return true;
    return false;
}

// The names file of every run here: blanks kept, letters beyond Latin-1, a long one.
const QStringList kNames{u"Anna"_s, u"  Zoë  Ångström "_s, u"李小龍"_s, u"Sir Reginald Ffoulkes-Whittington the Third"_s};

// Runs the batch program for the sheets 1..count of a seed into a folder of its own, once per
// seed, set of options and count.
QString BatchFolder(quint64 seed, const QStringList& options, long long count)
{
    static QTemporaryDir root;
    static std::map<QString, QString> made;
    const QString key = u"%1%2-%3"_s.arg(seed).arg(options.join(QString())).arg(count);
    if (const auto found = made.find(key); found != made.end()) return found->second;
    const QString names = root.filePath(u"names.txt"_s);
    if (!QFile::exists(names)) {
        QFile file(names);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write((kNames.join(u'\n') + u'\n').toUtf8());
    }
    const QString folder = root.filePath(key);
    QStringList arguments{u"--count"_s, QString::number(count), u"--seed"_s, QString::number(seed),
                          u"--names"_s, names, u"--out"_s, folder, u"--jobs"_s, u"4"_s};
    arguments << options;
    if (const Outcome run = Run(arguments); run.ExitCode != 0) {
        qWarning("zenovaris-batch failed: %s", qPrintable(run.Err));
        return {};
    }
    return made[key] = folder;
}


// Replaces the name box's text the way a user does: select all, type.
void TypeName(Form1Driver& driver, const QString& name)
{
    auto* box = driver.Get<QLineEdit>("Text3");
    box->selectAll();
    box->del();
    box->insert(name);
}

// Returns the text pdftotext finds in a PDF, page by page, or nothing when it cannot run.
std::optional<QStringList> PdfPages(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return std::nullopt;
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().isEmpty()) pages.removeLast();
    return pages;
}

// The lines pdftotext gives for a printed sheet: the sheet's own, with LF breaks (the empty line
// the printout starts with is not among them).
QString PrintedLines(const QString& sheet) { return QString(sheet).replace(u"\r\n"_s, u"\n"_s) + u'\n'; }

}  // namespace

class TestBatchPlayer : public QObject {
    Q_OBJECT
private slots:
    void WindowMakesTheBatchSheet_data();
    void WindowMakesTheBatchSheet();
    void PlayerTakesEveryChoice();
    void PdfExportLaysTheSheetOutAsPrinted_data();
    void PdfExportLaysTheSheetOutAsPrinted();
};

void TestBatchPlayer::WindowMakesTheBatchSheet_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<QStringList>("options");  // the program's, beyond seed, count, names and folder
    QTest::addColumn<long long>("number");

    // The first sheets of a handful of seeds, as they come.
    for (const quint64 seed : {1ull, 2ull, 3ull, 20261222ull, 18446744073709551615ull})
        for (long long number = 1; number <= 4; ++number)
            QTest::addRow("seed %llu, sheet %lld", seed, number) << seed << QStringList() << number;

    // The first sheet of seed 1 that takes each rarer road, so every road is replayed.
    struct Road {
        const char* Name;
        QStringList Options;
        std::function<bool(const PlayedSheet&)> Takes;
    };
    const Road roads[] = {
        {"died in service first", {}, [](const PlayedSheet& s) { return !s.Deaths.empty(); }},
        {"died of an aging crisis first", {}, DiedOfAgingCrisis},
        {"cascade from a skill table", {}, CascadeFromSkillTable},
        {"fourth skill table", {}, [](const PlayedSheet& s) { return Has(s, Choice::SkillTable, u"Advanced Education(8+)"_s); }},
        {"Education above 7 within a term", {}, EducationRoseInTerm},
        {"kept on after No by a 12", {}, KeptOnAfterNo},
        {"weapon benefit", {}, WeaponBenefit},
        {"three cash rolls", {}, [](const PlayedSheet& s) { return s.Record.CashRolls == 0; }},
        {"retirement roll after seven terms", {u"--service"_s, u"Merchants"_s}, [](const PlayedSheet& s) { return s.Record.Terms >= 7; }},
        {"always re-enlisting, past the retirement roll", {u"--reenlist"_s, u"always"_s}, [](const PlayedSheet& s) { return s.Record.Terms >= 8; }},
        {"never re-enlisting, kept on by a 12", {u"--reenlist"_s, u"never"_s}, KeptOnAfterNo},
        {"noble title", {}, [](const PlayedSheet& s) { return !s.Record.Title.empty(); }},
        {"top rank", {u"--service"_s, u"Army"_s}, [](const PlayedSheet& s) { return s.Record.Rank == "General"; }},
    };
    constexpr long long kSearched = 20000;
    for (const Road& road : roads) {
        long long found = 0;
        for (long long number = 1; number <= kSearched && found == 0; ++number)
            if (road.Takes(Play(1, number, PolicyFor(road.Options), kNames.first()))) found = number;
        // A road no sheet takes gives a row that fails, so the coverage cannot quietly shrink.
        QTest::addRow("%s: seed 1, sheet %lld", road.Name, found) << quint64{1} << road.Options << found;
    }
}

void TestBatchPlayer::WindowMakesTheBatchSheet()
{
    QFETCH(quint64, seed);
    QFETCH(QStringList, options);
    QFETCH(long long, number);
    QVERIFY2(number > 0, "no sheet among those searched takes this road");

    const QString name = kNames[static_cast<qsizetype>((number - 1) % kNames.size())];
    const PlayedSheet played = Play(seed, number, PolicyFor(options), name);
    const QString folder = BatchFolder(seed, options, std::max<long long>(number, 4));
    QVERIFY(!folder.isEmpty());
    const QByteArray batchFile = ReadFile(folder + u'/' + QString::fromStdString(SheetFileName(number, std::max<long long>(number, 4))));

    Form1Driver driver;
    for (const Step& step : played.Steps) {
        for (double draw : step.Draws) driver.Dice().Queue(draw);
        const QByteArray what = Describe(step).toUtf8();
        if (step.NewCharacter) {
            driver.Click("Command1");
        } else if (step.Where == Choice::Service || step.Where == Choice::SkillTable || step.Where == Choice::Cascade) {
            const char* list = step.Where == Choice::Service ? "List1" : step.Where == Choice::SkillTable ? "List2" : "List3";
            // The player chose among exactly what the window offers at this moment.
            QVERIFY2(driver.Enabled(list), what);
            QCOMPARE(driver.Items(list), step.Offered);
            QVERIFY2(driver.ClickItem(list, step.Item), what);
        } else {
            QStringList on;
            for (const char* button : {"Command6", "Command7"})
                if (driver.Enabled(button)) on << driver.Caption(button);
            QCOMPARE(on, step.Offered);
            driver.Click(step.Item == on.first() ? "Command6" : "Command7");
        }
        // The window took exactly the draws the player's rules took for this step.
        QVERIFY2(driver.Dice().Pending() == 0, what + " left draws unread");
        QVERIFY2(driver.Dice().Overruns() == 0, what + " read more draws than the player's rules");
    }
    QVERIFY(driver.Enabled("Command2"));
    TypeName(driver, name);
    driver.Click("Command2");

    // Roll is scratch that the window's mustering-out buttons clear; everything else is the same.
    CharacterRecord window = driver.Record();
    CharacterRecord batch = played.Record;
    window.Roll = batch.Roll = 0;
    QVERIFY(window == batch);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"saved.TXT"_s);
    driver.Form().SetSaveChooser([&](QWidget*) { return path; });
    driver.Click("Command3");
    QCOMPARE(ReadFile(path), batchFile);
    QCOMPARE(batchFile, QByteArray::fromStdString(SavedBytes(SheetOf(played.Record))));
}

// A player that always took the first item would pass the window test; this one takes every
// service, table and answer, the services and the two answers about equally often.
void TestBatchPlayer::PlayerTakesEveryChoice()
{
    std::map<QString, int> chosen;
    for (long long number = 1; number <= 2000; ++number) {
        const PlayedSheet played = Play(5, number, {}, u"Anna"_s);
        for (const Step& step : played.Steps)
            if (!step.NewCharacter) ++chosen[Describe(step)];
    }
    for (const char* service : {"Navy", "Marines", "Army", "Scouts", "Merchants", "Other"}) {
        const int times = chosen[u"service \"%1\""_s.arg(QLatin1String(service))];
        QVERIFY2(times > 2000 / 6 * 0.7, service);
    }
    for (const char* item : {"skill table \"Personal Development\"", "skill table \"Service Skills\"",
                             "skill table \"Advanced Education\"", "skill table \"Advanced Education(8+)\"",
                             "re-enlist \"Yes\"", "re-enlist \"No\"", "mustering out \"Benefits\"",
                             "mustering out \"Cash\""})
        QVERIFY2(chosen[QLatin1String(item)] > 100, item);
    QVERIFY(std::abs(chosen[u"re-enlist \"Yes\""_s] - chosen[u"re-enlist \"No\""_s]) <
            (chosen[u"re-enlist \"Yes\""_s] + chosen[u"re-enlist \"No\""_s]) / 10);
}

void TestBatchPlayer::PdfExportLaysTheSheetOutAsPrinted_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("written");  // the file on disk
    QTest::newRow("PDF filter, .pdf name") << Form1::PdfFilter() << u"kim.pdf"_s << true << u"kim.pdf"_s;
    QTest::newRow("PDF filter, name as typed gets .pdf") << Form1::PdfFilter() << u"kim"_s << true << u"kim.pdf"_s;
    QTest::newRow("text filter, .pdf name is a PDF") << Form1::TextFilter() << u"kim.pdf"_s << true << u"kim.pdf"_s;
    QTest::newRow("text filter, .TXT name") << Form1::TextFilter() << u"kim.TXT"_s << false << u"kim.TXT"_s;
}

void TestBatchPlayer::PdfExportLaysTheSheetOutAsPrinted()
{
    QFETCH(QString, filter);
    QFETCH(QString, file);
    QFETCH(bool, pdf);
    QFETCH(QString, written);

    Form1Driver driver;
    driver.PlayToName();
    TypeName(driver, u"Kim Ångström"_s);
    driver.Click("Command2");
    const QString sheet = driver.Caption("Text4");

    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QStringList told;
    driver.Form().SetReporter([&](const QString& message) { told << message; });
    driver.Form().SetSaveChooser([&](QWidget*) { return Form1::SaveChoice(path, filter); });
    driver.Click("Command3");
    QVERIFY(told.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    const QByteArray saved = ReadFile(dir.filePath(written));
    if (!pdf) {
        QCOMPARE(saved, (sheet + u"\r\n"_s).toUtf8());
        return;
    }
    QVERIFY(saved.startsWith("%PDF-"));
    const auto pages = PdfPages(dir.filePath(written));
    QVERIFY2(pages, "pdftotext could not read the PDF");
    QCOMPARE(*pages, QStringList{PrintedLines(sheet)});

    // Saving again replaces the PDF, and a folder that is not there is told once, writing nothing.
    driver.Click("Command3");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    const QString missing = dir.filePath(u"missing/"_s + file);
    driver.Form().SetSaveChooser([&](QWidget*) { return Form1::SaveChoice(missing, filter); });
    driver.Click("Command3");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(missing) && told.first().contains(u"does not exist"_s), qPrintable(told.first()));
    QVERIFY(!QFile::exists(missing));
}

QTEST_MAIN(TestBatchPlayer)
#include "TestBatchPlayer.moc"
