#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "Drawing.h"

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

// Returns the module's entry point of this name, or nullptr and the reason.
void* EntryPoint(const char* name, std::string& error)
{
    // The module lies at the same place relative to the program in the build folder and in an
    // installed tree, so one relative path finds it in both.
    const std::string module = ProgramFolder() + ZENOVARIS_DRAWING_MODULE;
    // Never unloaded: Qt keeps state (its application object, fonts) until the process ends.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "the drawing part of the program could not be loaded (" + std::string(reason ? reason : module) + ")";
        return nullptr;
    }
    void* entry = ::dlsym(handle, name);
    if (entry == nullptr) error = "the drawing part of the program is damaged: " + module + " has no " + name;
    return entry;
}

}  // namespace

std::unique_ptr<PdfSink> OpenPdfSink(const std::string& path, std::string& error)
{
    auto* open = reinterpret_cast<decltype(&ZenovarisBatchOpenPdf)>(EntryPoint("ZenovarisBatchOpenPdf", error));
    if (open == nullptr) return nullptr;
    return std::unique_ptr<PdfSink>(open(path.c_str(), &error));
}

std::string DrawSurvivalChart(const SurvivalChart& chart, const std::string& path)
{
    std::string error;
    auto* draw = reinterpret_cast<decltype(&ZenovarisBatchDrawChart)>(EntryPoint("ZenovarisBatchDrawChart", error));
    if (draw == nullptr) return error;
    return draw(&chart, path.c_str(), &error) ? std::string() : error;
}
