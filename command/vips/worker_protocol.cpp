// Records over a stream socket, for the batch's parent and its workers, and the command line a
// worker is started with.
#include "worker_protocol.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnvik::worker {
namespace {

// The first argument of a worker's command line; users never give it.
const char kWorkerFlag[] = "--batch-worker";

// Every setting a worker takes from its parent, with its spelling on the command line: the one
// list both sides read.
struct Field {
    const char* name;
    std::string (*write)(const Settings& settings);
    // A false return may come after the setting was already overwritten, so settings are not to be
    // used once ReadCommandLine has failed.
    bool (*read)(const std::string& text, Settings& settings);
};
// The order of entries is part of the format: CommandLine writes them in this order and
// ReadCommandLine expects each at its own index. An entry added here reaches both sides.
const Field kFields[] = {
    {"module", [](const Settings& s) { return s.modulePath; },
     [](const std::string& text, Settings& s) {
         s.modulePath = text;
         return true;
     }},
    {"max-memory", [](const Settings& s) { return std::to_string(s.maxMemory); },
     [](const std::string& text, Settings& s) {
         char* end = nullptr;
         s.maxMemory = strtoull(text.c_str(), &end, 10);
         // Digits must run to the end: "12x" stops at the x and is refused. Empty text needs its
         // own test, because there the end pointer already stands on the terminator.
         return !text.empty() && *end == '\0';
     }},
    {"trust-input", [](const Settings& s) { return std::string(s.trustInput ? "yes" : "no"); },
     [](const std::string& text, Settings& s) {
         s.trustInput = text == "yes";
         return text == "yes" || text == "no";
     }},
    {"srgb", [](const Settings& s) { return std::string(s.srgb ? "yes" : "no"); },
     [](const std::string& text, Settings& s) {
         s.srgb = text == "yes";
         return text == "yes" || text == "no";
     }},
};
const size_t kFieldCount = sizeof kFields / sizeof kFields[0];

} // namespace

std::vector<std::string> CommandLine(const Settings& settings)
{
    std::vector<std::string> arguments = {"tarnvik", kWorkerFlag};
    for (const Field& field : kFields)
        arguments.push_back(std::string(field.name) + "=" + field.write(settings));
    return arguments;
}

bool ReadCommandLine(const std::vector<std::string>& arguments, Settings& settings)
{
    // Program name, flag and four fields make six arguments. The size is tested first, so that the
    // indexing here and in the loop stays in range.
    if (arguments.size() != 2 + kFieldCount || arguments[1] != kWorkerFlag)
        return false;
    for (size_t i = 0; i < kFieldCount; ++i) {
        const std::string prefix = std::string(kFields[i].name) + "=";
        const std::string& argument = arguments[2 + i];
        // The equals sign is part of the prefix, so for "max-memory=1000" the first 11 characters
        // are matched and "1000" is parsed.
        if (argument.compare(0, prefix.size(), prefix) != 0 || !kFields[i].read(argument.substr(prefix.size()), settings))
            return false;
    }
    return true;
}

bool Send(int socket, char kind, const std::string& text)
{
    std::string record(1, kind);
    record += text;
    record += '\0';
    // A stream socket may accept only part of the record, so each pass goes on from the first
    // unsent byte.
    for (size_t sent = 0; sent < record.size();) {
        const ssize_t n = send(socket, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool Receive(int socket, std::string& pending)
{
    char buffer[4096];
    ssize_t n;
    do
        n = read(socket, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // One read may end inside a record or bring several, so bytes are added behind what is left
    // over, and TakeRecord finds the boundaries.
    pending.append(buffer, size_t(n));
    return true;
}

bool TakeRecord(std::string& pending, char& kind, std::string& text)
{
    const size_t end = pending.find('\0');
    if (end == std::string::npos || end == 0)
        return false;
    kind = pending[0];
    // With "P40", a zero byte and "N" pending, end is 3: the text is "40", four bytes are erased,
    // and "N" stays as the start of the next record.
    text = pending.substr(1, end - 1);
    pending.erase(0, end + 1);
    return true;
}

} // namespace tarnvik::worker
