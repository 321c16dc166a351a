#include "ModuleLoader.h"
#include "Paper.h"
#include "PaperCards.h"

namespace zenovaris {

namespace {

// The drawing module, from the program's module folder, asked for `entryName`.
LoadedModule LoadPaperEntry(const char* entryName)
{
    return LoadModule({ModuleFolder()}, PAPER_MODULE_FILE_NAME, entryName);
}

}  // namespace

const PaperModule* LoadPaper(std::string& error)
{
    const LoadedModule module = LoadPaperEntry(kPaperEntryName);
    if (module.Entry != nullptr) return reinterpret_cast<PaperEntry>(module.Entry)();
    if (!module.Loaded) error = module.LoaderWords.empty() ? module.Path : module.LoaderWords;
    else error = module.Path + " is not this version's drawing module";
    return nullptr;
}

const CardModule* LoadCards(std::string& error)
{
    // The module as LoadPaper loads and checks it, so that its failures read the same.
    if (LoadPaper(error) == nullptr) return nullptr;
    const LoadedModule module = LoadPaperEntry(kCardEntryName);
    if (module.Entry != nullptr) return reinterpret_cast<CardEntry>(module.Entry)();
    error = module.Path + " is a drawing module without this version's cards";
    return nullptr;
}

}  // namespace zenovaris
