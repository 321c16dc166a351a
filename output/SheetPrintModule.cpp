// The print module: the print system's side of printing, loaded on the first print (see
// SheetPrintModule.h). It hands the pages SheetPrinter.cpp lays out to the print system, waiting
// for its answers no longer than the request allows, and watches the job for a few seconds after.

#include "SheetPrintModule.h"

#include <QPageLayout>
#include <QSizeF>
#include <QStringList>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <type_traits>

namespace {

const char* const kJobName = "Character sheet";
using Clock = std::chrono::steady_clock;

// A time limit for every answer a print waits for. The print system's library asks it, each time
// it has waited a moment without an answer, whether to wait on; once it says no, the call that
// waits fails and GaveUp() tells the failure from one the print system answered.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds within, std::function<bool()> stop = {})
        : at_(Clock::now() + within), stop_(std::move(stop))
    {
    }
    // Makes the connection's waits ask this deadline.
    void Govern(http_t* http) { httpSetTimeout(http, kAskEverySeconds, &Deadline::KeepWaiting, this); }
    bool GaveUp() const { return gaveUp_; }
    bool Over() const { return Clock::now() >= at_ || (stop_ && stop_()); }
    int RemainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 1));
    }

private:
    static int KeepWaiting(http_t*, void* self)
    {
        auto* deadline = static_cast<Deadline*>(self);
        if (!deadline->Over()) return 1;
        deadline->gaveUp_ = true;
        return 0;
    }
    static constexpr double kAskEverySeconds = 0.25;
    Clock::time_point at_;
    std::function<bool()> stop_;
    bool gaveUp_ = false;
};

QString InSeconds(std::chrono::milliseconds time)
{
    const long long seconds = std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(time).count());
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

// The print system's last answer in its own words, without a closing full stop.
QString LastAnswer()
{
    QString text = QString::fromUtf8(cupsLastErrorString()).trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    if (text.isEmpty()) text = QString::fromUtf8(ippErrorString(cupsLastError()));
    return text;
}

QString Failure(const QString& printer, const QString& reason)
{
    return QStringLiteral("Could not print the sheet on the printer \"%1\": %2.").arg(printer, reason);
}

// Before the print system has made the job, no answer means no printout: nothing of the sheet
// has gone out, and a request it takes up later makes at most a job without a document.
QString NotAnswering(std::chrono::milliseconds within)
{
    return QStringLiteral("Could not print the sheet: the print system is not answering (no answer in %1). The sheet was "
                          "not sent, so it will not print; print it again once the print system answers.")
        .arg(InSeconds(within));
}

// Once the job is made, the print system may yet take the sheet sent to it when it comes back:
// sending it again could print it twice.
QString MayStillPrint(const QString& printer, int job, std::chrono::milliseconds within)
{
    return QStringLiteral("The print system stopped answering while it was taking the sheet for the printer \"%1\" (no "
                          "answer in %2). The sheet may still print, as job %1-%3, once the print system answers "
                          "again, so it was not sent again.")
        .arg(printer, InSeconds(within))
        .arg(job);
}

// The paper the destination prints on by default, with its printable area. A destination that
// does not say gets A4 with the margins of a saved PDF.
QPageLayout DefaultPaper(http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
{
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http, dest, info, 0, &size) == 0 || size.width <= 0 || size.length <= 0)
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    // The print system measures in hundredths of a millimetre; the page is matched to a named
    // size where one is close (A4 is 20990 x 29704 here), so its points are the usual ones.
    const auto points = [](int hundredths) { return hundredths * 72.0 / 2540.0; };
    const QPageSize paper(QSizeF(points(size.width), points(size.length)), QPageSize::Point, QString(),
                          QPageSize::FuzzyMatch);
    const QMarginsF margins(points(size.left), points(size.top), points(size.right), points(size.bottom));
    return QPageLayout(paper, QPageLayout::Portrait, margins, QPageLayout::Point);
}

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct DestFreer {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoFreer {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct IppFreer {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// What the print system says of a job or a printer: its state, and why, in its words.
struct StateAnswer {
    bool Given = false;
    int State = 0;
    QString Message;      // "" when it gives none
    QStringList Reasons;  // without "none"
};

StateAnswer AskState(http_t* http, ipp_op_t operation, const char* uriName, const QByteArray& uri, const char* stateName,
                     const char* messageName, const char* reasonsName)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    const char* const names[] = {stateName, messageName, reasonsName};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, names);
    const std::unique_ptr<ipp_t, IppFreer> response(cupsDoRequest(http, request, "/"));
    StateAnswer answer;
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return answer;
    ipp_attribute_t* state = ippFindAttribute(response.get(), stateName, IPP_TAG_ENUM);
    if (state == nullptr) return answer;
    answer.Given = true;
    answer.State = ippGetInteger(state, 0);
    if (ipp_attribute_t* message = ippFindAttribute(response.get(), messageName, IPP_TAG_TEXT))
        answer.Message = QString::fromUtf8(ippGetString(message, 0, nullptr)).trimmed();
    if (ipp_attribute_t* reasons = ippFindAttribute(response.get(), reasonsName, IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(reasons); ++i)
            if (const QString reason = QString::fromUtf8(ippGetString(reasons, i, nullptr)); reason != u"none")
                answer.Reasons << reason;
    return answer;
}

// " (the print system's own words)", or "" when it gives none.
QString InItsWords(QString words)
{
    while (words.endsWith(u'.')) words.chop(1);
    return words.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(words);
}

// Watches a job the print system took until it is done, it or its printer stops with an error,
// or the watch is over. Returns "" or what the user is told.
QString Watch(http_t* http, const cups_dest_t* dest, const QString& printer, int job, const PrintRequest& request)
{
    Deadline watch(request.WatchFor, request.StopWatching);
    watch.Govern(http);
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(job);
    const char* printerUri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    const QString jobName = QStringLiteral("%1-%2").arg(printer).arg(job);
    // A while between two questions: the printer needs a moment to start, and the print system
    // is not to be kept busy.
    constexpr auto kBetweenQuestions = std::chrono::milliseconds(100);
    while (!watch.Over()) {
        const StateAnswer now = AskState(http, IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobUri, "job-state",
                                         "job-printer-state-message", "job-printer-state-reasons");
        // Unasked, the print system has the sheet all the same: nothing to tell.
        if (watch.GaveUp() || !now.Given) return {};
        switch (now.State) {
        case IPP_JSTATE_COMPLETED:
            return {};
        case IPP_JSTATE_STOPPED:
            return QStringLiteral("The printer \"%1\" stopped printing the sheet with an error%2: the sheet (job %3) waits in "
                                  "its queue until the printer is put right and the job is started again.")
                .arg(printer, InItsWords(now.Message), jobName);
        case IPP_JSTATE_ABORTED:
            return Failure(printer, QStringLiteral("the print system gave the job up with an error%1").arg(InItsWords(now.Message)));
        case IPP_JSTATE_CANCELED:
            return QStringLiteral("The sheet's print job (%1) was cancelled before it printed.").arg(jobName);
        default:
            break;
        }
        // A job kept waiting by its printer, which stopped with an error rather than being paused.
        if (printerUri != nullptr) {
            const StateAnswer queue = AskState(http, IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerUri,
                                               "printer-state", "printer-state-message", "printer-state-reasons");
            if (watch.GaveUp()) return {};
            QStringList faults = queue.Reasons;
            faults.removeAll(QStringLiteral("paused"));
            if (queue.Given && queue.State == IPP_PSTATE_STOPPED && !faults.isEmpty())
                return QStringLiteral("The printer \"%1\" stopped with an error%2: the sheet (job %3) waits in its queue "
                                      "and prints once the printer is put right and resumed.")
                    .arg(printer, InItsWords(queue.Message.isEmpty() ? faults.join(u", ") : queue.Message), jobName);
        }
        std::this_thread::sleep_for(kBetweenQuestions);
    }
    return {};
}

// Prints the pages on the default printer; returns what the entry's message gets.
QString PrintPages(const PrintRequest& request)
{
    auto stage = [&request](PrintStage reached) {
        if (request.OnStage) request.OnStage(reached);
    };
    Deadline deadline(request.AnswerWithin);
    // Connect first: without a print system, asking for the default printer only says there is none.
    const std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, deadline.RemainingMs(), nullptr));
    if (!http) {
        if (deadline.Over()) return NotAnswering(request.AnswerWithin);
        return QStringLiteral("Could not print the sheet: the print system is not running or cannot be "
                              "reached.");
    }
    deadline.Govern(http.get());

    // Every answer below may not come: each step asks the deadline first, since a call that gave
    // up waiting reports an error of its own (no default printer, say) or an earlier success.
    const std::unique_ptr<cups_dest_t, DestFreer> dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
    if (deadline.GaveUp()) return NotAnswering(request.AnswerWithin);
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            return QStringLiteral("Could not print the sheet: the print system stopped answering (%1).")
                .arg(LastAnswer());
        // A default named by the user's settings may not exist: say which one.
        const char* name = cupsGetDefault2(http.get());
        if (deadline.GaveUp()) return NotAnswering(request.AnswerWithin);
        if (name)
            return QStringLiteral("Could not print the sheet: the default printer \"%1\" is not set up "
                                  "in the print system.")
                .arg(QString::fromUtf8(name));
        return QStringLiteral("No default printer is set up, so the sheet was not printed.");
    }
    QString printer = QString::fromUtf8(dest->name);
    if (dest->instance) printer += u'/' + QString::fromUtf8(dest->instance);

    const std::unique_ptr<cups_dinfo_t, InfoFreer> info(cupsCopyDestInfo(http.get(), dest.get()));
    if (deadline.GaveUp()) return NotAnswering(request.AnswerWithin);
    if (!info)
        return Failure(printer, QStringLiteral("the print system did not describe the printer (%1)")
                                    .arg(LastAnswer()));

    const QPageLayout paper = DefaultPaper(http.get(), dest.get(), info.get());
    if (deadline.GaveUp()) return NotAnswering(request.AnswerWithin);
    QByteArray pdf;
    if (QString reason; !(*request.MakePages)(paper, pdf, reason))
        return Failure(printer, QStringLiteral("the pages could not be made (%1)").arg(reason));

    // A queue that does not accept jobs says so here; nothing is left behind.
    int job = 0;
    const ipp_status_t made = cupsCreateDestJob(http.get(), dest.get(), info.get(), &job, kJobName, 0, nullptr);
    if (deadline.GaveUp()) return NotAnswering(request.AnswerWithin);
    if (made != IPP_STATUS_OK) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            return Failure(printer, QStringLiteral("the printer is not accepting jobs"));
        return Failure(printer, QStringLiteral("the print job could not be created (%1)").arg(LastAnswer()));
    }
    stage(PrintStage::JobMade);
    bool sent = cupsStartDestDocument(http.get(), dest.get(), info.get(), job, kJobName, CUPS_FORMAT_PDF,
                                      0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    if (sent) {
        sent = cupsWriteRequestData(http.get(), pdf.constData(), static_cast<size_t>(pdf.size())) ==
               HTTP_STATUS_CONTINUE;
        if (sent && !deadline.GaveUp()) stage(PrintStage::DocumentSent);
        // Finished even after a failed write: that reads the print system's answer to the document.
        sent = cupsFinishDestDocument(http.get(), dest.get(), info.get()) == IPP_STATUS_OK && sent;
    }
    if (deadline.GaveUp()) return MayStillPrint(printer, job, request.AnswerWithin);
    if (!sent) {
        const QString answer = LastAnswer();
        // A job without its document would wait for it for ever.
        cupsCancelDestJob(http.get(), dest.get(), job);
        return Failure(printer, QStringLiteral("the print system did not take the whole sheet (%1)").arg(answer));
    }

    // A paused (stopped) queue takes the job and keeps it until the printer is resumed.
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    if (state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED)
        return QStringLiteral("The sheet waits in the queue of the printer \"%1\", which is paused: it is "
                              "printed once the printer is resumed.")
            .arg(printer);
    return Watch(http.get(), dest.get(), printer, job, request);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ZenovarisPrintPagesV2(const PrintRequest* request, QString* message)
{
    *message = PrintPages(*request);
}
static_assert(std::is_same_v<decltype(&ZenovarisPrintPagesV2), PrintPagesEntry>);
