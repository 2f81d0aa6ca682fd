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
