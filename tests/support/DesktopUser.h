#pragma once

// A user at a real X desktop (XDesktop::OwnDesktop): keys pressed and the pointer clicked through
// the X server (xdotool) into whatever window has the focus, and what the window manager and the
// X server say of the program's windows.

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <cstdlib>
#include <functional>

#include <xcb/xcb.h>

#include "XDesktop.h"

namespace zenovaris {

namespace DesktopUser {

// A connection of the test's own, to read what the window manager says.
inline xcb_connection_t* XConnection()
{
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    return connection;
}

inline xcb_window_t Root() { return XDesktop::Root(XConnection()); }

// The window the window manager calls active.
inline quint32 ActiveWindow()
{
    return XDesktop::Property(XConnection(), Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0);
}

// The window that has the X server's input focus.
inline xcb_window_t InputFocus()
{
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(XConnection(), xcb_get_input_focus(XConnection()), nullptr);
    const xcb_window_t focus = reply != nullptr ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return focus;
}

// Whether typed keys reach the window: Qt may take it as active a moment before the X server
// gives it the input focus, and a key pressed in between goes nowhere.
inline bool TakesKeys(const QWidget& window) { return window.isActiveWindow() && InputFocus() == window.winId(); }

inline bool SkipsTaskbar(WId window)
{
    return XDesktop::Property(XConnection(), static_cast<xcb_window_t>(window), "_NET_WM_STATE", XCB_ATOM_ATOM)
        .contains(XDesktop::Atom(XConnection(), "_NET_WM_STATE_SKIP_TASKBAR"));
}

// Presses keys as a user would, through the X server, into whatever window has the focus.
inline void Keys(const QStringList& keys) { QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys), 0); }
inline void Type(const QString& text)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text}), 0);
}

// Moves the pointer to a point of a widget and clicks a button there, through the X server.
inline void ClickThere(QWidget* widget, QPoint local, int button = 1)
{
    const QPoint at = widget->mapToGlobal(local);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("click"), QString::number(button)}),
             0);
}
inline void ClickOn(QWidget* widget) { ClickThere(widget, widget->rect().center()); }

// A loaded machine may take seconds to map and activate a dialog; waiting costs nothing when it is quick.
constexpr int kDialogWaitMs = 20000;

// Whether the Qt dialog the window opened has the keyboard.
inline bool QtDialogTakesKeys()
{
    QWidget* dialog = QApplication::activeModalWidget();
    return dialog != nullptr && dialog->isActiveWindow() && dialog->focusWidget() != nullptr;
}

// Answers the next dialog the window opens, once `ready` says it takes keys (a Qt dialog by
// default); a dialog that is open but never does is closed after a while, and the test fails.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void()> answer, std::function<bool()> ready = QtDialogTakesKeys)
        : answer_(std::move(answer)), ready_(std::move(ready))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (ready_()) {
                poll_.stop();
                answered_ = true;
                answer_();
            } else if (QWidget* dialog = QApplication::activeModalWidget(); dialog != nullptr && ++waits_ > kDialogWaitMs / kPollMs) {
                poll_.stop();
                dialog->close();
            }
        });
        poll_.start(kPollMs);
    }
    bool Answered() const { return answered_; }

private:
    static constexpr int kPollMs = 25;
    std::function<void()> answer_;
    std::function<bool()> ready_;
    QTimer poll_;
    int waits_ = 0;
    bool answered_ = false;
};

}  // namespace DesktopUser

}  // namespace zenovaris
