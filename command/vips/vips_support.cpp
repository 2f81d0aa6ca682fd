// libvips' errors and warnings, gathered into the one line a failed file gets.
#include "vips_support.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

namespace pipeline {
namespace {

// libvips' last warning, for when a failure leaves its error buffer empty (libpng reports a
// bad chunk only as a warning).
std::mutex warningLock;
std::string lastWarning;

thread_local uint64_t droppedWidth = 0, droppedHeight = 0;

} // namespace

std::string TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    std::string line;
    for (const char* part = strtok(text, "\n"); part != nullptr; part = strtok(nullptr, "\n")) {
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

void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    std::lock_guard<std::mutex> hold(warningLock);
    lastWarning = message;
}

void ForgetWarnings()
{
    droppedWidth = droppedHeight = 0;
    std::lock_guard<std::mutex> hold(warningLock);
    lastWarning.clear();
}

void KeepDroppedSide(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    unsigned long long value = 0;
    char property[16] = "";
    if (sscanf(message, "value \"%llu\" of type 'gint' is invalid or out of range for property '%15[^']'", &value,
               property) == 2) {
        if (strcmp(property, "width") == 0) {
            droppedWidth = value;
            return;
        }
        if (strcmp(property, "height") == 0) {
            droppedHeight = value;
            return;
        }
    }
    g_log_default_handler(domain, level, message, data);
}

void DroppedSides(uint64_t& width, uint64_t& height)
{
    width = droppedWidth;
    height = droppedHeight;
    droppedWidth = droppedHeight = 0;
}

} // namespace pipeline
