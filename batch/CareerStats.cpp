/*
 * Plays careers in bulk, counts them by service and turns the counts into tables, CSV and survival
 * curves. PlayCareers feeds each finished career to CareerTally::Add; Merge joins tallies filled
 * separately. Only counts, sums and histograms are kept, so shares, means and medians are worked
 * out at the end, in ReportOf and ChartOf, once all merging is done. A service's position in
 * kServices is also its slot in CareerTally::Services, and both sides rely on that order.
 */
#include "CareerStats.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "BatchSheet.h"
#include "Career.h"
#include "SkillCatalogue.h"

namespace zenovaris {

namespace {

// The terms shown one by one; deaths after them are counted together as "later".
constexpr int kTermsShown = 7;
// An upper limit: the table stops sooner when fewer skills have a holder.
constexpr int kSkillsShown = 10;

// The result indexes CareerTally::Services directly, so that array must keep the order and length
// of kServices.
std::size_t ServiceIndex(std::string_view service)
{
    for (std::size_t i = 0; i < std::size(kServices); ++i)
        if (kServices[i] == service) return i;
    return 0;  // never: every career ends in one of the six
}

// Only ever lengthens: a two-term career counted after a nine-term one leaves the later terms'
// counts in place.
void Grow(std::vector<long long>& counts, std::size_t size)
{
    if (counts.size() < size) counts.resize(size, 0);
}

// Growing first keeps the loop within `into`; when `from` is the shorter, the terms beyond it stay
// as they were.
void AddAll(std::vector<long long>& into, const std::vector<long long>& from)
{
    Grow(into, from.size());
    for (std::size_t i = 0; i < from.size(); ++i) into[i] += from[i];
}

// A key found only in `from` starts at zero through operator[], so no separate insertion is
// needed.
template <typename Key>
void AddAll(std::map<Key, long long>& into, const std::map<Key, long long>& from)
{
    for (const auto& [key, count] : from) into[key] += count;
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

StatRow Count(std::string measure, long long count) { return {std::move(measure), std::to_string(count), ""}; }

// A part of 1 in a whole of 8 gives "12.50". With a whole of zero there is no share to give, and
// "-" also avoids the division.
StatRow Share(std::string measure, long long part, long long whole)
{
    if (whole == 0) return {std::move(measure), "-", "%"};
    return {std::move(measure), Fixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 2), "%"};
}

StatRow Number(std::string measure, double value, int decimals) { return {std::move(measure), Fixed(value, decimals), ""}; }

// The middle value of a histogram (the lower middle for an even count), or nothing when empty.
template <typename Key>
std::string Median(const std::map<Key, long long>& histogram)
{
    long long total = 0;
    for (const auto& [value, count] : histogram) total += count;
    if (total == 0) return "-";
    long long seen = 0;
    for (const auto& [value, count] : histogram) {
        seen += count;
        // Keys come in rising order, so the first one to reach half the total is the median. For
        // counts {1:2, 3:1, 4:1} the total is 4, and value 1 already gives 2 * 2 >= 4, so the
        // answer is 1, the lower middle of 1, 1, 3, 4.
        if (2 * seen >= total) return std::to_string(value);
    }
    return "-";
}

// Each value weighs as often as it was counted: {1:2, 4:1} sums to 6 over 3 careers, a mean of 2.
// An empty histogram gives "-".
template <typename Key>
std::string Mean(const std::map<Key, long long>& histogram, int decimals)
{
    long long total = 0;
    double sum = 0;
    for (const auto& [value, count] : histogram) {
        total += count;
        sum += static_cast<double>(value) * static_cast<double>(count);
    }
    return total == 0 ? "-" : Fixed(sum / static_cast<double>(total), decimals);
}

// The index here counts from 0, as in Holders and Levels, not from 1 as SkillEntry::Index does.
std::string SkillName(int index)
{
    std::string_view label = SkillCatalogue[static_cast<std::size_t>(index)].Label;
    label.remove_suffix(1);  // the hyphen before the level
    return std::string(label);
}

std::string PolicyInWords(const PlayerPolicy& policy)
{
    switch (policy.Reenlist) {
    case ReenlistPolicy::Always: return "always re-enlisting";
    case ReenlistPolicy::Never: return "never re-enlisting";
    case ReenlistPolicy::Random: break;
    }
    return "re-enlisting at random";
}

// Each share names its own whole: applicants, careers, those who began a term, or those mustered
// out. Mixing them up would still print plausible percentages, so a new row must pick its whole
// with care.
ServiceReport ReportOf(std::string_view service, const ServiceTally& s)
{
    ServiceReport report{std::string(service), {}};
    auto& rows = report.Rows;
    rows.push_back(Count("careers", s.Careers));
    rows.push_back(Count("applied", s.Applied));
    rows.push_back(Share("accepted, of those who applied", s.Accepted, s.Applied));
    rows.push_back(Count("drafted into it", s.Drafted));
    rows.push_back(Share("died in service", s.Died, s.Careers));
    rows.push_back(Share("mustered out", s.MusteredOut(), s.Careers));
    // The vectors reach only as far as the longest career counted, and are empty for a service
    // without careers; terms beyond that read as zero.
    const auto at = [](const std::vector<long long>& counts, std::size_t term) { return term < counts.size() ? counts[term] : 0; };
    for (int term = 1; term <= kTermsShown; ++term)
        rows.push_back(Share("died in term " + std::to_string(term) + ", of those who began it", at(s.DiedIn, term),
                             at(s.Began, term)));
    long long diedLater = 0;
    // Deaths from term 8 on are pooled and set against those who began term 8, since everyone who
    // died later began that term too.
    for (std::size_t term = kTermsShown + 1; term < s.DiedIn.size(); ++term) diedLater += s.DiedIn[term];
    rows.push_back(Share("died later, of those who began term " + std::to_string(kTermsShown + 1), diedLater,
                         at(s.Began, kTermsShown + 1)));
    rows.push_back({"terms served, mean", Mean(s.TermsServed, 2), ""});
    rows.push_back({"terms served, median", Median(s.TermsServed), ""});
    // The map is sorted by key, so its last entry holds the most terms.
    rows.push_back({"terms served, largest", s.TermsServed.empty() ? "-" : std::to_string(s.TermsServed.rbegin()->first), ""});
    rows.push_back(Share("commissioned", s.Commissioned, s.Careers));
    // "None" is put ahead of the ladder so that careers without a rank get a row as well. A rank
    // nobody reached still has its row, at zero.
    std::vector<std::string_view> ranks{"None"};
    for (std::string_view rank : RankLadder(service)) ranks.push_back(rank);
    for (std::string_view rank : ranks) {
        const auto found = s.FinalRank.find(std::string(rank));
        rows.push_back(Share("final rank " + std::string(rank), found == s.FinalRank.end() ? 0 : found->second, s.Careers));
    }
    rows.push_back(Share("retired with pay", s.RetiredWithPay, s.Careers));
    const long long out = s.MusteredOut();
    rows.push_back({"cash, mean, of those mustered out", Mean(s.Cash, 0), ""});
    rows.push_back({"cash, median, of those mustered out", Median(s.Cash), ""});
    rows.push_back(Share("benefit Scout ship, of those mustered out", s.ScoutShip, out));
    rows.push_back(Share("benefit Free Trader, of those mustered out", s.FreeTrader, out));
    rows.push_back(Share("benefit Aid Society, of those mustered out", s.AidSociety, out));
    rows.push_back(Share("benefit weapon, of those mustered out", s.Weapon, out));
    rows.push_back(Share("benefit passage, of those mustered out", s.Passage, out));

    // Most often held first; a tie goes to the skill listed first.
    std::vector<int> skills(kSkillCount);
    std::iota(skills.begin(), skills.end(), 0);
    std::stable_sort(skills.begin(), skills.end(), [&](int a, int b) { return s.Holders[a] > s.Holders[b]; });
    for (int rank = 0; rank < kSkillsShown; ++rank) {
        const int skill = skills[static_cast<std::size_t>(rank)];
        // The list is sorted by holders, so nothing after the first zero has any. Stopping here
        // also keeps the mean level below from dividing by zero.
        if (s.Holders[skill] == 0) break;
        const std::string name = "skill " + SkillName(skill);
        rows.push_back(Share(name + ", held by, of those mustered out", s.Holders[skill], out));
        rows.push_back(Number(name + ", mean level of those who hold it",
                              static_cast<double>(s.Levels[skill]) / static_cast<double>(s.Holders[skill]), 2));
    }
    return report;
}

// Quotes a CSV field when it needs it.
std::string CsvField(const std::string& text)
{
    // Several measures need the quoting, such as "accepted, of those who applied", whose comma
    // would otherwise split the field in two.
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // A quote inside a quoted field is written twice, as CSV readers expect.
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// One career can touch two services: the application counts where it was made, and everything else
// where the career ended. Someone refused by one service and drafted into another adds to Applied
// in the first, and to Careers and Drafted in the second.
void CareerTally::Add(const CharacterRecord& record, const CareerNotes& notes)
{
    ServiceTally& applied = Services[ServiceIndex(notes.AppliedTo)];
    ++applied.Applied;
    if (notes.Enlisted) ++applied.Accepted;

    ServiceTally& s = Services[ServiceIndex(record.Service)];
    ++s.Careers;
    if (!notes.Enlisted) ++s.Drafted;
    const auto terms = static_cast<std::size_t>(record.Terms);
    // Slot 0 stays unused, so terms + 1 slots are needed. Both vectors grow together, and ChartOf
    // relies on that when it reads DiedIn at the indexes of Began.
    Grow(s.Began, terms + 1);
    Grow(s.DiedIn, terms + 1);
    // A career of three terms adds one to each of terms 1, 2 and 3, which makes Began[t] the
    // number at risk in term t.
    for (std::size_t term = 1; term <= terms; ++term) ++s.Began[term];
    ++s.TermsServed[record.Terms];
    if (record.Commissioned != 0) ++s.Commissioned;
    ++s.FinalRank[record.Rank];
    if (record.Dead != 0) {
        // Terms counts the term the character died in.
        ++s.Died;
        ++s.DiedIn[terms];
        // Leaving here keeps the dead out of cash, benefits and skills, whose shares are taken of
        // those mustered out. Terms, commission and final rank were counted above, for the dead
        // too.
        return;
    }
    if (record.RetirementPay > 0) ++s.RetiredWithPay;
    ++s.Cash[record.Cash];
    s.ScoutShip += record.ScoutShip;
    s.FreeTrader += record.FreeTrader;
    s.AidSociety += record.AidSociety;
    // Counts characters, not items: two weapons still add one.
    if (notes.WeaponBenefits > 0) ++s.Weapon;
    if (record.Passage > 0) ++s.Passage;
    for (std::size_t i = 0; i < record.SkillLevel.size(); ++i) {
        if (record.SkillLevel[i] <= 0) continue;
        ++s.Holders[i];
        s.Levels[i] += record.SkillLevel[i];
    }
}

// Each field is a count or a sum, so plain addition is enough. A field added to ServiceTally needs
// a line here too, or its counts are lost in merging.
void CareerTally::Merge(const CareerTally& other)
{
    for (std::size_t i = 0; i < Services.size(); ++i) {
        ServiceTally& s = Services[i];
        const ServiceTally& o = other.Services[i];
        s.Careers += o.Careers;
        s.Applied += o.Applied;
        s.Accepted += o.Accepted;
        s.Drafted += o.Drafted;
        s.Died += o.Died;
        AddAll(s.Began, o.Began);
        AddAll(s.DiedIn, o.DiedIn);
        AddAll(s.TermsServed, o.TermsServed);
        s.Commissioned += o.Commissioned;
        AddAll(s.FinalRank, o.FinalRank);
        s.RetiredWithPay += o.RetiredWithPay;
        AddAll(s.Cash, o.Cash);
        s.ScoutShip += o.ScoutShip;
        s.FreeTrader += o.FreeTrader;
        s.AidSociety += o.AidSociety;
        s.Weapon += o.Weapon;
        s.Passage += o.Passage;
        for (std::size_t k = 0; k < s.Holders.size(); ++k) {
            s.Holders[k] += o.Holders[k];
            s.Levels[k] += o.Levels[k];
        }
    }
}

// Both ends of the range are played, and `tally` is added to, not cleared. The streams are built
// anew from the seed and number each time, so a career's streams do not depend on where the range
// starts.
void PlayCareers(std::uint64_t seed, long long first, long long last, const PlayerPolicy& policy, CareerTally& tally)
{
    CharacterRecord record;
    for (long long number = first; number <= last; ++number) {
        SheetStreams streams(seed, number);
        Player player(streams.Dice, streams.Choices, policy);
        const CareerNotes notes = player.PlayCareer(record);
        tally.Add(record, notes);
    }
}

// A name that matches no service gives an empty list, not an error.
std::vector<ServiceReport> Report(const CareerTally& tally, std::string_view only)
{
    std::vector<ServiceReport> reports;
    for (std::size_t i = 0; i < std::size(kServices); ++i)
        if (only.empty() || only == kServices[i]) reports.push_back(ReportOf(kServices[i], tally.Services[i]));
    return reports;
}

std::string ReportText(const std::vector<ServiceReport>& reports, long long careers, const PlayerPolicy& policy)
{
    // The widths are measured over all the reports first, so the columns line up from one service
    // to the next.
    std::size_t labelWidth = 0, valueWidth = 0;
    for (const ServiceReport& report : reports)
        for (const StatRow& row : report.Rows) {
            labelWidth = std::max(labelWidth, row.Measure.size());
            valueWidth = std::max(valueWidth, row.Value.size());
        }
    std::string text = std::to_string(careers) + " careers, " + PolicyInWords(policy) +
                       (policy.Service.empty() ? ", applying to any service" : ", applying to " + policy.Service) + "\n";
    for (const ServiceReport& report : reports) {
        text += "\n" + report.Service + "\n";
        for (const StatRow& row : report.Rows) {
            // Labels sit left with at least two spaces after them, and values sit right: a
            // 7-letter label in a width of 10 gets 5 spaces.
            text += "  " + row.Measure + std::string(labelWidth - row.Measure.size() + 2, ' ');
            text += std::string(valueWidth - row.Value.size(), ' ') + row.Value;
            if (!row.Unit.empty()) text += " " + row.Unit;
            text += "\n";
        }
    }
    return text;
}

std::string ReportCsv(const std::vector<ServiceReport>& reports)
{
    std::string csv = "service,measure,value,unit\n";
    for (const ServiceReport& report : reports)
        for (const StatRow& row : report.Rows)
            csv += CsvField(report.Service) + "," + CsvField(row.Measure) + "," + CsvField(row.Value) + "," + CsvField(row.Unit) + "\n";
    return csv;
}

SurvivalChart ChartOf(const CareerTally& tally, std::string_view only, const PlayerPolicy& policy)
{
    SurvivalChart chart;
    chart.Policy = PolicyInWords(policy);
    for (std::size_t i = 0; i < std::size(kServices); ++i) {
        const ServiceTally& s = tally.Services[i];
        // Added before the filter, so the chart's total covers all services even when one line is
        // drawn.
        chart.Careers += s.Careers;
        if (!only.empty() && only != kServices[i]) continue;
        // The curve starts at 1.0 for term 0, which puts term t at index t. Of 200 careers, if 150
        // began term 2 and 10 died in it, the point is 140 / 200 = 0.7; those who left after term
        // 1 lower the curve just as deaths do.
        SurvivalLine line{std::string(kServices[i]), s.Careers, {1.0}};
        for (std::size_t term = 1; term < s.Began.size(); ++term)
            line.AliveAfter.push_back(s.Careers == 0 ? 0.0
                                                     : static_cast<double>(s.Began[term] - s.DiedIn[term]) /
                                                           static_cast<double>(s.Careers));
        chart.Lines.push_back(std::move(line));
    }
    return chart;
}

}  // namespace zenovaris
