// What the window shows: the faces of its captions, text in scripts the faces lack (found in a
// fallback face and shaped, on screen and on paper), and lists that never hide a row behind a
// horizontal scroll bar.

#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

// An Arabic name with no ligature: every letter takes its joined form (initial, medial, medial,
// final), none its isolated one.
const QString kArabic = u"\u0633\u0645\u064A\u0631"_s;
const QString kChinese = u"\u674E\u5C0F\u9F99"_s;

QList<QGlyphRun> Shaped(const QString& text, const QFont& font, QPaintDevice* device = nullptr)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

// The glyphs a box lays its text out with: in the font of its document, or of the one-line box.
QList<QGlyphRun> GlyphsIn(QWidget* box)
{
    if (auto* multiLine = qobject_cast<QPlainTextEdit*>(box))
        return Shaped(multiLine->document()->firstBlock().text(), multiLine->document()->defaultFont());
    auto* line = qobject_cast<QLineEdit*>(box);
    return Shaped(line->text(), line->font());
}

struct Glyphs {
    QList<quint32> Indexes;
    QStringList Families;
};

Glyphs Collect(const QList<QGlyphRun>& runs)
{
    Glyphs glyphs;
    for (const QGlyphRun& run : runs) {
        glyphs.Indexes += run.glyphIndexes();
        glyphs.Families << run.rawFont().familyName();
    }
    return glyphs;
}

// Checks that a script the window's face lacks was found in a fallback face, with a real glyph
// for every character and, where the script joins its letters, none in its isolated form.
void CheckScript(const Glyphs& shaped, const QString& text, const QFont& font, QPaintDevice* device = nullptr)
{
    QCOMPARE(shaped.Indexes.size(), text.size());
    QVERIFY2(!shaped.Indexes.contains(0u), "a character has no glyph");
    QVERIFY2(!shaped.Families.isEmpty() && !shaped.Families.contains(u"Liberation Sans"_s), qPrintable(shaped.Families.join(u", "_s)));
    if (text != kArabic) return;
    QList<quint32> isolated;
    for (const QChar letter : text) isolated += Collect(Shaped(QString(letter), font, device)).Indexes;
    for (quint32 glyph : shaped.Indexes)
        QVERIFY2(!isolated.contains(glyph), qPrintable(u"glyph %1 is an isolated letter form: the letters are not joined"_s.arg(glyph)));
}

}  // namespace

class TestForm1Screen : public QObject {
    Q_OBJECT
private slots:
    void CaptionsKeepTheirFaces_data();
    void CaptionsKeepTheirFaces();
    void BoxesShapeOtherScripts_data();
    void BoxesShapeOtherScripts();
    void PaperShapesOtherScripts_data();
    void PaperShapesOtherScripts();
    void CascadeListsShowNoHorizontalScrollBar_data();
    void CascadeListsShowNoHorizontalScrollBar();
};

void TestForm1Screen::CaptionsKeepTheirFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("pixels");  // at 96 dpi
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    const QString sans = u"Liberation Sans"_s;
    const QString serif = u"Liberation Serif"_s;
    const struct {
        const char* name;
        bool serif;
        qreal points;
        int pixels;
        bool bold;
        bool italic;
    } rows[] = {
        {"Label1", true, 28.5, 38, false, true},  {"Label2", true, 12, 16, false, true},
        {"Label3", true, 13.5, 18, false, true},  {"Label9", true, 12, 16, false, false},
        {"Label10", true, 12, 16, false, false},  {"Label8", false, 8.25, 11, true, false},
        {"Label4", false, 8.25, 11, true, false}, {"Label5", false, 8.25, 11, true, false},
        {"Label6", false, 8.25, 11, true, false}, {"Label7", false, 8.25, 11, true, false},
        {"Label11", false, 8.25, 11, true, false}, {"Label12", false, 8.25, 11, true, false},
        {"Label19", false, 8.25, 11, true, false}, {"Label13", false, 8.25, 11, false, false},
        {"Label18", false, 8.25, 11, false, false}, {"Label20", false, 8.25, 11, false, false},
        {"Label22", false, 8.25, 11, false, false}, {"Command1", false, 8.25, 11, false, false},
        {"Command6", false, 8.25, 11, false, false}, {"List3", false, 8.25, 11, false, false},
        {"Text1", false, 8.25, 11, false, false},  {"Text2", false, 8.25, 11, false, false},
        {"Text3", false, 8.25, 11, false, false},  {"Text4", false, 8.25, 11, false, false},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << (row.serif ? serif : sans) << row.points << row.pixels
                                << row.bold << row.italic;
}

void TestForm1Screen::CaptionsKeepTheirFaces()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    Form1Driver d;
    QWidget* control = d.Get(name.toLatin1().constData());
    const QFontInfo face = control->fontInfo();
    QCOMPARE(face.family(), family);
    QVERIFY2(face.exactMatch(), "the face is asked for by a name that is not installed");
    QCOMPARE(face.pointSizeF(), points);
    QCOMPARE(face.pixelSize(), pixels);
    QCOMPARE(face.bold(), bold);
    QCOMPARE(face.italic(), italic);
}

void TestForm1Screen::BoxesShapeOtherScripts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    for (const char* box : {"Text1", "Text2", "Text3", "Text4"}) {
        QTest::addRow("%s, Arabic joined", box) << QString::fromLatin1(box) << kArabic;
        QTest::addRow("%s, Chinese", box) << QString::fromLatin1(box) << kChinese;
    }
}

void TestForm1Screen::BoxesShapeOtherScripts()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    Form1Driver d;
    QWidget* widget = d.Get(box.toLatin1().constData());
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(text);
    else
        SetBoxText(qobject_cast<QPlainTextEdit*>(widget), text);
    auto* multiLine = qobject_cast<QPlainTextEdit*>(widget);
    CheckScript(Collect(GlyphsIn(widget)), text, multiLine != nullptr ? multiLine->document()->defaultFont() : widget->font());
}

void TestForm1Screen::PaperShapesOtherScripts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Arabic joined") << kArabic;
    QTest::newRow("Chinese") << kChinese;
}

void TestForm1Screen::PaperShapesOtherScripts()
{
    QFETCH(QString, text);
    Form1Driver d;  // the window's faces are made before anything is printed
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QPdfWriter printer(folder.filePath(u"sheet.pdf"_s));
    printer.setResolution(1200);
    QPainter painter(&printer);
    // The sheet's pages are laid out in the application's font, the painter's own.
    CheckScript(Collect(Shaped(text, painter.font(), &printer)), text, painter.font(), &printer);
}

void TestForm1Screen::CascadeListsShowNoHorizontalScrollBar_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("die");  // on Service Skills
    QTest::newRow("guns") << u"Navy"_s << 6;
    QTest::newRow("vehicles") << u"Merchants"_s << 1;
}

void TestForm1Screen::CascadeListsShowNoHorizontalScrollBar()
{
    QFETCH(QString, service);
    QFETCH(int, die);
    Form1Driver d;
    d.NewCharacter(7, 7, 7, 7, 7, 7);
    d.Dice().TwoToTwelve(12).TwoToTwelve(12);
    QVERIFY(d.ClickItem("List1", service));
    d.Dice().OneToSix(die);
    QVERIFY(d.ClickItem("List2", u"Service Skills"_s));
    auto* list = d.Get<QListWidget>("List3");
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());  // laid out: more items than rows
    // The longest item is wider than the list's inside, so a plain list would scroll sideways.
    QListWidgetItem* longest = list->item(0);
    for (int i = 1; i < list->count(); ++i)
        if (list->fontMetrics().horizontalAdvance(list->item(i)->text()) > list->fontMetrics().horizontalAdvance(longest->text()))
            longest = list->item(i);
    QVERIFY2(list->sizeHintForColumn(0) > list->viewport()->width(),
             qPrintable(u"%1 px of %2"_s.arg(list->sizeHintForColumn(0)).arg(list->viewport()->width())));
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->viewport()->height(), list->height() - 2 * list->frameWidth());  // no row given up
    // Nor does it scroll sideways to show a long current item: it is cut at the edge.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    list->setCurrentItem(longest);
    list->scrollToItem(longest);
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QCOMPARE(list->visualItemRect(list->item(0)).left(), 0);
}

QTEST_MAIN(TestForm1Screen)
#include "TestForm1Screen.moc"
