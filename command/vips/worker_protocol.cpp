// Records over a stream socket, for the batch's parent and its workers.
#include "worker_protocol.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

namespace worker {

bool Send(int socket, char kind, const std::string& text)
{
    std::string record(1, kind);
    record += text;
    record += '\0';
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
    pending.append(buffer, size_t(n));
    return true;
}

bool TakeRecord(std::string& pending, char& kind, std::string& text)
{
    const size_t end = pending.find('\0');
    if (end == std::string::npos || end == 0)
        return false;
    kind = pending[0];
    text = pending.substr(1, end - 1);
    pending.erase(0, end + 1);
    return true;
}

} // namespace worker
