#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>

#include "DisplayPlatform.h"
#include "Form1.h"
#include "ReplayCode.h"
#include "SheetPrinter.h"

using namespace zenovaris;

namespace {

// Without this, Qt reports a missing display in several lines and aborts.
bool DisplayAvailable()
{
#if defined(Q_OS_LINUX)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset, so an empty DISPLAY alone does not pass.
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// Takes "--replay CODE" (or "--replay=CODE") out of the arguments, leaving Qt's own. Returns
// false when it is given without a code.
bool TakeReplayCode(int& argc, char* argv[], std::string& code, bool& given)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--replay") == 0) {
            given = true;
            if (i + 1 >= argc) return false;
            code = argv[++i];
        } else if (std::strncmp(argv[i], "--replay=", 9) == 0) {
            given = true;
            code = argv[i] + 9;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return !given || !code.empty();
}

}  // namespace

int main(int argc, char* argv[])
{
    // A code that cannot be played is told before any window opens.
    std::string code;
    bool replay = false;
    if (!TakeReplayCode(argc, argv, code, replay)) {
        std::fputs("zenovaris-chargen: --replay needs a replay code\n", stderr);
        return 2;
    }
    if (replay) {
        CharacterRecord record;
        if (const std::string problem = PlayReplayCode(code, record); !problem.empty()) {
            std::fprintf(stderr, "zenovaris-chargen: %s\n", problem.c_str());
            return 2;
        }
    }
    if (!DisplayAvailable()) {
        std::fputs("zenovaris-chargen: no display found (DISPLAY is not set); start it from a desktop session.\n", stderr);
        return 1;
    }
    ChooseDisplayPlatform();
    QApplication app(argc, argv);
    Form1 window;
    if (replay) window.Replay(code);
    window.show();
    const int status = app.exec();
    // Quit closed the window at once; a print still out is handed over (or given up) before the
    // program ends, so no sheet is left half sent.
    FinishPrintsInBackground();
    return status;
}
