#pragma once
// What the veskctl commands share: the usage and failure exits, argument
// parsing, the catalogue opening and the JSON text of raw bytes.

#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace vesk::ctl
{

struct UsageError {
    std::string message;
};
struct Failure {
    std::string message;
};

[[noreturn]] inline void usage(const std::string &why)
{
    throw UsageError{why};
}
[[noreturn]] inline void fail(const std::string &why)
{
    throw Failure{why};
}

// The value after the option at args[i]; i moves onto it. Wrong usage when
// the option is the last argument.
const std::string &optionValue(const std::vector<std::string> &args, std::size_t &i);
int parseIndex(const std::string &text);
// path made absolute against the working folder ("./" and "." folded).
std::string absolutePath(const std::string &path);

// Opens the catalogue after the start-up steps that make it exist; fails
// the command when the data folder or the catalogue cannot be used.
struct Catalogue {
    CatalogueDb db;
    Catalogue();
};

// A JSON string for bytes: standard escaping for valid UTF-8; bytes that are
// not UTF-8 are written through unchanged, as the file name holds them.
std::string jsonString(const std::string &bytes);
void requireLibrary(LibraryCatalogue &libraries, const std::string &name);
// Runs work on a thread of its own while this thread waits for the
// termination signals; a signal only sets the stop work is given. Returns
// the signal's number, 0 when none came.
int runUntilSignalled(const std::function<void(std::atomic<bool> &stop)> &work);
void requireTitle(CatalogueDb &db, const std::string &library, const std::string &key);

int cmdSaved(std::vector<std::string> args);
int cmdPosition(std::vector<std::string> args);
// veskctl_watch.cpp
int cmdWatch(std::vector<std::string> args);
// veskctl_duplicates.cpp
int cmdDuplicates(std::vector<std::string> args);
int cmdHash(std::vector<std::string> args);
// veskctl_bulk.cpp
int cmdBulk(std::vector<std::string> args);

} // namespace vesk::ctl
