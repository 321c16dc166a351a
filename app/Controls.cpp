#include "Controls.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#if defined(FORM1_HAS_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

// The window asks for its historical faces by name; on Linux these stand in with the same
// metrics, so every caption fits its box.
void InstallFontSubstitutes()
{
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)installed;
}

}  // namespace

QFont MakeFont(Face face)
{
    InstallFontSubstitutes();
    QFont font;
    switch (face) {
    case Face::Default:
    case Face::DefaultBold:
        font = QFont(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(8.25);
        font.setBold(face == Face::DefaultBold);
        break;
    case Face::Serif12:
    case Face::Serif12Italic:
        font = QFont(QStringLiteral("Times New Roman"));
        font.setPointSizeF(12);
        font.setItalic(face == Face::Serif12Italic);
        break;
    case Face::Serif13Italic:
        font = QFont(QStringLiteral("Times New Roman"));
        font.setPointSizeF(13.5);
        font.setItalic(true);
        break;
    case Face::Serif28Italic:
        font = QFont(QStringLiteral("Times New Roman"));
        font.setPointSizeF(28.5);
        font.setItalic(true);
        break;
    }
    // Shaping (kerning, ligatures) is cosmetic for Latin text and is most of the cost of a text
    // write; Qt still shapes any script that needs it. The bold and serif faces only ever show
    // fixed Latin captions, so they need no fallback faces either, whose lookup costs start-up time.
    QFont::StyleStrategy strategy = QFont::PreferNoShaping;
    if (face != Face::Default) strategy = QFont::StyleStrategy(strategy | QFont::NoFontMerging);
    font.setStyleStrategy(strategy);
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

    QTextCursor cursor(document);
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(current.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, text.size() - prefix - suffix));
    // The program's writes are not the user's edits: undo starts afresh, as after a whole new text.
    document->clearUndoRedoStacks();
}

void ItemList::mousePressEvent(QMouseEvent* event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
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

void KeepOutOfTaskbar(QWidget* window)
{
#if defined(FORM1_HAS_XCB)
    // Qt::Tool would also hide the taskbar button, but then closing the window through the
    // window manager would not end the program; a window-manager hint does both right.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return result;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()), state, XCB_ATOM_ATOM,
                        32, 1, &skipTaskbar);
    xcb_flush(connection);
#endif
}
