// Click latency benchmark: plays whole careers through the real window on the offscreen
// platform, clicking buttons and list items as a user would and picking a random valid choice
// at every step, and reports per handler:
//   handler  the click handler itself: from the release that sets it off to its end;
//   click    the whole press and release, with the selection and focus changes they make and,
//            for a button, the repaints it makes of itself at once on press and on release;
//   repaint  the event processing after the click, where the window is laid out and painted.
// Each sheet a View shows is also shown the plain way in the plain window of the start-up
// benchmark (the same controls, written plainly in Qt): the box's text set and the box shown,
// the cheaper of the two orders, then the box hidden again as New Character does. That row is what
// Qt itself charges for showing the sheet.
//
//   bench-clicks [--careers N] [--seed S]      (default 500 careers, a seed from the clock)
//
// The seed decides every choice and every die, so a seed plays the same careers again.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "Form1Driver.h"
#include "PlainWindow.h"

using namespace zenovaris;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMedianTargetUs = 130;
constexpr double kP99TargetUs = 500;
constexpr int kWarmUpCareers = 20;

const char* const kPlainView = "View, plain Qt";
const std::vector<const char*> kHandlers{"Command1", "List1", "List2", "List3", "Command6", "Command7", "Command2"};

struct Timings {
    std::vector<double> HandlerUs;
    std::vector<double> ClickUs;
    std::vector<double> RepaintUs;
};

// Notes the moment a control's click handler is set off: a mouse release reaching a list, or
// a button's `released` signal.
class ReleaseWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) Mark();
        return QObject::eventFilter(watched, event);
    }
    void Mark() { releasedAt_ = Clock::now(); }
    Clock::time_point ReleasedAt() const { return releasedAt_; }

private:
    Clock::time_point releasedAt_;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

class Player {
public:
    Player(Form1Driver& driver, std::mt19937& pick, QPlainTextEdit* plainSheet = nullptr)
        : driver_(driver), pick_(pick), plainSheet_(plainSheet)
    {
        // Connected after the window's own handlers, so these run when a handler has returned;
        // through watch_, so they go when this player does.
        for (const char* name : kHandlers) {
            QWidget* control = driver_.Get(name);
            if (auto* list = qobject_cast<QListWidget*>(control)) {
                list->viewport()->installEventFilter(&watch_);
                QObject::connect(list, &QListWidget::itemClicked, &watch_, [this] { handledAt_ = Clock::now(); });
            } else if (auto* button = qobject_cast<QPushButton*>(control)) {
                // A button repaints itself at once on release, before its click; `released`
                // comes after that repaint and right before the click handler.
                QObject::connect(button, &QPushButton::released, &watch_, [this] { watch_.Mark(); });
                QObject::connect(button, &QPushButton::clicked, &watch_, [this] { handledAt_ = Clock::now(); });
            }
        }
    }

    // Plays one character from New Character to its sheet or its death.
    void PlayCareer()
    {
        Click("Command1");
        for (int step = 0; step < Form1Driver::kClicksPerCareer; ++step) {
            const std::optional<Form1Driver::Choice> choice = driver_.ChooseAtRandom(pick_);
            if (!choice) {
                if (driver_.Enabled("Command2")) {
                    driver_.TypeName(QStringLiteral("Zed Varis"));
                    Click("Command2");
                    ++viewed_;
                    if (plainSheet_ != nullptr) ShowPlainly(driver_.Get<QPlainTextEdit>("Text4")->toPlainText());
                } else {
                    ++died_;
                }
                return;
            }
            if (choice->Row < 0)
                Click(choice->Control);
            else
                ClickItem(choice->Control, choice->Row);
        }
        ++stuck_;
    }

    const std::map<std::string, Timings>& Results() const { return timings_; }
    int Viewed() const { return viewed_; }
    int Died() const { return died_; }
    int Stuck() const { return stuck_; }

private:
    void Click(const char* button)
    {
        const Form1Driver::Spot spot = driver_.ButtonSpot(button);
        const std::string mode = std::string(button) + " " + driver_.Caption(button).toStdString();
        Timed(button, mode, [&] { Form1Driver::ClickAt(spot); });
    }

    void ClickItem(const char* list, int row)
    {
        driver_.ItemSpot(list, row);        // scrolls the item into view
        QCoreApplication::processEvents();  // lets the scroll settle before the click is timed
        const Form1Driver::Spot spot = driver_.ItemSpot(list, row);
        Timed(list, "", [&] { Form1Driver::ClickAt(spot); });
    }

    // Times one click: its handler, the whole click, then, apart, the repaint that follows it.
    template <typename F>
    void Timed(const char* handler, const std::string& mode, F click)
    {
        handledAt_ = {};
        const Clock::time_point start = Clock::now();
        click();
        const Clock::time_point clicked = Clock::now();
        QCoreApplication::processEvents();
        const Clock::time_point repainted = Clock::now();
        if (handledAt_ == Clock::time_point{}) qFatal("a click on %s ran no handler", handler);
        for (const std::string& key : {std::string(handler), mode})
            if (!key.empty()) Note(key, Us(watch_.ReleasedAt(), handledAt_), Us(start, clicked), Us(clicked, repainted));
    }

    static double Us(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double, std::micro>(to - from).count();
    }

    void Note(const std::string& key, double handlerUs, double clickUs, double repaintUs)
    {
        Timings& t = timings_[key];
        t.HandlerUs.push_back(handlerUs);
        t.ClickUs.push_back(clickUs);
        t.RepaintUs.push_back(repaintUs);
    }

    // Shows a sheet in the plain window's sheet box as plain Qt code would, then hides the box.
    void ShowPlainly(const QString& sheet)
    {
        const Clock::time_point start = Clock::now();
        plainSheet_->setPlainText(sheet);
        plainSheet_->show();
        const Clock::time_point shown = Clock::now();
        QCoreApplication::processEvents();
        const Clock::time_point repainted = Clock::now();
        // No click: the handler is the whole of it.
        Note(kPlainView, Us(start, shown), Us(start, shown), Us(shown, repainted));
        plainSheet_->hide();
        QCoreApplication::processEvents();
    }

    Form1Driver& driver_;
    std::mt19937& pick_;
    QPlainTextEdit* plainSheet_;
    ReleaseWatch watch_;
    Clock::time_point handledAt_;
    std::map<std::string, Timings> timings_;
    int viewed_ = 0;
    int died_ = 0;
    int stuck_ = 0;
};

void PrintRow(const std::string& name, const Timings& t)
{
    std::printf("%-18s %7zu %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", name.c_str(), t.HandlerUs.size(),
                Percentile(t.HandlerUs, 50), Percentile(t.HandlerUs, 99), Percentile(t.HandlerUs, 100),
                Percentile(t.ClickUs, 50), Percentile(t.ClickUs, 99), Percentile(t.RepaintUs, 50),
                Percentile(t.RepaintUs, 99));
}

}  // namespace

int main(int argc, char* argv[])
{
    int careers = 500;
    auto seed = static_cast<std::mt19937::result_type>(Clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--careers") == 0 && i + 1 < argc) {
            careers = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<std::mt19937::result_type>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "-platform") != 0) {
            std::puts("usage: bench-clicks [--careers N] [--seed S]\n"
                      "Plays N whole careers (default 500) through the real window on the offscreen platform\n"
                      "with random valid choices and dice from seed S (default from the clock), and prints\n"
                      "each handler's click time.");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::mt19937 pick(seed);
    Form1Driver driver(std::make_unique<SeededSource>(seed));
    if (!driver.Exposed()) {
        std::fputs("bench-clicks: the window was never exposed\n", stderr);
        return 1;
    }

    // A few careers first, untimed, so that one-time work (glyph caches, lazily built Qt
    // internals) and a cold processor do not weigh on the figures.
    {
        Player warmUp(driver, pick);
        for (int i = 0; i < kWarmUpCareers; ++i) warmUp.PlayCareer();
    }
    PlainWindow plain;
    plain.move(driver.Get("Command1")->window()->geometry().topRight());
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain)) std::fputs("bench-clicks: the plain window was never exposed\n", stderr);
    Player player(driver, pick, plain.findChild<QPlainTextEdit*>(QStringLiteral("Text4")));
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < careers; ++i) player.PlayCareer();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("Click latency through the real widgets, platform %s: %d careers (%d viewed, %d died, %d stuck), "
                "%.1f s, seed %u\n\n",
                qPrintable(QGuiApplication::platformName()), careers, player.Viewed(), player.Died(),
                player.Stuck(), seconds, static_cast<unsigned>(seed));
    std::printf("%-18s %7s %26s %17s %17s\n", "microseconds", "", "handler", "click", "repaint");
    std::printf("%-18s %7s %8s %8s %8s %8s %8s %8s %8s\n", "", "clicks", "median", "p99", "max", "median", "p99",
                "median", "p99");
    const auto& results = player.Results();
    bool met = true;
    for (const char* handler : kHandlers) {
        const auto found = results.find(handler);
        if (found == results.end()) continue;
        PrintRow(handler, found->second);
        met = met && Percentile(found->second.HandlerUs, 50) < kMedianTargetUs &&
              Percentile(found->second.HandlerUs, 99) < kP99TargetUs;
        // The two-mode buttons, by the caption they had when clicked.
        for (const auto& [key, timings] : results)
            if (key.size() > std::strlen(handler) && key.compare(0, std::strlen(handler) + 1, std::string(handler) + " ") == 0)
                PrintRow("  " + key.substr(std::strlen(handler) + 1), timings);
    }
    if (const auto plainView = results.find(kPlainView); plainView != results.end()) {
        std::printf("\nthe same sheets in the plain window's box (its text set, then shown), for comparison:\n");
        PrintRow(kPlainView, plainView->second);
    }
    std::printf("\nevery handler %s the target (median under %.0f us, p99 under %.0f us)\n",
                met ? "within" : "NOT within", kMedianTargetUs, kP99TargetUs);
    std::printf("Built as %s. Reproduce: %s --careers %d --seed %u\n", BENCH_BUILD_TYPE, argv[0], careers,
                static_cast<unsigned>(seed));
    return 0;
}
