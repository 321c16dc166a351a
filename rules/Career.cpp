/*
 * Carries a character through a career: rolling the characteristics, enlisting or being drafted,
 * serving terms, reenlisting and reaching retirement pay and a title. The rules sit in constant
 * tables searched by service or by terms served, and the functions change one CharacterRecord and
 * log each throw in it. StartCharacter comes first, then EnlistOrDraft, which settles the service
 * that ServeTerm looks up in the survival, commission and promotion tables. The record's Terms
 * counts finished terms, so the same number means different things before and after ServeTerm
 * raises it. Roll holds a throw only while it is being judged and goes back to 0 afterwards.
 */
#include "Career.h"

#include <array>
#include <climits>
#include <span>
#include <string>
#include <string_view>

#include "SkillCatalogue.h"

namespace zenovaris {

namespace {

// Adds Modifier to a roll when the characteristic is strictly above Above; Modifier 0 is no condition.
struct Condition {
    Characteristic Of;
    int Above;
    int Modifier;
};
// A Strength above 0 does meet this condition, but what it then adds is 0.
constexpr Condition kNoCondition{Characteristic::Strength, 0, 0};

int ModifierFor(const CharacterRecord& record, const Condition& condition)
{
    // Navy enlistment asks for Intelligence above 7: a value of 8 gives +1, a value of 7 gives 0.
    return ValueOf(record, condition.Of) > condition.Above ? condition.Modifier : 0;
}

using C = Characteristic;

struct EnlistmentRow {
    std::string_view Service;
    // The two are judged separately and their modifiers added, so a row can give the first, the
    // second, both or neither.
    Condition First, Second;
    int Target;
    std::string_view AutomaticSkill;  // "" for none; given whether enlisted or drafted
};
constexpr std::array kEnlistment{
    EnlistmentRow{"Navy", {C::Intelligence, 7, 1}, {C::Education, 8, 2}, 8, ""},
    EnlistmentRow{"Marines", {C::Intelligence, 7, 1}, {C::Strength, 7, 2}, 9, "Cutlass"},
    EnlistmentRow{"Army", {C::Dexterity, 5, 1}, {C::Endurance, 4, 2}, 5, "Automatic Rifle"},
    EnlistmentRow{"Scouts", {C::Intelligence, 5, 1}, {C::Strength, 7, 2}, 7, "Pilot"},
    EnlistmentRow{"Merchants", {C::Strength, 6, 1}, {C::Intelligence, 5, 2}, 7, ""},
    EnlistmentRow{"Other", kNoCondition, kNoCondition, 3, ""},
};

struct DraftRow {
    int Die;
    std::string_view Service;
};
// Has a row for each face of the die, so a draft throw of 1 to 6 finds a service.
constexpr std::array kDraft{
    DraftRow{1, "Navy"},   DraftRow{2, "Marines"},   DraftRow{3, "Army"},
    DraftRow{4, "Scouts"}, DraftRow{5, "Merchants"}, DraftRow{6, "Other"},
};

// Survival and promotion share one shape: a service, one condition and a target.
struct RollRow {
    std::string_view Service;
    Condition Bonus;
    int Target;
};
constexpr std::array kSurvival{
    RollRow{"Navy", {C::Intelligence, 6, 2}, 5},      RollRow{"Marines", {C::Endurance, 7, 2}, 6},
    RollRow{"Army", {C::Education, 4, 2}, 5},         RollRow{"Scouts", {C::Endurance, 8, 2}, 7},
    RollRow{"Merchants", {C::Intelligence, 6, 2}, 5}, RollRow{"Other", {C::Intelligence, 8, 2}, 5},
};
// ServeTerm rolls for promotion only once a character is commissioned, and commissions come only
// to services with a commission row, so the same four services are enough here.
constexpr std::array kPromotion{
    RollRow{"Navy", {C::Education, 7, 1}, 10},
    RollRow{"Marines", {C::Social, 7, 1}, 9},
    RollRow{"Army", {C::Education, 6, 1}, 5},
    RollRow{"Merchants", {C::Intelligence, 8, 1}, 4},
};

// Scouts and Other have no row: they still roll, and nothing comes of it. The first rank is the
// lowest rung of the service's ladder.
struct CommissionRow {
    std::string_view Service;
    Condition Bonus;
    int Target;
    std::string_view Skill;  // "" for none
};
// Each service listed here must also have a ladder in kLadders: ServeTerm takes the first rung of
// that ladder without checking that there is one.
constexpr std::array kCommission{
    CommissionRow{"Navy", {C::Social, 8, 1}, 10, ""},
    CommissionRow{"Marines", {C::Education, 6, 1}, 9, "Revolver"},
    CommissionRow{"Army", {C::Endurance, 6, 1}, 5, "Submachinegun"},
    CommissionRow{"Merchants", {C::Intelligence, 5, 1}, 4, "Pilot"},
};

// One row per rung, each ladder lowest first and in one run: the commission gives its first rung,
// the top rung is the one no promotion passes, and the effect is applied on reaching the rung.
struct Rung {
    std::string_view Service;
    std::string_view Title;
    // Extra mustering-out rolls, on top of the one that ServeTerm gives for each term and the one
    // for the commission.
    int BenefitRolls;
    int Social;
    std::string_view Skill;  // "" for none
};
// Titles such as Captain and Lieutenant stand in several ladders, so a rank has a meaning only
// within its own service. On a commission ServeTerm reads only the Title of the first rung, which
// is why the first rungs carry no effects here.
constexpr std::array kLadders{
    Rung{"Navy", "Ensign", 0, 0, ""},
    Rung{"Navy", "Lieutenant", 0, 0, ""},
    Rung{"Navy", "Lt Cmdr", 1, 0, ""},
    Rung{"Navy", "Commander", 0, 0, ""},
    Rung{"Navy", "Captain", 1, 1, ""},
    Rung{"Navy", "Admiral", 0, 1, ""},
    Rung{"Marines", "Lieutenant", 0, 0, ""},
    Rung{"Marines", "Captain", 0, 0, ""},
    Rung{"Marines", "Force Cmdr", 1, 0, ""},
    Rung{"Marines", "Lt Colonel", 0, 0, ""},
    Rung{"Marines", "Colonel", 1, 0, ""},
    Rung{"Marines", "Brigadier", 0, 0, ""},
    Rung{"Army", "Lieutenant", 0, 0, ""},
    Rung{"Army", "Captain", 0, 0, ""},
    Rung{"Army", "Major", 1, 0, ""},
    Rung{"Army", "Lt Colonel", 0, 0, ""},
    Rung{"Army", "Colonel", 1, 0, ""},
    Rung{"Army", "General", 0, 0, ""},
    Rung{"Merchants", "4th Officer", 0, 0, ""},
    Rung{"Merchants", "3rd Officer", 0, 0, ""},
    Rung{"Merchants", "2nd Officer", 1, 0, ""},
    Rung{"Merchants", "1st Officer", 0, 0, "Pilot"},
    Rung{"Merchants", "Captain", 1, 0, ""},
};

// Loss 0 means no roll for that characteristic.
struct AgingCheck {
    int Below;
    int Loss;
};
struct AgingRow {
    // Both ends are included, and the count is of finished terms, with the one just served among
    // them.
    int FromTerms, ToTerms;
    std::array<AgingCheck, 4> Checks;  // Strength, Dexterity, Endurance, Intelligence
};
// The ranges follow on without overlapping, so one row at most applies to a term. Below four terms
// none does, and nothing is rolled for aging.
constexpr std::array kAging{
    AgingRow{4, 7, {{{8, 1}, {7, 1}, {8, 1}, {0, 0}}}},
    AgingRow{8, 11, {{{9, 1}, {8, 1}, {9, 1}, {0, 0}}}},
    AgingRow{12, INT_MAX, {{{9, 2}, {9, 2}, {9, 2}, {9, 1}}}},
};
// Must keep the order of the columns in AgingRow::Checks, because Age uses one index for both. It
// is also the order in which crises are rolled.
constexpr std::array kAgedInOrder{C::Strength, C::Dexterity, C::Endurance, C::Intelligence};
constexpr int kCrisisSurvivedFrom = 8;

struct ReenlistRow {
    std::string_view Service;
    int Target;
};
constexpr std::array kReenlist{
    ReenlistRow{"Navy", 6},   ReenlistRow{"Marines", 6},   ReenlistRow{"Army", 7},
    ReenlistRow{"Scouts", 3}, ReenlistRow{"Merchants", 4}, ReenlistRow{"Other", 5},
};

struct PayRow {
    int Terms;
    int Pay;
};
// Must stay in rising order of terms: RetirementPayFor takes the last row as the point from which
// pay grows by a fixed step.
constexpr std::array kRetirementPay{
    PayRow{5, 4000}, PayRow{6, 6000}, PayRow{7, 8000}, PayRow{8, 10000}, PayRow{9, 12000},
};
constexpr int kPayAfterNine = 12000;
constexpr int kPayPerTermAfterNine = 2000;

constexpr int kMandatoryRoll = 12;
constexpr int kTermsBeforeRetirementRoll = 7;

// Returns the row for the service, or nullptr when the table has none.
template <typename Row, std::size_t N>
const Row* FindRow(const std::array<Row, N>& rows, std::string_view service)
{
    // The pointer leads into the table passed in, so that table must outlive its use; the tables
    // here are constants that last for the whole program.
    for (const Row& row : rows)
        if (row.Service == service) return &row;
    return nullptr;
}

void RaiseNamedSkill(CharacterRecord& record, std::string_view skill)
{
    // An empty name stands for no skill in the tables and is stopped here, before the catalogue is
    // asked for it.
    if (!skill.empty()) RaiseSkill(record, SkillIndex(skill));
}

// Goes by the service the record ends up with, so a character drafted into the Scouts gets Pilot
// whatever service was applied for.
void GiveAutomaticSkill(CharacterRecord& record)
{
    if (const EnlistmentRow* row = FindRow(kEnlistment, record.Service))
        RaiseNamedSkill(record, row->AutomaticSkill);
}

// Returns the service's rungs, lowest first.
std::span<const Rung> LadderOf(std::string_view service)
{
    // Marines start at index 6 and end before 12, which gives six rungs. For a service without a
    // ladder both searches stop at the table's end, and the result is an empty span.
    std::size_t first = 0;
    while (first < kLadders.size() && kLadders[first].Service != service) ++first;
    std::size_t last = first;
    while (last < kLadders.size() && kLadders[last].Service == service) ++last;
    return std::span<const Rung>(kLadders).subspan(first, last - first);
}

// Makes a roll of the term being served whether or not the service has a row; without one it
// meets no number and reaches nothing.
template <typename Row>
bool RollAgainst(CharacterRecord& record, Dice& dice, const Row* row, LogStep step)
{
    // Thrown before the row is looked at, so that a service without a row uses up the dice just as
    // the others do.
    const int rolled = dice.RollTwoToTwelve();
    const int modifier = row ? ModifierFor(record, row->Bonus) : 0;
    record.Roll = rolled + modifier;
    // Terms is raised only at the end of ServeTerm, so the term now being served is one more than
    // the count.
    const int term = record.Terms + 1;
    bool reached = false;
    if (row)
        reached = LogCompared(record.Log, step, DiceForm::TwoToTwelve, term, rolled, modifier, row->Target);
    else
        LogRoll(record.Log, step, DiceForm::TwoToTwelve, term, rolled);
    record.Roll = 0;
    return reached;
}

// Gives the position in kServices, the form in which the log holds a service. An unknown or empty
// name gives the number of services, one past the last valid position.
int ServiceNumber(std::string_view service)
{
    std::size_t i = 0;
    while (i < std::size(kServices) && kServices[i] != service) ++i;
    return static_cast<int>(i);
}

// Returns the rung reached.
std::size_t Promote(CharacterRecord& record, std::span<const Rung> ladder)
{
    // From the second-highest rung down, so a rank just raised matches nothing below it.
    for (std::size_t i = ladder.size() - 1; i-- > 0;) {
        // The ladder must not be empty, since its size less one would wrap round. The search
        // starts below the top, so there is always a rung at i + 1. A Navy Lt Cmdr is found at 2,
        // becomes Commander and 3 is returned.
        if (record.Rank != ladder[i].Title) continue;
        const Rung& next = ladder[i + 1];
        record.Rank = std::string(next.Title);
        record.BenefitRolls += next.BenefitRolls;
        record.Social += next.Social;
        RaiseNamedSkill(record, next.Skill);
        return i + 1;
    }
    // Reached when the rank is the top one or not on this ladder; the record is unchanged. A real
    // promotion returns at least 1, so 0 cannot be mistaken for one.
    return 0;
}

// Judges the characteristics one by one after a term, and lowers those that fail their check. It
// only subtracts; what a characteristic brought to 0 means is settled afterwards by
// SurviveAgingCrisis.
void Age(CharacterRecord& record, Dice& dice)
{
    for (const AgingRow& row : kAging) {
        if (record.Terms < row.FromTerms || record.Terms > row.ToTerms) continue;
        for (std::size_t i = 0; i < kAgedInOrder.size(); ++i) {
            const AgingCheck& check = row.Checks[i];
            // No dice are thrown for an unchecked characteristic, so Intelligence uses none before
            // the twelfth term.
            if (check.Loss == 0) continue;
            record.Roll = dice.RollTwoToTwelve();
            const bool kept = LogCompared(record.Log, LogStep::Aging, DiceForm::TwoToTwelve, record.Terms, record.Roll, 0,
                                          check.Below, static_cast<int>(kAgedInOrder[i]));
            if (!kept) {
                // Nothing stops the value at 0. With a loss of 1 a Strength of 1 becomes 0 and
                // leads to a crisis; with the loss of 2 from twelve terms on, it becomes -1.
                ValueOf(record, kAgedInOrder[i]) -= check.Loss;
                // Completes the entry LogCompared has just made for this throw, so nothing else
                // may be logged in between.
                record.Log.back().Amount = check.Loss;
            }
        }
    }
    record.Roll = 0;
}

// Only a characteristic of exactly 0 is in crisis; a negative one is not.
bool SurviveAgingCrisis(CharacterRecord& record, Dice& dice)
{
    // Several characteristics can be at 0 together. Each gets a throw of its own, and the first
    // one failed ends the loop, leaving the rest unrolled.
    for (Characteristic characteristic : kAgedInOrder) {
        int& value = ValueOf(record, characteristic);
        if (value != 0) continue;
        record.Roll = dice.RollOneToEleven();
        if (!LogCompared(record.Log, LogStep::AgingCrisis, DiceForm::OneToEleven, record.Terms, record.Roll, 0,
                         kCrisisSurvivedFrom, static_cast<int>(characteristic))) {
            record.Dead = 1;
            break;
        }
        // Surviving restores the characteristic to 1, so the same crisis does not come up again
        // next term unless aging lowers it once more.
        value = 1;
    }
    record.Roll = 0;
    // The answer is read from the record, so this must be called only for a character still alive.
    return record.Dead == 0;
}

}  // namespace

void StartCharacter(CharacterRecord& record, Dice& dice)
{
    // The log's room is kept for the next character: the batch program plays millions.
    CareerLog log = std::move(record.Log);
    log.clear();
    // Resets every field at once, so a field added to the record later needs no line here. The log
    // has to be moved out before this and put back after it.
    record = CharacterRecord{};
    record.Log = std::move(log);
    // The first entry of the emptied log, ahead of the characteristic throws. Everything before
    // the first term is logged under term 0.
    LogChoice(record.Log, LogStep::NewCharacter, 0, 0);
    for (Characteristic characteristic : kCharacteristics) {
        const int rolled = dice.RollTwoToTwelve();
        ValueOf(record, characteristic) = rolled;
        LogRoll(record.Log, LogStep::Characteristic, DiceForm::TwoToTwelve, 0, rolled, 0, static_cast<int>(characteristic));
    }
}

// Returns true only when the service applied for accepted the character. After false the record
// still has a service, the drafted one, which may happen to be the same.
bool EnlistOrDraft(CharacterRecord& record, Dice& dice, std::string_view service)
{
    record.Service = std::string(service);
    const int applied = ServiceNumber(service);
    LogChoice(record.Log, LogStep::ChoseService, 0, applied);
    const EnlistmentRow* row = FindRow(kEnlistment, record.Service);
    const int rolled = dice.RollTwoToTwelve();
    // An Army applicant with Dexterity 6 and Endurance 5 meets both conditions and gets 1 + 2 = 3,
    // so a throw of 4 counts as 7 against the target of 5.
    const int modifier = row ? ModifierFor(record, row->First) + ModifierFor(record, row->Second) : 0;
    record.Roll = rolled + modifier;
    bool enlisted = false;
    if (row)
        enlisted = LogCompared(record.Log, LogStep::Enlistment, DiceForm::TwoToTwelve, 0, rolled, modifier, row->Target, applied);
    else
        LogRoll(record.Log, LogStep::Enlistment, DiceForm::TwoToTwelve, 0, rolled, 0, applied);
    // The refused service is taken out before the draft, so that only the draft can fill it again.
    if (!enlisted) record.Service.clear();
    record.Roll = 0;

    if (!enlisted) {
        record.Roll = dice.RollOneToSix();
        for (const DraftRow& draft : kDraft)
            if (draft.Die == record.Roll) record.Service = std::string(draft.Service);
        // Comes after the service is set because the entry records which one the die chose.
        LogRoll(record.Log, LogStep::Draft, DiceForm::OneToSix, 0, record.Roll, 0, ServiceNumber(record.Service));
        record.Roll = 0;
    }
    // Must wait until the service is final, whether by enlistment or by draft.
    GiveAutomaticSkill(record);
    return enlisted;
}

// Serves one term in a fixed order: survival, commission, promotion, the passing of the term,
// aging and its crises. A character who fails survival is marked dead and gets no commission or
// promotion, yet the years, the term, the benefit roll and the aging throws still follow.
TermReport ServeTerm(CharacterRecord& record, Dice& dice)
{
    TermReport report;

    report.Survived = RollAgainst(record, dice, FindRow(kSurvival, record.Service), LogStep::Survival);
    // Terms is still 0 during the first term, which therefore gives two skill rolls where later
    // ones give one.
    if (report.Survived)
        record.SkillRolls += record.Terms == 0 ? 2 : 1;
    else
        record.Dead = 1;

    // No commission is tried in the first term, and none after one has been won. Scouts and Other,
    // who cannot win one, throw again in every later term.
    if (record.Terms != 0 && record.Dead == 0 && record.Commissioned == 0) {
        const CommissionRow* row = FindRow(kCommission, record.Service);
        report.Commissioned = RollAgainst(record, dice, row, LogStep::Commission);
        if (report.Commissioned) {
            // Reached only when the commission table has a row for the service, so the row is not
            // null here and the ladder is not empty.
            record.Rank = std::string(LadderOf(record.Service).front().Title);
            RaiseNamedSkill(record, row->Skill);
            record.SkillRolls += 1;
            record.Commissioned = 1;
            record.BenefitRolls += 1;
        }
    }

    // Tests the record afresh, so a commission won a moment ago lets the character try for
    // promotion in the same term: a new Navy Ensign can end it as Lieutenant.
    if (record.Commissioned != 0 && record.Dead == 0) {
        const std::span<const Rung> ladder = LadderOf(record.Service);
        const bool reached = RollAgainst(record, dice, FindRow(kPromotion, record.Service), LogStep::Promotion);
        // At the top rung the roll is still made, and nothing comes of it.
        if (reached && !ladder.empty() && record.Rank != ladder.back().Title) {
            report.Promoted = true;
            // The last entry is the promotion throw that RollAgainst has just logged. It is given
            // the index of the rung reached, and the Amount of 1 marks that the rank did rise.
            LogEntry& promotion = record.Log.back();
            promotion.Detail = static_cast<std::uint8_t>(Promote(record, ladder));
            promotion.Amount = 1;
            record.SkillRolls += 1;
        }
    }

    record.Age += 4;
    // Must come after the throws above, which count the term as still being served, and before
    // aging, which counts finished terms. At the end of the fourth term it goes from 3 to 4, and
    // the first aging row applies.
    record.Terms += 1;
    // An Army Captain promoted to Major gains two in the term: one from the rung and this one.
    record.BenefitRolls += 1;

    Age(record, dice);

    // Skipped for a character already dead, so DiedOfAgingCrisis is set only when the crisis, and
    // not the survival throw, was the cause of death.
    if (record.Dead == 0) report.DiedOfAgingCrisis = !SurviveAgingCrisis(record, dice);
    return report;
}

// The titles are views into the constant ladder table and stay valid after the call. A service
// without ranks gives an empty list.
std::vector<std::string_view> RankLadder(std::string_view service)
{
    std::vector<std::string_view> titles;
    for (const Rung& rung : LadderOf(service)) titles.push_back(rung.Title);
    return titles;
}

// Takes the index from 0 that Promote returns and the log's promotion entry holds. An index past
// the top, or a service without a ladder, gives an empty title.
std::string_view RankOf(std::string_view service, std::size_t rung)
{
    const std::span<const Rung> ladder = LadderOf(service);
    return rung < ladder.size() ? ladder[rung].Title : std::string_view{};
}

int ReenlistTarget(std::string_view service)
{
    const ReenlistRow* row = FindRow(kReenlist, service);
    // No service in the table has a target of 0, so a caller can tell an unknown service by it.
    return row ? row->Target : 0;
}

// For a character who wants to stay. A refusal musters the character out; a granted roll leaves
// MusteredOut as it was.
bool RollReenlistment(CharacterRecord& record, Dice& dice)
{
    LogChoice(record.Log, LogStep::ChoseReenlist, record.Terms, kAnswerYes);
    record.Roll = dice.RollTwoToTwelve();
    const bool granted = LogCompared(record.Log, LogStep::Reenlistment, DiceForm::TwoToTwelve, record.Terms, record.Roll, 0,
                                     ReenlistTarget(record.Service));
    if (!granted) record.MusteredOut = 1;
    record.Roll = 0;
    return granted;
}

bool RollMandatoryReenlistment(CharacterRecord& record, Dice& dice)
{
    // Nobody is asked from seven terms on: the roll is then the retirement roll, not a No's.
    const bool retirement = RetirementRollDue(record);
    // Has to be logged before the throw so that the answer stands ahead of its result; a
    // retirement roll has no answer to log.
    if (!retirement) LogChoice(record.Log, LogStep::ChoseReenlist, record.Terms, kAnswerNo);
    record.Roll = dice.RollTwoToTwelve();
    const bool another = LogCompared(record.Log, retirement ? LogStep::Retirement : LogStep::MandatoryReenlistment,
                                     DiceForm::TwoToTwelve, record.Terms, record.Roll, 0, kMandatoryRoll);
    // Written for both outcomes, so another term also takes back an earlier mustering out.
    record.MusteredOut = another ? 0 : 1;
    record.Roll = 0;
    return another;
}

bool RetirementRollDue(const CharacterRecord& record) { return record.Terms >= kTermsBeforeRetirementRoll; }

// Both must be settled before the player decides on another term: skill rolls still owed, and a
// cascade still open.
bool TermDecisionDue(const CharacterRecord& record) { return record.SkillRolls == 0 && record.CascadeOpen == 0; }

bool MusteringOutRollLeft(const CharacterRecord& record) { return record.BenefitRolls > 0; }

// At most three Cash rolls, so the button stays off at zero.
bool CashRollLeft(const CharacterRecord& record) { return record.CashRolls > 0; }

// Five to nine terms are read from the table. Beyond that each term adds a fixed step: eleven
// terms give 12000 + 2000 * 2 = 16000.
int RetirementPayFor(int terms, int current)
{
    for (const PayRow& row : kRetirementPay)
        if (row.Terms == terms) return row.Pay;
    if (terms > kRetirementPay.back().Terms)
        return kPayAfterNine + kPayPerTermAfterNine * (terms - kRetirementPay.back().Terms);
    // Fewer than five terms earn no pay of their own, so the amount passed in is handed back
    // unchanged.
    return current;
}

// Uses the finished terms, so it belongs after the last ServeTerm.
void BeginMusteringOut(CharacterRecord& record)
{
    record.RetirementPay = RetirementPayFor(record.Terms, record.RetirementPay);
}

std::string_view TitleFor(int social)
{
    // Social has no upper limit in this code, as promotions and benefits add to it, so everything
    // from 15 up is taken together here.
    if (social > 14) return "Duke";
    switch (social) {
    case 14: return "Count";
    case 13: return "Marquis";
    case 12: return "Baron";
    case 11: return "Knight";
    default: return "";
    }
}

void NameCharacter(CharacterRecord& record, std::string name)
{
    record.CharacterName = std::move(name);
    // Below Knight the title is left as it was, not cleared.
    if (const std::string_view title = TitleFor(record.Social); !title.empty()) record.Title = std::string(title);
}

}  // namespace zenovaris
