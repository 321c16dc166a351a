#pragma once

#include <string_view>

#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

#include "WindowLayout.h"

class QLineEdit;
class QMimeData;
class QWidget;

namespace zenovaris {

// A list box whose click means a click on an item: a press on the empty space below the items
// changes nothing (Qt would clear the selection there). Enter or Space on the current item counts
// as a click of it; arrow keys only move, so no roll is made by accident. A long item is cut at
// the list's edge: a horizontal scroll bar would hide a row.
class ItemList : public QListWidget {
public:
    explicit ItemList(QWidget* parent = nullptr);
    // Says whether the second press of a double click that follows the click being handled is
    // no new choice; the form decides.
    void SetSecondPressIgnored(bool ignored) { secondPressIgnored_ = ignored; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    bool secondPressIgnored_ = false;
    bool secondPressTaken_ = false;  // the release that ends it is no click either
};

// A multi-line text box that takes a paste, a middle-click paste or a drop only when it offers text.
// With nobody owning the clipboard, the X11 clipboard hands over a data object with no formats at
// all, and the plain box's own paste would crash on it.
class TextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

// A push button whose click may change what it means (its caption, or whether it is on). When
// the form says a click did, the second press of a double click on it is not a new choice: the
// user never saw the new question.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Says whether the second press of a double click that follows the click being handled is
    // no new choice.
    void SetSecondPressIgnored(bool ignored) { secondPressIgnored_ = ignored; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool secondPressIgnored_ = false;
    quint64 clickReleasedAt_ = 0;
};

// Speaks lines to screen readers without taking the focus. Qt's accessibility bridge carries no
// live region and no announcement, but a screen reader presents a notification as it is shown,
// wherever the focus is: each line is a notification of its own, never drawn nor focused, named by
// the line. A line never changes once shown, so a screen reader that asks for it late still gets
// it, not a later one.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent);
    // Speaks a line, once, even if it is the one spoken last.
    void Announce(const QString& line);

private:
    // The notifications kept for screen readers that are slow to ask for them.
    static constexpr qsizetype kKept = 8;
    QList<QWidget*> notices_;
};

// Keeps a one-line box's text on one line: every line break and tab that goes in (a paste, a drop)
// becomes a single space.
void KeepOnOneLine(QLineEdit* box);

// Returns a multi-line box's text with CRLF line breaks, exactly as typed otherwise.
QString BoxText(const QPlainTextEdit* box);
// Replaces a multi-line box's text with a CRLF text.
void SetBoxText(QPlainTextEdit* box, const QString& crlfText);

// Returns the font of a face.
QFont MakeFont(Face face);

// Returns the top-left corner that centres a window of this size on the area; where the window
// does not fit, it starts at the area's left or top edge instead of outside the area.
QPoint CentredIn(QSize window, const QRect& area);

// Keeps a window out of the taskbar where the platform allows it; call before show(). Window
// managers that then stop giving the window the focus on their own (at start, and when one of
// its dialogs closes) are asked for it at those moments.
void KeepOutOfTaskbar(QWidget* window);
// Asks the window manager, once the events now waiting are handled, to make the window active
// again: after a dialog that is no Qt window (GTK's file dialog) has closed, which nothing else
// tells, some window managers (openbox) leave no window active, and keys would go nowhere.
void ActivateAgain(QWidget* window);

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends the texts as items, in order.
void SetItems(QListWidget* list, const auto& items)
{
    for (const auto& item : items) list->addItem(ToQString(item));
}

}  // namespace zenovaris
