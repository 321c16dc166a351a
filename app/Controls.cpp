#include "Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "ScreenContract.h"

#if defined(FORM1_HAS_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace zenovaris {

QFont MakeFont(Face face)
{
    // The faces with the historical faces' metrics, asked for by their own names: a name that is
    // not installed would cost a fallback lookup before any substitution applies.
    const QString sans = QStringLiteral("Liberation Sans");
    const QString serif = QStringLiteral("Liberation Serif");
    QFont font;
    switch (face) {
    case Face::Default:
    case Face::DefaultBold:
        font = QFont(sans);
        font.setPointSizeF(8.25);
        font.setBold(face == Face::DefaultBold);
        break;
    case Face::Serif12:
    case Face::Serif12Italic:
        font = QFont(serif);
        font.setPointSizeF(12);
        font.setItalic(face == Face::Serif12Italic);
        break;
    case Face::Serif13Italic:
        font = QFont(serif);
        font.setPointSizeF(13.5);
        font.setItalic(true);
        break;
    case Face::Serif28Italic:
        font = QFont(serif);
        font.setPointSizeF(28.5);
        font.setItalic(true);
        break;
    }
    // Text is shaped as its script needs: turning shaping off would also leave Arabic letters
    // unjoined. The bold and serif faces only ever show fixed Latin captions, so they need no
    // fallback faces, whose lookup costs start-up time.
    if (face != Face::Default) font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString BoxText(const QPlainTextEdit* box)
{
    // The raw text keeps what the user typed (a no-break space stays one); only the
    // document's break characters become CRLF.
    QString text = box->document()->toRawText();
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0:  // frame markers, never typed
        case 0xfdd1:
            out += QStringLiteral("\r\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

void SetBoxText(QPlainTextEdit* box, const QString& crlfText)
{
    QString text = crlfText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only the part that differs is replaced: most writes append to the prompt or change a line
    // or two of the skills, and laying out the whole text again is what makes a click slow.
    // Document positions match the raw text one to one, with a break as one character.
    QTextDocument* document = box->document();
    QString current = document->toRawText();
    for (QChar& c : current)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(current.size(), text.size());
    while (prefix < shorter && current[prefix] == text[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && current[current.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
    if (prefix == current.size() && prefix == text.size()) return;
    // Never cut a character written as two UTF-16 units.
    if (prefix > 0 && text[prefix - 1].isHighSurrogate()) --prefix;
    if (suffix > 0 && text[text.size() - suffix].isLowSurrogate()) --suffix;

    // The program's writes are not the user's edits: undo starts afresh, as after a whole new
    // text, so the write keeps no record for it.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    // In one edit block: a cursor placed or written outside one finds its place on the screen at
    // once, which lays out and shapes its line before the box lays it out again.
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(current.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, text.size() - prefix - suffix));
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source != nullptr && source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void TextBox::insertFromMimeData(const QMimeData* source)
{
    // Only text goes into a plain box; anything else offers nothing to insert.
    if (source == nullptr || !source->hasText()) return;
    QPlainTextEdit::insertFromMimeData(source);
}

ItemList::ItemList(QWidget* parent) : QListWidget(parent)
{
    // The selected item stands out, white on blue, at 6.4:1, and at 5.4:1 under the tint the style
    // lays over the current item of the list with the focus, whether the window is active or not;
    // the style's own blue gives 3.7:1 and 3.2:1.
    QPalette palette = this->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(0x1f, 0x63, 0x91));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(palette);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    // Every item is one line in the list's one face. Measured item by item, the list lays out and
    // shapes every item's text again whenever it looks for one item's place: on each focus change,
    // selection, click and paint.
    setUniformItemSizes(true);
}

void ItemList::updateGeometries()
{
    QListWidget::updateGeometries();
    // Nor does the list scroll sideways when a long item becomes the current one.
    horizontalScrollBar()->setRange(0, 0);
}

void ItemList::mousePressEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    secondPressIgnored_ = false;
    QListWidget::mousePressEvent(event);
}

void ItemList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt takes a second press on an item the click put in the first one's place as a new press,
    // and its release as a second click: a choice the user never saw offered.
    if (secondPressIgnored_) {
        secondPressTaken_ = true;
        event->accept();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void ItemList::mouseReleaseEvent(QMouseEvent* event)
{
    if (!secondPressTaken_) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    secondPressTaken_ = false;
    // The view still ends its press as usual, but tells of no click.
    const QSignalBlocker noClick(this);
    QListWidget::mouseReleaseEvent(event);
}

void ItemList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (QListWidgetItem* item = currentItem()) {
            item->setSelected(true);
            emit itemClicked(item);
        }
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CommandButton::mousePressEvent(QMouseEvent* event)
{
    secondPressIgnored_ = false;
    QPushButton::mousePressEvent(event);
}

void CommandButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);  // runs the click, which says what a second press is
    clickReleasedAt_ = event->timestamp();
}

void CommandButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The window system reports the second press of a double click only as this event; taking
    // it as a press would make a second click.
    const quint64 interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (secondPressIgnored_ && event->timestamp() - clickReleasedAt_ <= interval) {
        event->accept();
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}

namespace {

// A validator that accepts every text, once its breaks and tabs are spaces; the cursor keeps its
// place after the same characters.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        const std::string text = input.toStdString();
        const std::string oneLine = CleanName(text);
        if (oneLine != text) {
            pos = static_cast<int>(ToQString(CleanName(input.left(pos).toStdString())).size());
            input = ToQString(oneLine);
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        return Acceptable;
    }
};

}  // namespace

void KeepOnOneLine(QLineEdit* box) { box->setValidator(new OneLineValidator(box)); }

namespace {

// One line of the announcer's.
class Notice : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

QAccessibleInterface* NoticeFactory(const QString& className, QObject* object)
{
    // Qt asks with the class name as its meta-object spells it, namespace included.
    auto* notice = className == QLatin1String(Notice::staticMetaObject.className()) ? qobject_cast<Notice*>(object) : nullptr;
    return notice != nullptr ? new QAccessibleWidget(notice, QAccessible::Notification) : nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    static const bool installed = (QAccessible::installFactory(NoticeFactory), true);
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing to draw, and no room taken from the controls.
    setGeometry(0, 0, 0, 0);
}

void Announcer::Announce(const QString& line)
{
    // With no assistive technology listening there is nobody to tell, and a notification object
    // for each click would only cost the click its time.
    if (!QAccessible::isActive()) return;
    auto* notice = new Notice(this);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setAccessibleName(line);
    notice->setGeometry(0, 0, 0, 0);
    // Shown, it tells screen readers; the name is set first, as they read it then.
    notice->show();
    notices_.append(notice);
    if (notices_.size() > kKept) delete notices_.takeFirst();
}

QPoint CentredIn(QSize window, const QRect& area)
{
    return {area.left() + std::max(0, (area.width() - window.width()) / 2),
            area.top() + std::max(0, (area.height() - window.height()) / 2)};
}

namespace {

// Asks the window manager to make the window active again when one of its dialogs closes.
class Reactivator : public QObject {
public:
    explicit Reactivator(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
        const auto* dialog = static_cast<QWidget*>(watched);
        if (!dialog->isWindow() || dialog->windowType() != Qt::Dialog || dialog->parentWidget() == nullptr ||
            dialog->parentWidget()->window() != window_)
            return false;
        // Once the dialog is gone; and asked of the window itself, which Qt counts as active while
        // its dialog has the focus.
        ActivateAgain(window_);
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

namespace {

// Whether the window manager names the window the active one; true where it cannot be asked.
bool ActiveOnTheScreen(QWidget* window)
{
#if defined(FORM1_HAS_XCB)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return true;
    static const char kName[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    const xcb_atom_t activeWindow = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(atom);
    if (activeWindow == XCB_ATOM_NONE) return true;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool active = reply == nullptr || xcb_get_property_value_length(reply) < 4 ||
                        *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) == window->winId();
    free(reply);
    return active;
#else
    Q_UNUSED(window);
    return true;
#endif
}

}  // namespace

void ActivateAgain(QWidget* window)
{
    // Asked again, for a second at most, until the window manager names the window active: a
    // dialog of another toolkit (GTK's) is unmapped over a connection of its own, and a request
    // that reaches the window manager before that unmap is undone by it.
    constexpr int kTries = 10;
    constexpr int kBetweenTriesMs = 100;
    auto* again = new QTimer(window);
    again->setInterval(kBetweenTriesMs);
    const auto ask = [window, again, tries = std::make_shared<int>(0)] {
        if ((*tries > 0 && ActiveOnTheScreen(window)) || *tries >= kTries || !window->isVisible() ||
            window->windowHandle() == nullptr) {
            again->stop();
            again->deleteLater();
            return;
        }
        ++*tries;
        window->windowHandle()->requestActivate();
    };
    QObject::connect(again, &QTimer::timeout, again, ask);
    // The first request once the events now waiting are handled.
    QTimer::singleShot(0, again, ask);
    again->start();
}

void KeepOutOfTaskbar(QWidget* window)
{
#if defined(FORM1_HAS_XCB)
    // Qt::Tool would also hide the taskbar button, but then closing the window through the
    // window manager would not end the program; a window-manager hint does both right. It is
    // set before the window is mapped, so no taskbar ever shows a button for it.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    auto ask = [connection](const char* name) {
        return xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    };
    auto atom = [connection](xcb_intern_atom_cookie_t cookie) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return result;
    };
    // Both asked before either answer is awaited: one round trip to the server at start, not two.
    const xcb_intern_atom_cookie_t stateCookie = ask("_NET_WM_STATE");
    const xcb_intern_atom_cookie_t skipTaskbarCookie = ask("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t state = atom(stateCookie);
    const xcb_atom_t skipTaskbar = atom(skipTaskbarCookie);
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()), state, XCB_ATOM_ATOM,
                        32, 1, &skipTaskbar);
    xcb_flush(connection);
    // Some window managers (openbox) give a window that skips the taskbar the focus neither when
    // it is mapped nor when one of its dialogs closes, and keys would go nowhere. Qt sends this
    // request once the window is mapped.
    window->activateWindow();
    new Reactivator(window);
#endif
}

}  // namespace zenovaris

#include "Controls.moc"
