#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "PdfSink.h"

namespace {

// Returns the folder the running program lies in, with a trailing slash.
std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::unique_ptr<PdfSink> OpenPdfSink(const std::string& path, std::string& error)
{
    // The module lies at the same place relative to the program in the build folder and in an
    // installed tree, so one relative path finds it in both.
    const std::string module = ProgramFolder() + ZENOVARIS_PDF_MODULE;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "the PDF part of the program could not be loaded (" + std::string(reason ? reason : module) + ")";
        return nullptr;
    }
    // Never unloaded: Qt keeps state (its application object, fonts) that must outlive the sink.
    auto* open = reinterpret_cast<decltype(&ZenovarisBatchOpenPdf)>(::dlsym(handle, "ZenovarisBatchOpenPdf"));
    if (open == nullptr) {
        error = "the PDF part of the program is damaged: " + module + " has no entry point";
        return nullptr;
    }
    return std::unique_ptr<PdfSink>(open(path.c_str(), &error));
}
