// A filter module loaded at run time, and the filter objects it makes: what every program that
// drives the module shares. kit/posix and kit/windows implement it over each platform's loader
// and calling convention.
#ifndef TARNVIK_KIT_FILTER_MODULE_H
#define TARNVIK_KIT_FILTER_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnvik::kit {

class FilterObject {
public:
    virtual ~FilterObject() {}  // deletes the module's object through its destructor slot
    virtual uint32_t Id() = 0;
    virtual void Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) = 0;
    virtual const char* IdList() = 0;  // null when the module could not make it
    virtual const char* NextIdInList(const char* position) = 0;
};

class FilterModule {
public:
    // Loads the module and resolves CreateInstance; on failure says why in `error`.
    static std::unique_ptr<FilterModule> Load(const std::string& path, std::string& error);
    virtual ~FilterModule() {}
    // A new filter object, or null when CreateInstance gives none (or memory is short).
    virtual std::unique_ptr<FilterObject> Create() = 0;
};

// The module file name on this platform: "Tarnvik.so" or "Tarnvik.dll".
extern const char kModuleFileName[];

// What `path` names (after links), found without opening it: opening a FIFO waits for a writer,
// and a device or a folder is no module either.
enum class FileKind { kMissing, kRegular, kOther };
FileKind KindOfFile(const std::string& path);

// The folder, with a trailing separator, of the program or plug-in file whose code holds
// `anchor` (the address of any of its functions), resolved from the system, never from argv[0];
// empty when it cannot be found, so that no caller falls back on the current folder.
std::string BinaryFolder(const void* anchor);

// Loads the module at `path`, only a regular file; null, with "cannot load the filter module
// PATH: reason" in `error`, when it does not load.
std::unique_ptr<FilterModule> LoadModuleAt(const std::string& path, std::string& error);

// Loads the module a program or plug-in drives: the file TARNVIK_MODULE names when it is set,
// else kModuleFileName in the first of the folders `places` that holds it, relative to the folder
// of the binary whose code holds `anchor` (the address of any of its functions; "" for that
// folder itself; a place given twice is looked at once). Null, with `error` set, when it does not load: LoadModuleAt's line, or "no
// filter module at A or B" when no place holds one. `path`, when given, gets the file loaded (or
// the first looked at).
std::unique_ptr<FilterModule> LoadModuleBeside(const void* anchor, std::string& error,
                                               const std::vector<std::string>& places = {""},
                                               std::string* path = nullptr);

} // namespace tarnvik::kit

#endif
