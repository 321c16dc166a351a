#pragma once

#include <QWidget>

// The program's window as a plain Qt window: the same controls at the same places, with the same
// captions, faces, colours and enabled states, and nothing else (no handlers, no record, no
// printing, no window-manager hints). What the program costs beyond this is its own code.
class PlainWindow : public QWidget {
public:
    PlainWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
};
