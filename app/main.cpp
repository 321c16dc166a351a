#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "DisplayPlatform.h"
#include "Form1.h"
#include "SheetPrinter.h"

namespace {

// Without this, Qt reports a missing display in several lines and aborts.
bool DisplayAvailable()
{
#if defined(Q_OS_LINUX)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!DisplayAvailable()) {
        std::fputs("zenovaris-chargen: no display found (DISPLAY is not set); start it from a desktop session.\n", stderr);
        return 1;
    }
    ChooseDisplayPlatform();
    QApplication app(argc, argv);
    Form1 window;
    window.show();
    const int status = app.exec();
    // Quit closed the window at once; a print still out is handed over (or given up) before the
    // program ends, so no sheet is left half sent.
    FinishPrintsInBackground();
    return status;
}
