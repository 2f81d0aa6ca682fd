// Filter modules on Windows: LoadLibrary, and the object's slot table called through
// filter_slots.h, since this compiler's C++ ABI is not the module's.
#include <windows.h>

#include <new>

#include "filter_module.h"
#include "utf16.h"

extern "C" {
#include <tarnvik/filter_slots.h>
}

namespace tarnvik::kit {
namespace {

// Loads a filter library from a path, creates objects through its CreateInstance export and
// forwards calls on them to their slots. Load returns a WindowsFilterModule, whose Create wraps
// each raw object in a SlotFilterObject that owns it from then on. The objects run the library's
// code, so they must be destroyed before the module, whose destructor releases the library. Two
// path helpers follow: one classifies a file, the other finds the folder of the binary containing
// a given address.
class SlotFilterObject : public FilterObject {
public:
    explicit SlotFilterObject(TarnvikObject object) : object_(object) {}
    ~SlotFilterObject() override { CallDelete(object_); }
    uint32_t Id() override { return CallGetId(object_); }
    void Process(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) override
    {
        CallProcess(object_, width, height, source, destination, 0);
    }
    const char* IdList() override { return CallGetIdList(object_); }
    const char* NextIdInList(const char* position) override { return CallNextIdInList(object_, position); }

private:
    TarnvikObject object_;
};

class WindowsFilterModule : public FilterModule {
public:
    WindowsFilterModule(HMODULE module, CreateInstanceProc create) : module_(module), create_(create) {}
    ~WindowsFilterModule() override { FreeLibrary(module_); }
    std::unique_ptr<FilterObject> Create() override
    {
        TarnvikObject object = create_();
        if (object == nullptr)
            return nullptr;
        // If this allocation fails, no wrapper exists to delete the raw object, so it is deleted
        // by hand below.
        std::unique_ptr<FilterObject> wrapped(new (std::nothrow) SlotFilterObject(object));
        if (!wrapped)
            CallDelete(object);
        return wrapped;
    }

private:
    HMODULE module_;
    CreateInstanceProc create_;
};

} // namespace

const char kModuleFileName[] = "Tarnvik.dll";

std::unique_ptr<FilterModule> FilterModule::Load(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "the folder of this program could not be found";
        return nullptr;
    }
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    if (module == nullptr) {
        error = "cannot load it (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    FARPROC create = GetProcAddress(module, "CreateInstance");
    if (create == nullptr) {
        // No WindowsFilterModule owns the handle yet, so each failure from here on must release
        // it.
        FreeLibrary(module);
        error = "it has no CreateInstance";
        return nullptr;
    }
    std::unique_ptr<FilterModule> loaded(new (std::nothrow) WindowsFilterModule(
        module, reinterpret_cast<CreateInstanceProc>(reinterpret_cast<void*>(create))));
    if (!loaded) {
        FreeLibrary(module);
        error = "not enough memory";
    }
    return loaded;
}

FileKind KindOfFile(const std::string& path)
{
    // Any failure to read the attributes, not just an absent file, counts as missing.
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::kMissing;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 ? FileKind::kRegular
                                                                                 : FileKind::kOther;
}

std::string BinaryFolder(const void* anchor)
{
    HMODULE self = nullptr;
    // Long enough for the long paths the manifest allows.
    std::wstring path(32768, L'\0');
    // FROM_ADDRESS makes the call read anchor as an address, not a name; UNCHANGED_REFCOUNT means
    // self needs no FreeLibrary.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(anchor), &self))
        return "";
    const DWORD length = GetModuleFileNameW(self, &path[0], DWORD(path.size()));
    // A length equal to the buffer size means the path was truncated.
    if (length == 0 || length == path.size())
        return "";
    path.resize(length);
    const std::string file = Narrow(path);
    // Keeps the trailing separator: "C:\kit\a.dll" has its last one at 6, so 7 characters remain,
    // "C:\kit\". With no separator, npos + 1 wraps to 0 and the result is empty.
    return file.substr(0, file.find_last_of("\\/") + 1);
}

} // namespace tarnvik::kit
