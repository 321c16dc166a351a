// The print module: the print system's side of printing, loaded on the first print (see
// SheetPrintModule.h). It hands the pages SheetPrinter.cpp lays out to the print system.
#include "SheetPrintModule.h"

#include <QPageLayout>
#include <QSizeF>

#include <cups/cups.h>

#include <memory>
#include <type_traits>

namespace {

// How long to wait for the print system to take a connection.
constexpr int kConnectTimeoutMs = 10000;
const char* const kJobName = "Character sheet";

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

// Prints the pages on the default printer; returns what the entry's message gets.
QString PrintPages(const SheetPagesMaker& makePages)
{
    // Connect first: without a print system, asking for the default printer only says there is none.
    const std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
    if (!http)
        return QStringLiteral("Could not print the sheet: the print system is not running or cannot be "
                              "reached.");

    const std::unique_ptr<cups_dest_t, DestFreer> dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            return QStringLiteral("Could not print the sheet: the print system stopped answering (%1).")
                .arg(LastAnswer());
        // A default named by the user's settings may not exist: say which one.
        if (const char* name = cupsGetDefault2(http.get()))
            return QStringLiteral("Could not print the sheet: the default printer \"%1\" is not set up "
                                  "in the print system.")
                .arg(QString::fromUtf8(name));
        return QStringLiteral("No default printer is set up, so the sheet was not printed.");
    }
    QString printer = QString::fromUtf8(dest->name);
    if (dest->instance) printer += u'/' + QString::fromUtf8(dest->instance);

    const std::unique_ptr<cups_dinfo_t, InfoFreer> info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info)
        return Failure(printer, QStringLiteral("the print system did not describe the printer (%1)")
                                    .arg(LastAnswer()));

    QByteArray pdf;
    if (QString reason; !makePages(DefaultPaper(http.get(), dest.get(), info.get()), pdf, reason))
        return Failure(printer, QStringLiteral("the pages could not be made (%1)").arg(reason));

    // A queue that does not accept jobs says so here; nothing is left behind.
    int job = 0;
    if (cupsCreateDestJob(http.get(), dest.get(), info.get(), &job, kJobName, 0, nullptr) != IPP_STATUS_OK) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            return Failure(printer, QStringLiteral("the printer is not accepting jobs"));
        return Failure(printer, QStringLiteral("the print job could not be created (%1)").arg(LastAnswer()));
    }
    bool sent = cupsStartDestDocument(http.get(), dest.get(), info.get(), job, kJobName, CUPS_FORMAT_PDF,
                                      0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    if (sent) {
        sent = cupsWriteRequestData(http.get(), pdf.constData(), static_cast<size_t>(pdf.size())) ==
               HTTP_STATUS_CONTINUE;
        // Finished even after a failed write: that reads the print system's answer to the document.
        sent = cupsFinishDestDocument(http.get(), dest.get(), info.get()) == IPP_STATUS_OK && sent;
    }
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
    return {};
}

}  // namespace

extern "C" Q_DECL_EXPORT void ZenovarisPrintPagesV1(const SheetPagesMaker* makePages, QString* message)
{
    *message = PrintPages(*makePages);
}
static_assert(std::is_same_v<decltype(&ZenovarisPrintPagesV1), PrintPagesEntry>);
