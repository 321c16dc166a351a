/*
 * Builds a fixed-size window out of stock Qt widgets. The constructor makes the children one after
 * another, each with its own pixel rectangle and no layout, and the window owns them as their Qt
 * parent. Creation order matters: where rectangles overlap, the later child lies on top. The paint
 * handler draws only the black ground and two red rules; the children are painted over them.
 */
#include "PlainWindow.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The installed faces, asked for by their own names.
QFont Sans(bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    // Points follow the screen's logical DPI, the rectangles below do not: at 96 DPI this is 8.25
    // * 96 / 72 = 11 pixels, and at a higher DPI the text grows inside the same boxes.
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

QFont Serif(qreal points, bool italic)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(points);
    font.setItalic(italic);
    return font;
}

// The parent owns the label; the pointer is returned only for further changes, such as word wrap.
// Callers pass just the horizontal alignment.
QLabel* AddLabel(QWidget* parent, const char* caption, QRect place, const QFont& font, const QColor& colour,
                 Qt::Alignment align, bool enabled = true)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignTop);
    QPalette palette = label->palette();
    // Active and Inactive get the same colour, so the text does not change when the window loses
    // focus. A disabled label ignores the colour passed: "Service" asks for white but shows grey.
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    label->setPalette(palette);
    label->setEnabled(enabled);
    return label;
}

}  // namespace

PlainWindow::PlainWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint)
{
    setFixedSize(528, 473);
    // Children given no font of their own, such as the lists and buttons, inherit this one.
    setFont(Sans(false));

    const QColor white(255, 255, 255);
    const QColor red(255, 0, 0);
    const QFont sans = Sans(false);
    const QFont bold = Sans(true);
    const QFont serif12 = Serif(12, false);

    AddLabel(this, "Character Generator", {8, 8, 145, 25}, Serif(12, true), white, Qt::AlignLeft);
    AddLabel(this, "ZENOVARIS", {312, 32, 209, 41}, Serif(28.5, true), red, Qt::AlignLeft);
    AddLabel(this, "Player Character Creation", {312, 72, 201, 41}, Serif(13.5, true), white, Qt::AlignLeft);
    AddLabel(this, "UPP", {8, 128, 97, 17}, bold, red, Qt::AlignHCenter);
    AddLabel(this, "Strength:-", {8, 144, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Dexterity:-", {8, 160, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Endurance:-", {8, 176, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Intelligence:-", {8, 192, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Education:-", {8, 208, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Social:-", {8, 224, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Service", {112, 128, 97, 17}, bold, white, Qt::AlignHCenter, false);
    AddLabel(this, "Skill Table Select", {216, 128, 201, 17}, bold, white, Qt::AlignHCenter, false);
    // This box ends at y 120 + 33 = 153, one pixel into the list made later at y 152, which covers
    // that row.
    AddLabel(this, "Cascade Skills Table", {424, 120, 97, 33}, bold, white, Qt::AlignHCenter, false)->setWordWrap(true);
    AddLabel(this, "Instructions", {104, 256, 209, 17}, bold, red, Qt::AlignHCenter);
    AddLabel(this, "Character Skills", {320, 256, 185, 17}, bold, red, Qt::AlignHCenter);
    AddLabel(this, "Other Info", {8, 280, 97, 17}, bold, red, Qt::AlignHCenter);
    AddLabel(this, "Age:-", {8, 304, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Terms:-", {8, 320, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Rank:-", {8, 336, 97, 17}, sans, white, Qt::AlignLeft);
    AddLabel(this, "Character Name", {8, 368, 97, 17}, bold, white, Qt::AlignHCenter, false);
    AddLabel(this, "Free software", {8, 448, 193, 17}, serif12, red, Qt::AlignLeft);
    QLabel* credit = AddLabel(this, "Zenovaris Character Generator", {304, 448, 217, 17}, serif12, red, Qt::AlignRight);
    // Starting from the label's own palette keeps the red text. The Window colour shows only
    // because auto-fill is turned on below; without it the black ground would show through.
    QPalette creditPalette = credit->palette();
    creditPalette.setColor(QPalette::Window, palette().color(QPalette::ButtonText));
    credit->setPalette(creditPalette);
    credit->setAutoFillBackground(true);

    for (const QRect place : {QRect(112, 152, 97, 82), QRect(216, 152, 201, 82), QRect(424, 152, 97, 82)}) {
        auto* list = new QListWidget(this);
        list->setGeometry(place);
        list->setEnabled(false);
    }

    auto* prompt = new QPlainTextEdit(this);
    prompt->setGeometry(112, 280, 201, 105);
    auto* skills = new QPlainTextEdit(this);
    skills->setGeometry(320, 280, 201, 129);
    skills->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* name = new QLineEdit(QStringLiteral(" "), this);
    name->setGeometry(8, 392, 97, 19);
    name->setEnabled(false);

    struct Button {
        const char* Caption;
        QRect Place;
        bool Enabled;
    };
    for (const Button& b : {Button{"Yes", {112, 392, 97, 17}, false}, Button{"No", {216, 392, 97, 17}, false},
                            Button{"New Character", {8, 424, 97, 17}, true},
                            Button{"View Character", {112, 424, 97, 17}, false},
                            Button{"Save Character", {216, 424, 97, 17}, false},
                            Button{"Print Character", {320, 424, 97, 17}, false},
                            Button{"Quit", {424, 424, 97, 17}, true}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.Caption), this);
        button->setGeometry(b.Place);
        button->setEnabled(b.Enabled);
    }

    // The character sheet box, hidden until a sheet is shown.
    auto* sheet = new QPlainTextEdit(QStringLiteral("Text4"), this);
    sheet->setObjectName(QStringLiteral("Text4"));  // the click benchmark writes sheets into it
    // Covers y 120 to 417, so once shown it hides the lists, both editors and Yes and No, but
    // leaves the button row at y 424 free. It must stay the last child made to lie above them.
    sheet->setGeometry(8, 120, 513, 297);
    sheet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sheet->hide();

    // The window is not active yet; Qt remembers this choice and applies it on activation.
    skills->setFocus();
}

void PlainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Flat caps end the rules at x 8 and 520; QPen's default square caps would add half the width,
    // 2 pixels, at both ends.
    painter.setPen(QPen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(8, 32, 520, 32);
    painter.drawLine(8, 248, 520, 248);
}
