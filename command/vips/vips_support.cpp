// libvips' errors and warnings, gathered into the one line a failed file gets.
#include "vips_support.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <exception>
#include <mutex>

namespace tarnvik::pipeline {
namespace {

// libvips' last warning, for when a failure leaves its error buffer empty (libpng reports a
// bad chunk only as a warning).
std::mutex warningLock;
std::string lastWarning;

// The header's own value of each side libvips dropped, on the thread reading the header.
struct DroppedSide {
    bool dropped = false;
    uint64_t value = 0;
};
thread_local DroppedSide droppedWidth, droppedHeight;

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

// libvips' errors in `text` as one line, each said once.
std::string OneLine(const char* text)
{
    std::string line;
    const char* part = text;
    while (*part != '\0') {
        const char* end = strchr(part, '\n');
        const std::string whole = end != nullptr ? std::string(part, end) : std::string(part);
        part = end != nullptr ? end + 1 : part + whole.size();
        const char* words = WithoutClassName(whole.c_str());
        if (*words == '\0' || line.find(words) != std::string::npos)
            continue;  // loaders repeat themselves as the failure travels up the pipeline
        if (!line.empty())
            line += "; ";
        line += words;
    }
    if (line.empty()) {
        std::lock_guard<std::mutex> hold(warningLock);
        line = lastWarning.empty() ? "failed for a reason libvips did not give" : lastWarning;
    }
    return line;
}

} // namespace

std::string TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    std::string copy = text;
    g_free(text);
    return OneLine(copy.c_str());
}

std::string ErrorsSoFar()
{
    // libvips gives its buffer itself, not a copy: it is copied at once.
    const std::string text = vips_error_buffer();
    return OneLine(text.c_str());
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

void ForgetEarlierMessages()
{
    vips_error_clear();
    droppedWidth = droppedHeight = DroppedSide();
    std::lock_guard<std::mutex> hold(warningLock);
    lastWarning.clear();
}

void KeepDroppedSide(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    long long value = 0;
    char property[16] = "";
    if (sscanf(message, "value \"%lld\" of type 'gint' is invalid or out of range for property '%15[^']'", &value,
               property) == 2) {
        DroppedSide* side = strcmp(property, "width") == 0 ? &droppedWidth
                            : strcmp(property, "height") == 0 ? &droppedHeight : nullptr;
        if (side != nullptr) {
            side->dropped = true;
            side->value = value < 0 ? 0 : uint64_t(value);  // a negative side is no side at all
            return;
        }
    }
    g_log_default_handler(domain, level, message, data);
}

bool DroppedSides(uint64_t& width, uint64_t& height)
{
    const bool dropped = droppedWidth.dropped || droppedHeight.dropped;
    if (droppedWidth.dropped)
        width = droppedWidth.value;
    if (droppedHeight.dropped)
        height = droppedHeight.value;
    droppedWidth = droppedHeight = DroppedSide();
    return dropped;
}

} // namespace tarnvik::pipeline
