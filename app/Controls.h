#pragma once

#include <string_view>

#include <QFont>
#include <QListWidget>
#include <QString>

class QPlainTextEdit;
class QWidget;

// A list box whose click means a click on an item: a press on the empty space below the items
// changes nothing (Qt would clear the selection there). Enter or Space on the current item counts
// as a click of it; arrow keys only move, so no roll is made by accident.
class ItemList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Returns a multi-line box's text with CRLF line breaks, exactly as typed otherwise.
QString BoxText(const QPlainTextEdit* box);
// Replaces a multi-line box's text with a CRLF text.
void SetBoxText(QPlainTextEdit* box, const QString& crlfText);

// The window's faces.
enum class Face { Default, DefaultBold, Serif12, Serif12Italic, Serif13Italic, Serif28Italic };

// Returns the font of a face; the first call also installs the faces that stand in for the
// window's historical ones.
QFont MakeFont(Face face);

// Keeps a window out of the taskbar where the platform allows it; call before show().
void KeepOutOfTaskbar(QWidget* window);

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends the texts as items, in order.
void SetItems(QListWidget* list, const auto& items)
{
    for (const auto& item : items) list->addItem(ToQString(item));
}
