// libvips' errors and warnings, gathered into the one line a failed file gets.
#include "vips_support.h"

#include <ctype.h>
#include <string.h>

#include <exception>
#include <mutex>

namespace pipeline {
namespace {

// libvips' last warning, for when a failure leaves its error buffer empty (libpng reports a
// bad chunk only as a warning).
std::mutex warningLock;
std::string lastWarning;

// `part` without a leading libvips class name ("VipsForeignLoad: "), which means nothing to users.
const char* WithoutClassName(const char* part)
{
    if (strncmp(part, "Vips", 4) != 0)
        return part;
    const char* end = part + 4;
    while (isalnum(static_cast<unsigned char>(*end)))
        ++end;
    return end[0] == ':' && end[1] == ' ' ? end + 2 : part;
}

} // namespace

std::string TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    std::string line;
    for (const char* part = strtok(text, "\n"); part != nullptr; part = strtok(nullptr, "\n")) {
        part = WithoutClassName(part);
        if (line.find(part) != std::string::npos)
            continue;  // loaders repeat themselves as the failure travels up the pipeline
        if (!line.empty())
            line += "; ";
        line += part;
    }
    g_free(text);
    if (line.empty()) {
        std::lock_guard<std::mutex> hold(warningLock);
        line = lastWarning.empty() ? "failed for a reason libvips did not give" : lastWarning;
    }
    return line;
}

// A GLib log handler: nothing may be thrown through GLib, so a warning that cannot be kept for
// want of memory is dropped.
void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    std::lock_guard<std::mutex> hold(warningLock);
    try {
        lastWarning = message;
    } catch (const std::exception&) {
        lastWarning.clear();
    }
}

void ForgetWarnings()
{
    std::lock_guard<std::mutex> hold(warningLock);
    lastWarning.clear();
}

} // namespace pipeline
