#include "SheetPrinter.h"

#include <QBuffer>
#include <QFile>
#include <QObject>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModuleLoader.h"
#include "SheetPdf.h"

namespace zenovaris {

namespace {

// The prints running on threads of their own. A print stopped halfway could leave the print
// system a job it may still print with nobody told, so a program that ends lets them hand their
// sheets over first (each waits at most its AnswerWithin); only their watch is cut short.
class BackgroundPrints {
public:
    static BackgroundPrints& Running()
    {
        static BackgroundPrints prints;
        return prints;
    }
    ~BackgroundPrints() { Finish(); }

    void Start(std::function<void()> print)
    {
        const std::lock_guard lock(mutex_);
        // Threads done with their print are joined here, so that they do not gather.
        for (auto worker = workers_.begin(); worker != workers_.end();) {
            if (!worker->Done->load()) {
                ++worker;
                continue;
            }
            worker->Thread.join();
            worker = workers_.erase(worker);
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([print = std::move(print), done] {
                                print();
                                done->store(true);
                            }),
                            done});
    }

    void Finish()
    {
        stopping_ = true;
        std::list<Worker> workers;
        {
            const std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (Worker& worker : workers) worker.Thread.join();
        stopping_ = false;
    }

    bool Stopping() const { return stopping_; }

private:
    struct Worker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::mutex mutex_;
    std::list<Worker> workers_;
    std::atomic<bool> stopping_{false};
};

// Takes a print's message back to the thread of the object that asked for it, while that object
// lives: it is the object's child, and the print's thread posts to it only under the link's lock,
// which its destructor takes too.
class PrintReturn : public QObject {
public:
    struct Link {
        std::mutex Mutex;
        PrintReturn* To = nullptr;
    };
    explicit PrintReturn(QObject* receiver) : QObject(receiver), link_(std::make_shared<Link>()) { link_->To = this; }
    ~PrintReturn() override
    {
        const std::lock_guard lock(link_->Mutex);
        link_->To = nullptr;
    }
    std::shared_ptr<Link> TheLink() const { return link_; }

private:
    std::shared_ptr<Link> link_;
};

}  // namespace

QStringList PrintModuleFolders()
{
    return {QFile::decodeName(QByteArray::fromStdString(ModuleFolder()))};
}

QString PrintSheetOnDefaultPrinter(const QString& sheetText, const PrintOptions& options)
{
    return PrintSheetWithModuleIn(PrintModuleFolders(), sheetText, options);
}

QString PrintSheetWithModuleIn(const QStringList& folders, const QString& sheetText, const PrintOptions& options)
{
    const QString fileName = QStringLiteral(PRINT_MODULE_FILE_NAME);
    std::vector<std::string> places;
    for (const QString& folder : folders) places.push_back(QFile::encodeName(folder).toStdString());
    const LoadedModule module = LoadModule(places, PRINT_MODULE_FILE_NAME, kPrintPagesEntryName);
    if (!module.Found)
        return QStringLiteral("Could not print the sheet: the program's print module %1 is not installed (it "
                              "was looked for in %2).")
            .arg(fileName, folders.join(QStringLiteral(" and ")));
    const QString path = QFile::decodeName(QByteArray::fromStdString(module.Path));
    if (module.Entry == nullptr) {
        QString reason = QStringLiteral("it is not this version's print module");
        if (!module.Loaded) {
            // The loader's words, without the path the message names already.
            reason = QString::fromLocal8Bit(module.LoaderWords);
            if (const QString named = path + QStringLiteral(": "); reason.startsWith(named)) reason.remove(0, named.size());
        }
        return QStringLiteral("Could not print the sheet: the program's print module %1 could not be loaded (%2).")
            .arg(path, reason);
    }
    const auto print = reinterpret_cast<PrintPagesEntry>(module.Entry);

    const SheetPagesMaker makePages = [&sheetText](const QPageLayout& paper, QByteArray& pdf, QString& why) {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        SheetPdfWriter writer(&buffer, paper);
        if (writer.AddSheet(sheetText) && writer.Finish()) return true;
        why = writer.ErrorString();
        return false;
    };
    PrintRequest request;
    request.MakePages = &makePages;
    request.AnswerWithin = options.AnswerWithin;
    request.WatchFor = options.WatchFor;
    request.OnStage = options.OnStage;
    request.StopWatching = [] { return BackgroundPrints::Running().Stopping(); };
    QString message;
    print(&request, &message);
    return message;
}

void PrintSheetInBackground(const QString& sheetText, QObject* receiver, std::function<void(const QString& message)> done,
                            const PrintOptions& options)
{
    const std::shared_ptr<PrintReturn::Link> link = (new PrintReturn(receiver))->TheLink();
    BackgroundPrints::Running().Start([sheetText, options, link, done = std::move(done)] {
        const QString message = PrintSheetOnDefaultPrinter(sheetText, options);
        const std::lock_guard lock(link->Mutex);
        if (link->To == nullptr) return;
        QMetaObject::invokeMethod(
            link->To,
            [to = link->To, done, message] {
                // Gone first: `done` may take its receiver, and so this child, with it.
                to->deleteLater();
                done(message);
            },
            Qt::QueuedConnection);
    });
}

void FinishPrintsInBackground() { BackgroundPrints::Running().Finish(); }

}  // namespace zenovaris
