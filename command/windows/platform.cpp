// The command's operating-system needs on Windows, through the wide (UTF-16) calls so that any
// file name works.
#include <stdio.h>
#include <stdlib.h>
#include <wctype.h>
#include <windows.h>

#include <string>

#include "platform.h"
#include "rules/temporary.h"
#include "utf16.h"
#include "windows/temporary_handles.h"

namespace tarnvik::platform {
namespace {

DWORD originalConsoleMode = 0;

void RestoreConsoleMode() { SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), originalConsoleMode); }

} // namespace

void WriteText(FILE* stream, const std::string& text)
{
    // A console shows UTF-16 whatever its code page; files and pipes get the UTF-8 bytes.
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0, written = 0;
    if ((stream == stderr || stream == stdout) && GetConsoleMode(handle, &mode)) {
        fflush(stream);
        const std::wstring wide = kit::Widen(text);
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    fputs(text.c_str(), stream);
}

LineRedraw StderrLineRedraw()
{
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))  // a file, a pipe or NUL, which _isatty also calls a terminal
        return LineRedraw::kNone;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return LineRedraw::kEscapes;
    // Consoles before Windows 10 refuse the mode; the console keeps it after we exit unless it
    // is put back.
    if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return LineRedraw::kCarriageReturn;
    originalConsoleMode = mode;
    atexit(RestoreConsoleMode);
    return LineRedraw::kEscapes;
}

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    return MoveFileExW(kit::Widen(from).c_str(), kit::Widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string LastErrorText()
{
    // The system's own words where it has them ("There is not enough space on the disk."), and the
    // number, which searches find.
    const DWORD code = GetLastError();
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  DWORD(sizeof text / sizeof text[0]), nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.'))
        --length;
    const std::string number = "Windows error " + std::to_string(code);
    return length == 0 ? number : kit::Narrow(std::wstring(text, length)) + " (" + number + ")";
}

unsigned ProcessorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

std::string TemporaryPrefixBeside(const std::string& path, unsigned long process)
{
    // Cut short, if need be, so that it fits wherever the target's own name does.
    const size_t slash = path.find_last_of("\\/");
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string tail = ".tmp-" + std::to_string(process) + "-";
    return path.substr(0, base) + rules::FitName(path.substr(base), tail.size() + rules::kTemporaryTailBytes) + tail;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool MakeFolder(const std::string& path)
{
    for (size_t slash = path.find_first_of("\\/", 1); slash != std::string::npos;
         slash = path.find_first_of("\\/", slash + 1))
        CreateDirectoryW(kit::Widen(path.substr(0, slash)).c_str(), nullptr);  // parents; failures show below
    return CreateDirectoryW(kit::Widen(path).c_str(), nullptr) || IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(kit::Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path)
{
    // A temporary whose writing never began is still held, and goes as its handle closes.
    const std::wstring wide = kit::Widen(path);
    const HANDLE held = TakeTemporary(wide);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return DeleteFileW(wide.c_str()) != 0 || (held != INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND);
}

bool Exists(const std::string& path) { return GetFileAttributesW(kit::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

const char kFolderSeparators[] = "\\/";

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of(kFolderSeparators);
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash + (slash == 0 || path[slash - 1] == ':' ? 1 : 0));  // keep "\\" and "C:\\"
}

// Windows links are rare in image folders; the file at the path is replaced as it is.
std::string LinkTarget(const std::string& path) { return path; }

// Created exclusively, so that two processes (two machines sharing a folder, whose process ids
// may well be the same) never write one temporary; Windows has no mode bits to copy. Held open
// and marked for deletion until it is finished (temporary_handles.h); on a file system that
// takes no mark it is closed and opened again by name, and only the interrupt handlers remove it.
Created CreateLike(const std::string& temporary, const std::string&)
{
    const std::wstring path = kit::Widen(temporary);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? Created::kNameTaken
                                                                                              : Created::kFailed;
    if (MarkForDeletion(file, true))
        HoldTemporary(path, file);
    else if (!CloseHandle(file))
        return Created::kFailed;
    return Created::kDone;
}

namespace {

// "a device": what an open handle is when it is no file on a disk.
std::string KindOf(HANDLE handle)
{
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return "";
    case FILE_TYPE_CHAR: return "a character device";
    case FILE_TYPE_PIPE: return "a pipe";
    default: return "an unknown kind of file";
    }
}

} // namespace

std::string NotReplaceable(const std::string& path)
{
    if (IsFolder(path))
        return "a folder";
    // Asking for no access opens devices (NUL, CON) and pipes without touching them.
    HANDLE handle = CreateFileW(kit::Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "";
    const std::string kind = KindOf(handle);
    CloseHandle(handle);
    return kind;
}

bool IsReadableFile(const std::string& path, std::string& reason)
{
    if (IsFolder(path)) {
        reason = "is a folder, not a regular file";
        return false;
    }
    HANDLE handle = CreateFileW(kit::Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = LastErrorText();
        return false;
    }
    const std::string kind = KindOf(handle);
    CloseHandle(handle);
    if (!kind.empty())
        reason = "is " + kind + ", not a regular file";
    return kind.empty();
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(kit::Widen(path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::string name = kit::Narrow(found.cFileName);
        if (name != "." && name != "..")
            entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

std::string FolderIdentity(const std::string& path)
{
    HANDLE handle = CreateFileW(kit::Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return "";
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known)
        return "";
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string((uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

std::string ResolvedPath(const std::string& path)
{
    const std::wstring wide = kit::Widen(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size > 0 ? GetFullPathNameW(wide.c_str(), size, &full[0], nullptr) : 0;
    return kit::Narrow(length > 0 && length < size ? full.substr(0, length) : wide);
}

std::string CanonicalPath(const std::string& path)
{
    std::wstring full = kit::Widen(ResolvedPath(path));
    // Names differ from a file's only in case, and / and \ are one separator.
    for (wchar_t& c : full)
        c = c == L'/' ? L'\\' : wchar_t(towlower(c));
    return kit::Narrow(full);
}

uint64_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(kit::Widen(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace tarnvik::platform
