#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "Player.h"

namespace zenovaris {

// Counters of the careers that ended in one service: enough for every figure of the statistics,
// and nothing that grows with the number of careers.
struct ServiceTally {
    long long Careers = 0;   // careers that ended in this service, drafted ones included
    long long Applied = 0;   // applications to this service, wherever they led
    long long Accepted = 0;  // of those, accepted
    long long Drafted = 0;   // careers drafted into this service
    long long Died = 0;
    std::vector<long long> Began;   // [t]: careers that began term t (1, 2, ...)
    std::vector<long long> DiedIn;  // [t]: careers that died in term t
    std::map<int, long long> TermsServed;
    long long Commissioned = 0;
    std::map<std::string, long long> FinalRank;
    long long RetiredWithPay = 0;
    // Of the careers that mustered out:
    std::map<int, long long> Cash;
    long long ScoutShip = 0, FreeTrader = 0, AidSociety = 0, Weapon = 0, Passage = 0;
    std::array<long long, kSkillCount> Holders{};  // characters holding each skill
    std::array<long long, kSkillCount> Levels{};   // their levels, summed

    long long MusteredOut() const { return Careers - Died; }
};

// The counters of many careers, by service in list order.
struct CareerTally {
    std::array<ServiceTally, 6> Services;

    // Counts one finished career: dead, or mustered out with every roll spent.
    void Add(const CharacterRecord& record, const CareerNotes& notes);
    // Adds another tally's counts; the order of adding changes nothing.
    void Merge(const CareerTally& other);
};

// Plays careers first..last (career k from the streams of sheet k, one career each, no second
// try after a death) and counts them.
void PlayCareers(std::uint64_t seed, long long first, long long last, const PlayerPolicy& policy, CareerTally& tally);

// One figure of a service's table.
struct StatRow {
    std::string Measure;
    std::string Value;  // plain decimal; "-" when there is nothing to measure
    std::string Unit;   // "%" for a share, else ""
};

struct ServiceReport {
    std::string Service;
    std::vector<StatRow> Rows;
};

// The tables of the services asked for (all six when `only` is ""), in list order.
std::vector<ServiceReport> Report(const CareerTally& tally, std::string_view only);

// The tables as aligned text for a terminal.
std::string ReportText(const std::vector<ServiceReport>& reports, long long careers, const PlayerPolicy& policy);

// The same numbers as CSV: one line per figure, service, measure, value, unit.
std::string ReportCsv(const std::vector<ServiceReport>& reports);

// The share still alive and serving after each term, one line per service.
struct SurvivalLine {
    std::string Service;
    long long Careers = 0;
    std::vector<double> AliveAfter;  // [t]: share that lived through term t; [0] is 1
};

struct SurvivalChart {
    long long Careers = 0;
    std::string Policy;  // how the player answered the re-enlistment question, in words
    std::vector<SurvivalLine> Lines;
};

SurvivalChart ChartOf(const CareerTally& tally, std::string_view only, const PlayerPolicy& policy);

}  // namespace zenovaris
