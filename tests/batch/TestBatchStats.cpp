// Career statistics: the shares that can be worked out from the tables come out right, the
// counts add up, and the text, the CSV and the chart say the same.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <utility>

#include "BatchProgramRun.h"
#include "CareerStats.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// (service, measure) -> value, as the table prints it.
using Figures = std::map<std::pair<QString, QString>, QString>;

// Reads the text tables: a service's name on a line of its own, then its figures indented, the
// value right-aligned after the measure, " %" after a share.
Figures FromText(const QString& text)
{
    Figures figures;
    QString service;
    static const QRegularExpression kFigure(u"^  (\\S.*\\S) {2,}(\\S+)( %)?$"_s);
    for (const QString& line : text.split(u'\n')) {
        if (line.isEmpty() || line.contains(u" careers, "_s)) continue;
        if (!line.startsWith(u' ')) {
            service = line;
            continue;
        }
        const QRegularExpressionMatch match = kFigure.match(line);
        if (!match.hasMatch()) return {{{u"unreadable line"_s, line}, {}}};
        figures[{service, match.captured(1)}] = match.captured(2) + (match.captured(3).isEmpty() ? QString() : u" %"_s);
    }
    return figures;
}

// Reads the CSV: a header, then service, measure, value, unit; a field may be quoted.
Figures FromCsv(const QByteArray& csv)
{
    Figures figures;
    const QStringList lines = QString::fromUtf8(csv).split(u'\n', Qt::SkipEmptyParts);
    if (lines.value(0) != u"service,measure,value,unit"_s) return {{{u"bad header"_s, lines.value(0)}, {}}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields{QString()};
        bool quoted = false;
        const QString& line = lines[i];
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QChar c = line[k];
            if (quoted && c == u'"' && k + 1 < line.size() && line[k + 1] == u'"') {
                fields.last() += u'"';
                ++k;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                fields << QString();
            } else {
                fields.last() += c;
            }
        }
        if (fields.size() != 4) return {{{u"bad line"_s, line}, {}}};
        figures[{fields[0], fields[1]}] = fields[2] + (fields[3].isEmpty() ? QString() : u' ' + fields[3]);
    }
    return figures;
}

double Percent(const Figures& figures, const QString& service, const QString& measure)
{
    const auto found = figures.find({service, measure});
    if (found == figures.end()) return std::nan("");
    return found->second.chopped(2).toDouble();  // " %"
}

long long Whole(const Figures& figures, const QString& service, const QString& measure)
{
    const auto found = figures.find({service, measure});
    return found == figures.end() ? -1 : found->second.toLongLong();
}

// The tables' numbers, written out here once more from the printed rules: a condition on one
// characteristic ("above" is strict) adds its modifier, and a roll succeeds when roll plus
// modifiers reaches the target.
enum Trait { Str, Dex, End, Int, Edu, Soc };
struct Condition {
    Trait Of;
    int Above;
    int Modifier;
};
struct ServiceRules {
    const char* Service;
    std::vector<Condition> Enlistment;
    int EnlistOn;
    Condition Survival;
    int SurviveOn;
    int ReenlistOn;
};
const std::vector<ServiceRules> kRules{
    {"Navy", {{Int, 7, 1}, {Edu, 8, 2}}, 8, {Int, 6, 2}, 5, 6},
    {"Marines", {{Int, 7, 1}, {Str, 7, 2}}, 9, {End, 7, 2}, 6, 6},
    {"Army", {{Dex, 5, 1}, {End, 4, 2}}, 5, {Edu, 4, 2}, 5, 7},
    {"Scouts", {{Int, 5, 1}, {Str, 7, 2}}, 7, {End, 8, 2}, 7, 3},
    {"Merchants", {{Str, 6, 1}, {Int, 5, 2}}, 7, {Int, 6, 2}, 5, 4},
    {"Other", {}, 3, {Int, 8, 2}, 5, 5},
};

// The chance that a flat 2..12 roll plus `modifier` reaches `target`.
double Reaches(int target, int modifier)
{
    int hits = 0;
    for (int roll = 2; roll <= 12; ++roll) hits += roll + modifier >= target;
    return hits / 11.0;
}

int ModifierFor(const std::vector<Condition>& conditions, const std::array<int, 6>& traits)
{
    int modifier = 0;
    for (const Condition& condition : conditions) modifier += traits[condition.Of] > condition.Above ? condition.Modifier : 0;
    return modifier;
}

// Over every profile of six flat 2..12 characteristics: the share of applicants to the service
// who are accepted, and the share of the careers it then holds (accepted, or drafted into it by
// one die in six after a refusal) that die in the first term.
std::pair<double, double> ExactShares(const ServiceRules& rules)
{
    double accepted = 0, inService = 0, dying = 0;
    std::array<int, 6> traits{};
    const double weight = 1.0 / std::pow(11.0, 6);
    for (int profile = 0; profile < 1771561; ++profile) {
        for (int i = 0, rest = profile; i < 6; ++i, rest /= 11) traits[static_cast<std::size_t>(i)] = 2 + rest % 11;
        const double accept = Reaches(rules.EnlistOn, ModifierFor(rules.Enlistment, traits));
        const double serves = accept + (1 - accept) / 6;
        accepted += weight * accept;
        inService += weight * serves;
        dying += weight * serves * (1 - Reaches(rules.SurviveOn, ModifierFor({rules.Survival}, traits)));
    }
    return {accepted, dying / inService};
}

// Within four standard errors of a share measured over `n` cases, plus the table's rounding.
bool Near(double measuredPercent, double exact, double n)
{
    const double error = 4 * std::sqrt(exact * (1 - exact) / n) + 0.005 / 100;
    return std::abs(measuredPercent / 100 - exact) <= error;
}

}  // namespace

class TestBatchStats : public QObject {
    Q_OBJECT
private slots:
    void SharesFromTheTablesComeOut_data();
    void SharesFromTheTablesComeOut();
    void ReenlistPolicyAnswersTheQuestion_data();
    void ReenlistPolicyAnswersTheQuestion();
    void CountsAddUp();
    void SameTablesWhateverTheJobs();
    void ChartShowsEveryService_data();
    void ChartShowsEveryService();
};

void TestBatchStats::SharesFromTheTablesComeOut_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < kRules.size(); ++i) QTest::newRow(kRules[i].Service) << static_cast<int>(i);
}

void TestBatchStats::SharesFromTheTablesComeOut()
{
    QFETCH(int, row);
    const ServiceRules& rules = kRules[static_cast<std::size_t>(row)];
    const QString service = QLatin1String(rules.Service);
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"stats.csv"_s);
    const Outcome run = Run({u"--stats"_s, u"--count"_s, u"200000"_s, u"--seed"_s, u"3"_s, u"--service"_s, service, u"--csv"_s, csv});
    QCOMPARE(run.ExitCode, 0);
    const Figures figures = FromCsv(ReadFile(csv));

    const auto [accepted, firstTermDeath] = ExactShares(rules);
    const double applied = static_cast<double>(Whole(figures, service, u"applied"_s));
    const double careers = static_cast<double>(Whole(figures, service, u"careers"_s));
    QCOMPARE(applied, 200000.0);
    const double measuredAccepted = Percent(figures, service, u"accepted, of those who applied"_s);
    const double measuredDeath = Percent(figures, service, u"died in term 1, of those who began it"_s);
    QVERIFY2(Near(measuredAccepted, accepted, applied),
             qPrintable(u"accepted %1 %, worked out %2 %"_s.arg(measuredAccepted).arg(100 * accepted)));
    QVERIFY2(Near(measuredDeath, firstTermDeath, careers),
             qPrintable(u"died in term 1: %1 %, worked out %2 %"_s.arg(measuredDeath).arg(100 * firstTermDeath)));
    // The careers it holds are those accepted and a sixth of those refused.
    QVERIFY(Near(100 * careers / applied, accepted + (1 - accepted) / 6, applied));
}

void TestBatchStats::ReenlistPolicyAnswersTheQuestion_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("policy");
    for (std::size_t i = 0; i < kRules.size(); ++i) {
        QTest::addRow("%s, always", kRules[i].Service) << static_cast<int>(i) << static_cast<int>(ReenlistPolicy::Always);
        QTest::addRow("%s, never", kRules[i].Service) << static_cast<int>(i) << static_cast<int>(ReenlistPolicy::Never);
    }
}

// Of those alive after the first term, the share who begin a second: the re-enlistment roll's
// chance when they always say Yes, and only the 12 of a mandatory re-enlistment when they never do.
void TestBatchStats::ReenlistPolicyAnswersTheQuestion()
{
    QFETCH(int, row);
    QFETCH(int, policy);
    const ServiceRules& rules = kRules[static_cast<std::size_t>(row)];
    CareerTally tally;
    PlayCareers(17, 1, 100000, PlayerPolicy{rules.Service, static_cast<ReenlistPolicy>(policy)}, tally);
    const ServiceTally& s = tally.Services[static_cast<std::size_t>(row)];
    const double alive = static_cast<double>(s.Began[1] - s.DiedIn[1]);
    const double exact = static_cast<ReenlistPolicy>(policy) == ReenlistPolicy::Always ? Reaches(rules.ReenlistOn, 0) : 1 / 11.0;
    const double measured = 100 * static_cast<double>(s.Began[2]) / alive;
    QVERIFY2(Near(measured, exact, alive), qPrintable(u"%1 % began a second term, worked out %2 %"_s.arg(measured).arg(100 * exact)));
}

void TestBatchStats::CountsAddUp()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"stats.csv"_s);
    const Outcome run = Run({u"--stats"_s, u"--count"_s, u"100000"_s, u"--seed"_s, u"5"_s, u"--csv"_s, csv});
    QCOMPARE(run.ExitCode, 0);
    const Figures figures = FromText(run.Text());
    QCOMPARE(figures, FromCsv(ReadFile(csv)));  // the CSV holds the same numbers
    QVERIFY(run.Text().startsWith(u"100000 careers, re-enlisting at random, applying to any service\n"_s));

    long long careers = 0, applied = 0;
    for (const ServiceRules& rules : kRules) {
        const QString service = QLatin1String(rules.Service);
        const long long held = Whole(figures, service, u"careers"_s);
        careers += held;
        applied += Whole(figures, service, u"applied"_s);
        // Every career ends in exactly one way.
        // (Each share is rounded to 0.01 on its own.)
        QVERIFY(std::abs(Percent(figures, service, u"died in service"_s) + Percent(figures, service, u"mustered out"_s) - 100) <= 0.0101);
        // Every career ends at one rung (or none), each counted once.
        double ranks = 0;
        int rungs = 0;
        for (const auto& [key, value] : figures)
            if (key.first == service && key.second.startsWith(u"final rank "_s)) {
                ranks += value.chopped(2).toDouble();
                ++rungs;
            }
        QVERIFY2(std::abs(ranks - 100) <= 0.005 * rungs, qPrintable(u"%1: ranks sum to %2 %"_s.arg(service).arg(ranks)));
        QCOMPARE(rungs, service == u"Scouts"_s || service == u"Other"_s ? 1 : service == u"Merchants"_s ? 6 : 7);
        // Accepted volunteers and drafted characters make up the service's careers.
        const long long drafted = Whole(figures, service, u"drafted into it"_s);
        const double accepted = Percent(figures, service, u"accepted, of those who applied"_s) / 100 *
                                static_cast<double>(Whole(figures, service, u"applied"_s));
        QVERIFY(std::abs(accepted + static_cast<double>(drafted) - static_cast<double>(held)) <= 5);
        // Mean and median of a count are where they can be.
        QVERIFY(Whole(figures, service, u"terms served, median"_s) >= 1);
        QVERIFY(Whole(figures, service, u"terms served, largest"_s) >= Whole(figures, service, u"terms served, median"_s));
    }
    QCOMPARE(careers, 100000);
    QCOMPARE(applied, 100000);
    // The services that never commission have no rank but "None", so every career holds it.
    QCOMPARE(figures.at({u"Scouts"_s, u"final rank None"_s}), u"100.00 %"_s);
    QCOMPARE(figures.at({u"Scouts"_s, u"commissioned"_s}), u"0.00 %"_s);
}

void TestBatchStats::SameTablesWhateverTheJobs()
{
    QTemporaryDir dir;
    const QStringList arguments{u"--stats"_s, u"--count"_s, u"150000"_s, u"--seed"_s, u"21"_s, u"--reenlist"_s, u"always"_s};
    const Outcome one = Run(arguments + QStringList{u"--jobs"_s, u"1"_s, u"--csv"_s, dir.filePath(u"one.csv"_s)});
    const Outcome eight = Run(arguments + QStringList{u"--jobs"_s, u"8"_s, u"--csv"_s, dir.filePath(u"eight.csv"_s)});
    QCOMPARE(one.ExitCode, 0);
    QCOMPARE(eight.ExitCode, 0);
    QCOMPARE(one.Text(), eight.Text());
    QCOMPARE(ReadFile(dir.filePath(u"one.csv"_s)), ReadFile(dir.filePath(u"eight.csv"_s)));
    QVERIFY(one.Err.isEmpty());  // nothing but the tables when a seed is given and no terminal watches
    // One service asked for, one table.
    const Outcome navy = Run({u"--stats"_s, u"--count"_s, u"1000"_s, u"--seed"_s, u"21"_s, u"--service"_s, u"Navy"_s});
    QCOMPARE(navy.ExitCode, 0);
    QCOMPARE(navy.Text().count(QRegularExpression(u"^\\S"_s, QRegularExpression::MultilineOption)), 2);  // the heading line and "Navy"
}

void TestBatchStats::ChartShowsEveryService_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("SVG") << u"survival.svg"_s;
    QTest::newRow("PNG") << u"survival.png"_s;
}

void TestBatchStats::ChartShowsEveryService()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const Outcome run = Run({u"--stats"_s, u"--count"_s, u"20000"_s, u"--seed"_s, u"2"_s, u"--chart"_s, file}, dir.path());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    const QByteArray bytes = ReadFile(dir.filePath(file));
    if (file.endsWith(u".svg"_s)) {
        const QString svg = QString::fromUtf8(bytes);
        QVERIFY(svg.contains(u"<svg"_s));
        for (const char* text : {"Alive and still serving after each term", "20000 careers, re-enlisting at random",
                                 "terms served", "share alive and serving", "100 %", "Navy", "Marines", "Army", "Scouts",
                                 "Merchants", "Other"})
            QVERIFY2(svg.contains(QLatin1String(text)), text);
    } else {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), QSize(1760, 1080));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    }
}

QTEST_GUILESS_MAIN(TestBatchStats)
#include "TestBatchStats.moc"
