#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "Paper.h"

namespace {

// The folder the running program lies in, with a trailing slash.
std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::string PaperModulePath()
{
    return ProgramFolder() + PAPER_MODULE_FROM_PROGRAM;
}

const PaperModule* LoadPaper(std::string& error)
{
    static std::mutex mutex;
    static const PaperModule* loaded = nullptr;
    const std::lock_guard lock(mutex);
    if (loaded != nullptr) return loaded;
    const std::string path = PaperModulePath();
    // Every symbol bound now, so a library that lacks one is told here and not in the middle of
    // a page. Never unloaded: fontconfig and pango keep caches and threads of their own.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : path;
        return nullptr;
    }
    const auto entry = reinterpret_cast<PaperEntry>(::dlsym(module, kPaperEntryName));
    if (entry == nullptr) {
        ::dlclose(module);
        error = path + " is not this version's drawing module";
        return nullptr;
    }
    loaded = entry();
    return loaded;
}
