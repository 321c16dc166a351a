// Where the window starts: centred on the screen, but never outside it. This test runs on a
// screen smaller than the window: 640 x 480 pixels at a scale factor of 1.5.

#include <QScreen>
#include <QTemporaryFile>
#include <QtTest>

#include "Form1Driver.h"

using namespace zenovaris;

class TestForm1Placement : public QObject {
    Q_OBJECT
public:
    // Before the application exists: the screen it will find.
    static void initMain()
    {
        static QTemporaryFile screens;
        if (!screens.open()) qFatal("cannot write the screen set-up");
        screens.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 640, "height": 480, "logicalDpi": 96}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        qputenv("QT_SCALE_FACTOR", "1.5");
    }

private slots:
    void StartsOnTheSmallScreen();
    void CentredButNeverOutside_data();
    void CentredButNeverOutside();
};

void TestForm1Placement::StartsOnTheSmallScreen()
{
    Form1Driver d;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(area.size(), QSize(427, 320));  // smaller than the window both ways
    QCOMPARE(d.Form().pos(), area.topLeft());
    QCOMPARE(d.Form().size(), QSize(528, 473));
}

void TestForm1Placement::CentredButNeverOutside_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("corner");
    // The window is 528 x 473.
    QTest::newRow("it fits: centred") << QRect(0, 0, 1024, 768) << QPoint(248, 147);
    QTest::newRow("it fits exactly") << QRect(0, 0, 528, 473) << QPoint(0, 0);
    QTest::newRow("too low: at the top, still centred across") << QRect(0, 0, 1000, 400) << QPoint(236, 0);
    QTest::newRow("too narrow: at the left, still centred down") << QRect(0, 0, 500, 673) << QPoint(0, 100);
    QTest::newRow("too small both ways: at the area's top-left") << QRect(0, 0, 427, 320) << QPoint(0, 0);
    QTest::newRow("an area off the origin, below a panel") << QRect(640, 30, 427, 320) << QPoint(640, 30);
}

void TestForm1Placement::CentredButNeverOutside()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, corner);
    QCOMPARE(CentredIn(QSize(528, 473), area), corner);
}

QTEST_MAIN(TestForm1Placement)
#include "TestForm1Placement.moc"
