#pragma once

// How the program finds and loads its two modules, the drawing module (Paper.h: pango and cairo)
// and the print module (SheetPrintModule.h: the print system's library), so that no start pays for
// the libraries they link. Both lie in one folder, at the same place relative to the running
// program in the build folder and when installed. Each is loaded on its first use and never
// unloaded (the libraries they link keep caches and threads of their own), and asked for an entry
// whose name carries its interface's version, so that a module of another version is refused
// rather than called wrongly. Plain C++.

#include <string>
#include <vector>

namespace zenovaris {

// The folder the modules lie in, found from the running program's own path.
std::string ModuleFolder();

// What came of loading a module. Each module words its failure in its own sentence.
struct LoadedModule {
    void* Entry = nullptr;    // the entry asked for; nullptr when it could not be had
    std::string Path;         // the file loaded, or tried
    bool Found = false;       // one of the folders holds the file
    bool Loaded = false;      // the system loader took the file; without the entry, it is of another version
    std::string LoaderWords;  // the system loader's own words, when it did not take the file
};

// Loads `fileName` from the first of `folders` that holds it and looks up `entryName` in it. With
// none holding it, the first folder's is tried all the same, so that the loader's words say what
// is missing. Once the entry is had, later calls for it return at once. Thread-safe.
LoadedModule LoadModule(const std::vector<std::string>& folders, const std::string& fileName, const char* entryName);

}  // namespace zenovaris
