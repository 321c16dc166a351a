/*
 * Checks how Dice turns one draw from a random source into a whole number, and how the sources
 * from MakeClockSource behave. Table rows pair a roll form and a scripted draw with the value due,
 * and the mapping test feeds each row through a ScriptedSource. The other two tests use real
 * sources, whose exact draws cannot be foretold, so they look at the spread of a large sample and
 * at whether two sources differ.
 */
#include <QtTest>

#include <array>
#include <cmath>

#include "Dice.h"
#include "ScriptedSource.h"

using namespace zenovaris;

class TestDice : public QObject {
    Q_OBJECT
private slots:
    void Mapping_data();
    void Mapping();
    void ClockSourceIsUniform();
    void ClockSourceReseedsFromTheClock();
};

void TestDice::Mapping_data()
{
    QTest::addColumn<int>("form");  // 0 two-to-twelve, 1 one-to-six, 2 one-to-eleven
    QTest::addColumn<double>("draw");
    QTest::addColumn<int>("value");
    const double almostOne = std::nextafter(1.0, 0.0);
    QTest::newRow("2..12 at 0 gives 2") << 0 << 0.0 << 2;
    QTest::newRow("2..12 just below 1/11 gives 2") << 0 << std::nextafter(1.0 / 11, 0.0) << 2;
    // The added 1e-12 puts the draw clearly past the border, so rounding in 1.0 / 11 cannot decide
    // the row.
    QTest::newRow("2..12 at 1/11 gives 3") << 0 << 1.0 / 11 + 1e-12 << 3;
    // 0.5 * 11 is 5.5, whose whole part 5 added to the lowest value 2 gives 7.
    QTest::newRow("2..12 at 0.5 gives 7") << 0 << 0.5 << 7;
    QTest::newRow("2..12 just below 1 gives 12") << 0 << almostOne << 12;
    QTest::newRow("1..6 at 0 gives 1") << 1 << 0.0 << 1;
    QTest::newRow("1..6 just below 1/6 gives 1") << 1 << std::nextafter(1.0 / 6, 0.0) << 1;
    QTest::newRow("1..6 at 1/6 gives 2") << 1 << 1.0 / 6 + 1e-12 << 2;
    QTest::newRow("1..6 just below 1 gives 6") << 1 << almostOne << 6;
    QTest::newRow("1..11 at 0 gives 1") << 2 << 0.0 << 1;
    QTest::newRow("1..11 just below 1 gives 11, never 12") << 2 << almostOne << 11;
}

void TestDice::Mapping()
{
    QFETCH(int, form);
    QFETCH(double, draw);
    QFETCH(int, value);
    ScriptedSource source;
    source.Queue(draw);
    Dice dice(source);
    const int rolled = form == 0 ? dice.RollTwoToTwelve() : form == 1 ? dice.RollOneToSix() : dice.RollOneToEleven();
    QCOMPARE(rolled, value);
    QCOMPARE(source.Pending(), 0);  // exactly one draw per roll
}

// Each of the 11 values about 1/11 of the time, on a large sample: a chi-square bound far
// above what a fair source reaches (the 99.99% point for 10 degrees of freedom is about 35.6).
void TestDice::ClockSourceIsUniform()
{
    auto source = MakeClockSource();
    Dice dice(*source);
    constexpr int kSamples = 1'100'000;
    // Thirteen slots let a value from 2 to 12 be its own index; slots 0 and 1 stay at zero.
    std::array<int, 13> counts{};
    for (int i = 0; i < kSamples; ++i) {
        const int value = dice.RollTwoToTwelve();
        QVERIFY(value >= 2 && value <= 12);
        ++counts[value];
    }
    const double expected = kSamples / 11.0;
    double chiSquare = 0;
    for (int value = 2; value <= 12; ++value) chiSquare += std::pow(counts[value] - expected, 2) / expected;
    QVERIFY2(chiSquare < 40, qPrintable(QStringLiteral("chi-square %1").arg(chiSquare)));

    // The upper end must stay open: a draw of 1.0 would scale to 2 + 11 = 13, past the highest
    // roll.
    for (int i = 0; i < 100'000; ++i) {
        const double draw = source->Next();
        QVERIFY(draw >= 0.0 && draw < 1.0);
    }
}

void TestDice::ClockSourceReseedsFromTheClock()
{
    auto first = MakeClockSource();
    // Lets the clock move on between the two seedings.
    QTest::qWait(2);
    auto second = MakeClockSource();
    // Two sources made at different instants must not share a sequence.
    bool differ = false;
    for (int i = 0; i < 4 && !differ; ++i) differ = first->Next() != second->Next();
    QVERIFY(differ);
}

QTEST_APPLESS_MAIN(TestDice)
#include "TestDice.moc"
