// What a batch's parent and its worker processes say to each other over a socket: records of one
// letter and a text, each ended by a zero byte (file names hold no zero bytes).
#ifndef TARNVIK_COMMAND_VIPS_WORKER_PROTOCOL_H
#define TARNVIK_COMMAND_VIPS_WORKER_PROTOCOL_H

#include <string>
#include <vector>

#include "settings.h"

namespace tarnvik::worker {

// The command line a worker is started with: the worker's flag and the settings it needs from its
// parent (the module, the budget, --trust-input; the threads come with each file).
std::vector<std::string> CommandLine(const Settings& settings);
// True when `arguments` are a command line CommandLine made, with its settings put back into
// `settings`.
bool ReadCommandLine(const std::vector<std::string>& arguments, Settings& settings);

// Parent to worker: kThreads, kInput, then kOutput, which starts the file. Worker to parent: any
// kNote, kPercent and kHeader records, then kDone or kFailed (its text the reason). kHeader ("PIXELS
// HELD"): the image's size and the bytes its loader will hold, once its header is read; when HELD
// is not 0 the worker waits for kGo, which the parent sends once the files in flight hold no more
// than the budget with it.
const char kThreads = 'T', kInput = 'I', kOutput = 'O', kGo = 'G';
const char kNote = 'N', kPercent = 'P', kHeader = 'S', kDone = 'D', kFailed = 'F';

// The descriptor a worker finds its socket on.
const int kSocket = 3;

// Sends one record, whole; false when the other side is gone (no SIGPIPE is raised).
bool Send(int socket, char kind, const std::string& text);

// Reads what has arrived into `pending`; false at the end of the stream or on an error.
bool Receive(int socket, std::string& pending);

// Takes the first complete record out of `pending`; false when none is complete yet.
bool TakeRecord(std::string& pending, char& kind, std::string& text);

} // namespace tarnvik::worker

#endif
