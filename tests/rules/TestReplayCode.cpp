// The career log and the replay code: a career's log, its dice and choices alone, played through
// the rules gives the same record and sheet; a code rebuilds a batch character byte for byte; and
// a code that is damaged, cut short, of another version or against the rules is refused with its
// own message.
#include <QtTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BatchSheet.h"
#include "Career.h"
#include "CareerPlay.h"
#include "CharacterJson.h"
#include "EngineSource.h"
#include "Player.h"
#include "ReplayCode.h"
#include "SkillTables.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// The draws that give back the dice a log records, in order: the rolls' values and nothing else.
class LoggedDice final : public RandomSource {
public:
    // Turns each logged roll back into a draw that lands in the middle of that value's slice, away
    // from the borders where rounding could tip it to a neighbour. A 7 on a 2 to 12 roll becomes
    // (7 - 2 + 0.5) / 11 = 0.5. Choices hold no dice and are passed over.
    explicit LoggedDice(const CareerLog& log)
    {
        for (const LogEntry& entry : log) {
            if (IsChoice(entry.Step)) continue;
            const int low = LowestOf(entry.Form), high = HighestOf(entry.Form);
            draws_.push_back((entry.Rolled - low + 0.5) / (high - low + 1));
        }
    }
    // Once the log's dice are used up it hands out 0.0 and counts the overrun, so the replay runs
    // on without reading past the vector and AllTaken gives the verdict afterwards.
    double Next() override { return next_ < draws_.size() ? draws_[next_++] : (++overruns_, 0.0); }
    // Does nothing, so a reseed in the middle of a replay cannot move the place reached in the
    // log.
    void ReseedFromClock() override {}
    // Both halves matter: dice left over mean the replay rolled too few times, and an overrun
    // means it rolled too often.
    bool AllTaken() const { return next_ == draws_.size() && overruns_ == 0; }

private:
    std::vector<double> draws_;
    std::size_t next_ = 0;
    int overruns_ = 0;
};

// Gives the state in which a career must stand for a logged choice to be made. The default also
// catches steps that are no choice at all, so callers have to sort out rolls and NewCharacter
// first.
Waiting WaitingFor(LogStep step)
{
    switch (step) {
    case LogStep::ChoseService: return Waiting::Service;
    case LogStep::ChoseSkillTable: return Waiting::SkillTable;
    case LogStep::ChoseCascade: return Waiting::Cascade;
    case LogStep::ChoseReenlist: return Waiting::Reenlist;
    default: return Waiting::MusteringOut;
    }
}

// A career as the batch player plays it, one per sheet number, deaths included.
struct Played {
    CharacterRecord Record;
    DiceSeed Seed;
};

// Plays a single career, with dice and choices drawn from separate streams of the same sheet. The
// same seed, number and policy must give the same career again, because the data function only
// hands a number to the test, which plays it anew. The seed is read after the career, when the
// dice stream has surely been started.
Played PlayOne(std::uint64_t seed, long long number, const PlayerPolicy& policy)
{
    Played played;
    SheetStreams streams(seed, number);
    Player player(streams.Dice, streams.Choices, policy);
    player.PlayCareer(played.Record);
    played.Seed = *streams.Dice.LastSeed();
    return played;
}

bool Logs(const CharacterRecord& record, const std::function<bool(const LogEntry&)>& test)
{
    return std::any_of(record.Log.begin(), record.Log.end(), test);
}

// A log without the step gives false for either outcome, so asking for a failed roll is not the
// opposite of asking for a successful one.
bool Rolled(const CharacterRecord& record, LogStep step, bool succeeded)
{
    return Logs(record, [&](const LogEntry& e) { return e.Step == step && e.Succeeded == succeeded; });
}

// A cascade chosen once mustering out has begun: a weapon benefit.
bool WeaponBenefit(const CharacterRecord& record)
{
    bool musteringOut = false;
    for (const LogEntry& entry : record.Log) {
        // The flag stays set once raised. A cascade logged before the first mustering-out choice
        // came from a skill table and does not count.
        musteringOut = musteringOut || entry.Step == LogStep::ChoseMusteringOut;
        if (musteringOut && entry.Step == LogStep::ChoseCascade) return true;
    }
    return false;
}

// Education raised past 7 by a skill roll with another roll of the term still to spend on the
// tables offered before: the fourth one waits for the next offer.
bool EducationRoseInTerm(const CharacterRecord& record)
{
    int education = 0;
    bool rose = false;
    for (const LogEntry& entry : record.Log) {
        // Takes the starting Education from the log, since the record itself only holds the value
        // at the end of the career.
        if (entry.Step == LogStep::Characteristic && entry.Detail == static_cast<int>(Characteristic::Education))
            education = entry.Rolled;
        // Looks at rose before it is cleared below, so only a table choice logged directly after
        // the raising roll counts. If something else comes between, the term had no further roll
        // to spend at that point.
        if (rose && entry.Step == LogStep::ChoseSkillTable) return true;
        rose = false;
        // Only rolls on the table numbered 0 go on, which is the one looked up below as
        // kPersonalDevelopment.
        if (entry.Step != LogStep::SkillRoll || entry.Detail != 0) continue;
        const auto effect = LookUpSkillTable(kPersonalDevelopment, record.Service, entry.Rolled);
        if (effect && effect->Kind == EffectKind::Characteristic && effect->Of == Characteristic::Education) {
            // Has to be worked out before the amount is added. From 7 with +1 it is true, as 8
            // passes the limit; from 8 with +1 it is false, as the limit was passed earlier.
            rose = education <= 7 && education + effect->Amount > 7;
            education += effect->Amount;
        }
    }
    return false;
}

// One path through the rules that the log test must cover: the policy its careers are played with,
// and the check that tells from a finished record whether the career took it.
struct Road {
    const char* Name;
    PlayerPolicy Policy;
    std::function<bool(const CharacterRecord&)> Takes;
};

const std::vector<Road>& Roads()
{
    // Built once and shared. The data rows carry a road as its index in this list, so the data
    // function and the test must both read the same list in the same order.
    static const std::vector<Road> roads{
        {"died in the survival roll", {}, [](const CharacterRecord& r) { return Rolled(r, LogStep::Survival, false); }},
        {"died of an aging crisis", {"", ReenlistPolicy::Always},
         [](const CharacterRecord& r) { return r.Dead != 0 && Rolled(r, LogStep::AgingCrisis, false); }},
        {"lived through an aging crisis", {"", ReenlistPolicy::Always},
         [](const CharacterRecord& r) { return Rolled(r, LogStep::AgingCrisis, true); }},
        {"drafted", {}, [](const CharacterRecord& r) { return Logs(r, [](const LogEntry& e) { return e.Step == LogStep::Draft; }); }},
        {"commissioned and promoted in one term", {"Army", ReenlistPolicy::Always},
         [](const CharacterRecord& r) {
             // Starts at 1 because each step looks back one entry: the promotion has to follow
             // directly on a successful commission, which keeps both in one term.
             for (std::size_t i = 1; i < r.Log.size(); ++i)
                 if (r.Log[i].Step == LogStep::Promotion && r.Log[i].Amount == 1 && r.Log[i - 1].Step == LogStep::Commission &&
                     r.Log[i - 1].Succeeded)
                     return true;
             return false;
         }},
        {"promotion roll at the top rank", {"Army", ReenlistPolicy::Always},
         [](const CharacterRecord& r) {
             // The roll succeeded yet gained no rank, which is what sets the top rank apart from
             // an ordinary promotion with an Amount of 1.
             return Logs(r, [](const LogEntry& e) { return e.Step == LogStep::Promotion && e.Succeeded && e.Amount == 0; });
         }},
        {"a cascade from a skill table", {},
         [](const CharacterRecord& r) { return !WeaponBenefit(r) && Logs(r, [](const LogEntry& e) { return e.Step == LogStep::ChoseCascade; }); }},
        {"the fourth skill table", {},
         [](const CharacterRecord& r) {
             // Items count from 0, so 3 is the fourth table.
             return Logs(r, [](const LogEntry& e) { return e.Step == LogStep::ChoseSkillTable && e.Item == 3; });
         }},
        {"Education above 7 within a term", {}, EducationRoseInTerm},
        {"a 12 after No", {"", ReenlistPolicy::Never},
         [](const CharacterRecord& r) { return Rolled(r, LogStep::MandatoryReenlistment, true); }},
        {"retired by the roll after seven terms", {"Scouts", ReenlistPolicy::Always},
         [](const CharacterRecord& r) { return Rolled(r, LogStep::Retirement, false); }},
        {"kept on by a 12 after seven terms", {"Scouts", ReenlistPolicy::Always},
         [](const CharacterRecord& r) { return Rolled(r, LogStep::Retirement, true); }},
        {"refused re-enlistment", {}, [](const CharacterRecord& r) { return Rolled(r, LogStep::Reenlistment, false); }},
        {"a weapon benefit", {}, WeaponBenefit},
        {"three cash rolls", {}, [](const CharacterRecord& r) { return r.CashRolls == 0; }},
        {"a noble title", {}, [](const CharacterRecord& r) { return r.Dead == 0 && r.Social > 10; }},
    };
    return roads;
}

// The code a log's own choices and the seed give, played into a record of its own.
CharacterRecord Replayed(const std::string& code, std::string* problem = nullptr)
{
    CharacterRecord record;
    // An empty text means the code was accepted. The record is returned either way, so a caller
    // that needs a valid career has to look at the problem too.
    const std::string told = PlayReplayCode(code, record);
    if (problem != nullptr) *problem = told;
    return record;
}

}  // namespace

class TestReplayCode : public QObject {
    Q_OBJECT
private slots:
    void LogReplaysTheCareer_data();
    void LogReplaysTheCareer();
    void CodesRebuildBatchCharacters_data();
    void CodesRebuildBatchCharacters();
    void CodeOfEachChoiceSoFar();
    void SevenTermCareersFitIn64();
    void BadCodes_data();
    void BadCodes();
};

void TestReplayCode::LogReplaysTheCareer_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<long long>("number");
    QTest::addColumn<int>("road");  // -1 for none in particular
    // These thirty careers use the default policy, which the test picks when the road is -1.
    for (long long number = 1; number <= 30; ++number) QTest::addRow("seed 3, career %lld", number) << quint64{3} << number << -1;
    constexpr long long kSearched = 200000;
    // For each road, tries careers 1, 2, 3 and so on under that road's policy and keeps the first
    // that fits. A number only names the right career together with its policy, hence the road
    // index in the row. Zero stands for nothing found, which the test turns into a failure.
    for (std::size_t i = 0; i < Roads().size(); ++i) {
        long long found = 0;
        for (long long number = 1; number <= kSearched && found == 0; ++number)
            if (Roads()[i].Takes(PlayOne(3, number, Roads()[i].Policy).Record)) found = number;
        // A road no career takes gives a row that fails, so the coverage cannot quietly shrink.
        QTest::addRow("%s: seed 3, career %lld", Roads()[i].Name, found) << quint64{3} << found << static_cast<int>(i);
    }
}

void TestReplayCode::LogReplaysTheCareer()
{
    QFETCH(quint64, seed);
    QFETCH(long long, number);
    QFETCH(int, road);
    QVERIFY2(number > 0, "no career among those searched takes this road");
    const Played played = PlayOne(seed, number, road < 0 ? PlayerPolicy{} : Roads()[static_cast<std::size_t>(road)].Policy);
    const CharacterRecord& original = played.Record;

    // Only the log: its dice, and its choices clicked where the window asks for them.
    LoggedDice dice(original.Log);
    Dice rolls(dice);
    CharacterRecord record;
    CareerPlay play(record, rolls);
    // Only choices are acted on here. The rolls between them happen inside NewCharacter and
    // Choose, which draw from the logged dice, so a choice made out of place would also shift the
    // dice after it.
    for (const LogEntry& entry : original.Log) {
        if (!IsChoice(entry.Step)) continue;
        // Starting a character is logged as a choice but is not picked from an offered list, so it
        // is handled before the checks on state and offer.
        if (entry.Step == LogStep::NewCharacter) {
            play.NewCharacter();
            continue;
        }
        QCOMPARE(play.Now(), WaitingFor(entry.Step));
        // Checked before Choose, so an item outside the list stops the test here with the offer
        // still unchanged.
        QVERIFY(entry.Item < play.Offered().size());
        play.Choose(entry.Item);
    }
    QVERIFY(dice.AllTaken());
    QCOMPARE(play.Now(), original.Dead != 0 ? Waiting::Dead : Waiting::Name);
    QVERIFY(record == original);  // every field, the log among them
    // Only a survivor can be given a name. Both copies get the same one, so the sheets can differ
    // only through the careers themselves.
    if (original.Dead == 0) {
        CharacterRecord named = record, expected = original;
        NameCharacter(named, "Anna");
        NameCharacter(expected, "Anna");
        QCOMPARE(QString::fromStdString(SheetOf(named)), QString::fromStdString(SheetOf(expected)));
    }

    // Each roll that meets a number says so truly.
    for (const LogEntry& entry : original.Log) {
        if (IsChoice(entry.Step)) continue;
        QVERIFY(entry.Rolled >= LowestOf(entry.Form) && entry.Rolled <= HighestOf(entry.Form));
        // Rolls that are not measured against a number have no success to check. Where there is
        // one, equalling the needed number counts as success.
        if (entry.Compared()) QCOMPARE(entry.Succeeded, entry.Total() >= entry.Needed);
    }
}

void TestReplayCode::CodesRebuildBatchCharacters_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<long long>("count");
    QTest::addColumn<QString>("service");
    // The policy's enum travels through the table as a plain int and is cast back in the test.
    QTest::addColumn<int>("reenlist");
    QTest::addColumn<int>("minTerms");
    QTest::newRow("10 000 sheets of seed 11") << quint64{11} << 10000LL << QString() << int(ReenlistPolicy::Random) << 1;
    QTest::newRow("always re-enlisting, four terms or more, the largest seed")
        << quint64{ULLONG_MAX} << 1000LL << u"Scouts"_s << int(ReenlistPolicy::Always) << 4;
}

void TestReplayCode::CodesRebuildBatchCharacters()
{
    QFETCH(quint64, seed);
    QFETCH(long long, count);
    QFETCH(QString, service);
    QFETCH(int, reenlist);
    QFETCH(int, minTerms);
    const PlayerPolicy policy{service.toStdString(), static_cast<ReenlistPolicy>(reenlist), minTerms};
    // One record serves the whole run, while each replay fills a fresh one. Anything PlaySheet
    // left over from the previous sheet would therefore show up as a difference in the comparison
    // below.
    CharacterRecord record;
    long long skipped = 0;
    for (long long number = 1; number <= count; ++number) {
        SheetStreams streams(seed, number);
        const std::string name = "Character " + std::to_string(number);
        PlaySheet(streams.Dice, streams.Choices, policy, name, record);
        const DiceSeed taken = *streams.Dice.LastSeed();
        // Adds 1 for each sheet whose seed skips draws, so this counts sheets and not the draws
        // themselves.
        skipped += taken.Skipped > 0;
        const std::string code = ReplayCode(taken, record.Log);
        std::string problem;
        CharacterRecord replayed = Replayed(code, &problem);
        QVERIFY2(problem.empty(), problem.c_str());
        // The code carries seed and choices but no name, so the name has to be given before the
        // records can match.
        NameCharacter(replayed, name);
        QVERIFY2(replayed == record, code.c_str());
        QCOMPARE(SavedBytes(SheetOf(replayed)), SavedBytes(SheetOf(record)));
        // The left side encodes the replayed log afresh, so this also shows that encoding a
        // decoded career gives the same code.
        QCOMPARE(CharacterJson(replayed, SavedBytes(SheetOf(replayed)), ReplayCode(taken, replayed.Log)),
                 CharacterJson(record, SavedBytes(SheetOf(record)), code));
    }
    // Sheets whose first characters died: their codes take the stream past them.
    QVERIFY(skipped > count / 10);
}

// The code after each choice names the career so far: played, it stands where the career stood.
void TestReplayCode::CodeOfEachChoiceSoFar()
{
    // A source whose clock reseed takes the next number of a generator with a fixed start, so the
    // 200 careers are the same on each run.
    class Engine final : public EngineSource {
    public:
        void ReseedFromClock() override { ReseedEngine(next_()); }

    private:
        std::mt19937_64 next_{20260101};
    } source;
    Dice dice(source);
    std::mt19937_64 chooser(5);
    for (int career = 0; career < 200; ++career) {
        CharacterRecord record;
        CareerPlay play(record, dice);
        // Must come before NewCharacter: the code can rebuild the career only if the last seed
        // marks the point where this career's first dice were drawn.
        source.ReseedFromClock();
        play.NewCharacter();
        // The first pass checks a code from before any career choice, and the check stands ahead
        // of the break so that the finished or dead career is checked as well.
        for (;;) {
            const std::string code = ReplayCode(*source.LastSeed(), record.Log);
            ReplayedCareer steps;
            CharacterRecord replayed;
            QCOMPARE(QString::fromStdString(PlayReplayCode(code, replayed, &steps)), QString());
            QVERIFY(replayed == record);
            QCOMPARE(steps.Now, play.Now());
            if (play.Now() == Waiting::Name || play.Now() == Waiting::Dead) break;
            // The remainder keeps the index inside the offer. It relies on the offer holding at
            // least one item while the career still waits for a choice, as a remainder by zero is
            // undefined.
            play.Choose(chooser() % play.Offered().size());
        }
    }
}

void TestReplayCode::SevenTermCareersFitIn64()
{
    // The most a seven-term career can hold: every skill roll a cascade (2 in the first term,
    // then 3 a term with a commission and a promotion), six answers, ten mustering-out rolls each
    // a weapon, every item the last of the longest list; and the largest seed of each kind.
    std::vector<CodedChoice> choices{{Waiting::Service, 5}};
    for (int term = 1; term <= 7; ++term) {
        // Gives 2 + 6 * 3 = 20 skill rolls of two choices each. With the service, six
        // re-enlistments and twenty choices from mustering out, the list comes to 1 + 40 + 6 + 20
        // = 67 choices.
        for (int roll = 0; roll < (term == 1 ? 2 : 3); ++roll) {
            choices.push_back({Waiting::SkillTable, 3});
            choices.push_back({Waiting::Cascade, 10});
        }
        if (term < 7) choices.push_back({Waiting::Reenlist, 1});
    }
    for (int roll = 0; roll < 10; ++roll) {
        choices.push_back({Waiting::MusteringOut, 1});
        choices.push_back({Waiting::Cascade, 10});
    }
    const std::string engine = EncodeReplayCode({DiceSeed::Kind::Engine, ULLONG_MAX}, choices);
    // A batch sheet past a long run of deaths: a million draws skipped.
    const std::string batch = EncodeReplayCode({DiceSeed::Kind::BatchStream, ULLONG_MAX, 1'000'000'000'000'000, 1 << 20}, choices);
    // With 67 choices in at most 64 characters, the encoding has to spend less than one character
    // on a choice, with seed and check included.
    QVERIFY2(engine.size() <= 64, engine.c_str());
    QVERIFY2(batch.size() <= 64, batch.c_str());

    // And the codes of real seven-term careers, far below that.
    std::size_t longest = 0;
    CharacterRecord record;
    for (long long number = 1; number <= 3000; ++number) {
        // Sheet numbers run from 999'999'999'999'001 to 1'000'000'000'002'000, so the seed part of
        // these codes is long as well.
        SheetStreams streams(ULLONG_MAX, 999'999'999'999'000 + number);
        PlaySheet(streams.Dice, streams.Choices, {"Scouts", ReenlistPolicy::Always, 7}, "", record);
        longest = std::max(longest, ReplayCode(*streams.Dice.LastSeed(), record.Log).size());
    }
    QVERIFY2(longest <= 64, qPrintable(QString::number(longest)));
}

void TestReplayCode::BadCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    SheetStreams streams(7, 1);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, {}, "", record);
    const DiceSeed seed = *streams.Dice.LastSeed();
    const QString good = QString::fromStdString(ReplayCode(seed, record.Log));
    // The rows below change the character at 4 and cut off four, which needs a code of some
    // length.
    QVERIFY(good.size() >= 8);
    // Works on a copy of the good code, so each row has a single fault and its message can be told
    // apart from the others.
    auto changed = [&](int at, QChar to) {
        QString code = good;
        code[at] = to;
        return code;
    };
    auto swapped = [&](int at) {
        QString code = good;
        std::swap(code[at], code[at + 1]);
        return code;
    };
    const QString damaged = u"the replay code is damaged: "_s;
    QTest::newRow("empty") << QString() << u"the replay code is empty"_s;
    QTest::newRow("a character no code holds") << changed(4, u'!')
                                               << damaged + u"\"!\" is not one of its characters (A-Z, a-z, 0-9, - and _)"_s;
    QTest::newRow("a letter beyond ASCII") << changed(4, u'é')
                                           << damaged + u"it holds a character that no code holds (only A-Z, a-z, 0-9, - and _)"_s;
    QTest::newRow("a blank") << changed(4, u' ') << damaged + u"it holds a character that no code holds (only A-Z, a-z, 0-9, - and _)"_s;
    // The first character gives the version, counted from A as 0: B is version 1, the one
    // accepted, and C is version 2. A wrong version is reported as such and not as damage,
    // although the check character no longer fits either.
    QTest::newRow("version 2") << changed(0, u'C') << u"the replay code is of version 2, and this program reads codes of version 1"_s;
    QTest::newRow("version 0") << changed(0, u'A') << u"the replay code is of version 0, and this program reads codes of version 1"_s;
    QTest::newRow("the version alone") << u"B"_s << u"the replay code is cut short"_s;
    // The message states how many characters are missing, so the full length must be known from
    // the part that remains.
    QTest::newRow("its last character cut") << good.chopped(1) << u"the replay code is cut short: 1 character is missing"_s;
    QTest::newRow("four characters cut") << good.chopped(4) << u"the replay code is cut short: 4 characters are missing"_s;
    QTest::newRow("a character too many") << good + u'A' << damaged + u"it has 1 character too many"_s;
    QTest::newRow("copied twice") << good + good << damaged + u"it has %1 characters too many"_s.arg(good.size());
    // Position 0 is left out because a change there is reported as another version. The new
    // character is x, or y where the code already has x, so each row really differs from the good
    // code.
    for (int at = 2; at < good.size(); ++at) {
        const QChar other = good[at] == u'x' ? u'y' : u'x';
        QTest::addRow("character %d changed", at) << changed(at, other) << damaged + u"its check character does not match the rest"_s;
    }
    // Equal neighbours are passed over, since swapping them gives back the good code, which is not
    // refused.
    for (int at = 2; at + 1 < good.size(); ++at)
        if (good[at] != good[at + 1])
            QTest::addRow("characters %d and %d swapped", at, at + 1)
                << swapped(at) << damaged + u"its check character does not match the rest"_s;

    // Codes whose check is right but whose choices the rules would not offer there, found by
    // playing the first careers of seed 7 until each case comes up.
    const QString notAllowed = u"the replay code names a choice the rules do not allow there: "_s;
    // Encodes the choices as given, with a matching check character, so that the refusal must come
    // from the rules and not from the damage check.
    const auto code = [](const DiceSeed& from, const std::vector<CodedChoice>& choices) {
        return QString::fromStdString(EncodeReplayCode(from, choices));
    };
    QTest::newRow("a seventh service") << code(seed, {{Waiting::Service, 6}}) << notAllowed + u"service 7 of the 6 on the list"_s;
    QTest::newRow("an eighth service") << code(seed, {{Waiting::Service, 7}}) << notAllowed + u"service 8 of the 6 on the list"_s;
    // One flag per case: the first career that shows a case supplies its row, and the search ends
    // once the five are found.
    bool fourth = false, cash = false, dead = false, finished = false, gun = false;
    for (long long number = 1; number <= 5000 && !(fourth && cash && dead && finished && gun); ++number) {
        SheetStreams sheet(7, number);
        Player player(sheet.Dice, sheet.Choices, {"", ReenlistPolicy::Random});
        CharacterRecord career;
        player.PlayCareer(career);
        const DiceSeed from = *sheet.Dice.LastSeed();
        // Its choices, walked again to see what was on offer before each.
        std::vector<CodedChoice> choices;
        StreamSource dice(7, number, Stream::Dice);
        // Sets the stream back to where the career's dice began, before NewCharacter draws any.
        // The walk then rolls the same dice and meets the same offers as the career just played.
        dice.Reseed(from);
        Dice rolls(dice);
        CharacterRecord walked;
        CareerPlay play(walked, rolls);
        play.NewCharacter();
        for (const LogEntry& entry : career.Log) {
            // NewCharacter was already called above, and the coded choices begin after it.
            if (!IsChoice(entry.Step) || entry.Step == LogStep::NewCharacter) continue;
            const Waiting now = play.Now();
            const std::size_t offered = play.Offered().size();
            // The copy holds the choices made so far. Adding one item that is not on offer gives a
            // code that is valid up to its last choice.
            std::vector<CodedChoice> wrong = choices;
            // With three tables offered the valid items are 0 to 2, so item 3 asks for the fourth.
            // The message quotes Education as it stands at this point of the walk, which is why
            // the row is added before Choose moves on.
            if (!fourth && now == Waiting::SkillTable && offered == 3) {
                fourth = true;
                wrong.push_back({now, 3});
                QTest::newRow("the fourth table with Education 7 or less")
                    << code(from, wrong)
                    << notAllowed + u"the fourth skill table, which Education %1 does not open"_s.arg(walked.Education);
            }
            // A single offer leaves only item 0 valid, so item 1 asks for Cash.
            if (!cash && now == Waiting::MusteringOut && offered == 1) {
                cash = true;
                wrong.push_back({now, 1});
                QTest::newRow("Cash with no cash roll left") << code(from, wrong) << notAllowed + u"Cash, with no cash roll left"_s;
            }
            // An offer of nine is taken as the gun list. Item 12 is the thirteenth counted from 1,
            // as the message has it.
            if (!gun && now == Waiting::Cascade && offered == 9) {
                gun = true;
                wrong.push_back({now, 12});
                QTest::newRow("a thirteenth gun") << code(from, wrong) << notAllowed + u"item 13 of the gun list, which has 9"_s;
            }
            // Recorded and played together, so the list always matches where the walked career
            // stands when the next wrong code is built.
            choices.push_back({now, entry.Item});
            play.Choose(entry.Item);
        }
        std::vector<CodedChoice> more = choices;
        // Nothing may be chosen after the end, so which choice is added does not matter. The two
        // endings get different messages and need a career each.
        more.push_back({Waiting::Reenlist, 0});
        if (!dead && play.Now() == Waiting::Dead) {
            dead = true;
            QTest::newRow("a choice after death")
                << code(from, more) << notAllowed + u"the character has died, and only New Character is left"_s;
        }
        if (!finished && play.Now() == Waiting::Name) {
            finished = true;
            QTest::newRow("a choice once the career is over")
                << code(from, more) << notAllowed + u"the career is over, and only the name is left to give"_s;
        }
    }
    // Fails if the search ran out before a case came up, so a missing row cannot pass unnoticed.
    QVERIFY(fourth && cash && dead && finished && gun);
}

void TestReplayCode::BadCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    std::string problem;
    // The returned record is dropped, as only the message counts for a refused code.
    Replayed(code.toStdString(), &problem);
    QCOMPARE(QString::fromStdString(problem), message);
}

QTEST_APPLESS_MAIN(TestReplayCode)
#include "TestReplayCode.moc"
