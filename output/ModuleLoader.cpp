#include "ModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace zenovaris {

namespace {

// Kept whole in the program, where its package's test reads it (tests/packaging/TestPackage.sh),
// rather than folded into the code that uses it, nor left out by the linker with what nothing
// refers to.
[[gnu::used, gnu::retain]] constexpr char kModuleFolderFromProgram[] = MODULE_FOLDER_FROM_PROGRAM;

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool HoldsFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string ModuleFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string program = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
    // The program's path has every link resolved, so its ".." can be taken away by the letter.
    std::string folder =
        (std::filesystem::path(program.substr(0, program.rfind('/') + 1)) / kModuleFolderFromProgram).lexically_normal();
    while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    return folder;
}

LoadedModule LoadModule(const std::vector<std::string>& folders, const std::string& fileName, const char* entryName)
{
    // Never destroyed: a print that a program's end waits for may still load its module then.
    static std::mutex& mutex = *new std::mutex;
    static auto& entries = *new std::map<std::pair<std::string, std::string>, void*>;

    LoadedModule module;
    for (const std::string& folder : folders) {
        if (const std::string candidate = Joined(folder, fileName); HoldsFile(candidate)) {
            module.Path = candidate;
            module.Found = true;
            break;
        }
    }
    if (!module.Found && !folders.empty()) module.Path = Joined(folders.front(), fileName);

    const std::lock_guard lock(mutex);
    const auto key = std::make_pair(module.Path, std::string(entryName));
    if (const auto known = entries.find(key); known != entries.end()) {
        module.Loaded = true;
        module.Entry = known->second;
        return module;
    }
    // Every symbol is bound now, so a library the module needs that lacks one is told here rather
    // than ending the program in the middle of a page or a print.
    void* handle = ::dlopen(module.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* words = ::dlerror();
        module.LoaderWords = words != nullptr ? words : "";
        return module;
    }
    module.Loaded = true;
    module.Entry = ::dlsym(handle, entryName);
    if (module.Entry == nullptr) {
        ::dlclose(handle);
        return module;
    }
    entries.emplace(key, module.Entry);
    return module;
}

}  // namespace zenovaris
