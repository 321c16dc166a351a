#include <dlfcn.h>

#include <mutex>

#include "PaperCards.h"

const CardModule* LoadCards(std::string& error)
{
    static std::mutex mutex;
    static const CardModule* loaded = nullptr;
    // The module LoadPaper loads and checks, found again where it is: it is never unloaded.
    if (LoadPaper(error) == nullptr) return nullptr;
    const std::lock_guard lock(mutex);
    if (loaded != nullptr) return loaded;
    const std::string path = PaperModulePath();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    const auto entry = module == nullptr ? nullptr : reinterpret_cast<CardEntry>(::dlsym(module, kCardEntryName));
    if (entry == nullptr) {
        error = path + " is a drawing module without this version's cards";
        return nullptr;
    }
    loaded = entry();
    return loaded;
}
