#pragma once

#include <QMap>

#include <cups/cups.h>

namespace zenovaris {

// The print system's jobs (CUPS_SERVER's), all queues: job id -> state. Empty when it does not
// answer.
inline QMap<int, ipp_jstate_t> PrintJobs()
{
    QMap<int, ipp_jstate_t> jobs;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) return jobs;
    cups_job_t* list = nullptr;
    const int count = cupsGetJobs2(http, &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) jobs.insert(list[i].id, list[i].state);
    cupsFreeJobs(count, list);
    httpClose(http);
    return jobs;
}

}  // namespace zenovaris
