/*
 * Shared helpers for the veskctl commands: argument reading, path and number parsing, catalogue
 * opening, JSON text for raw bytes, and checks that a library or title exists. Every error leaves
 * by throwing, either UsageError through usage or Failure through fail, so none of these helpers
 * returns a bad value. runUntilSignalled ties a worker thread to a Qt event loop on the calling
 * thread, so a termination signal only sets a stop flag that the work reads.
 */
#include "app/veskctl_support.h"

#include "core/datafolder.h"
#include "platform/terminationsignals.h"
#include "storage/settingsfile.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace vesk::ctl
{

const std::string &optionValue(const std::vector<std::string> &args, std::size_t &i)
{
    // Precondition: i indexes the option itself, so args[i] exists for the message.
    if (i + 1 >= args.size())
        usage(args[i] + " needs a value");
    return args[++i];
}

// parseIndex accepts 0 to 1000000 in plain decimal; "", "-1" and "12a" are wrong usage.
int parseIndex(const std::string &text)
{
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000)
        usage("not a number: " + text);
    return static_cast<int>(v);
}

std::string absolutePath(const std::string &path)
{
    // Empty and already absolute paths are returned untouched.
    if (path.empty() || path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    // If the working folder cannot be read into 4096 bytes, the relative path is returned as it
    // came.
    if (!::getcwd(cwd.data(), cwd.size()))
        return path;
    // Trims the buffer at the terminating NUL that getcwd wrote.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    std::string rel = path;
    // Leading "./" pieces are removed repeatedly. "././a" becomes the working folder plus "/a",
    // "." becomes the working folder, and "./" alone leaves the working folder plus "/".
    while (rel.rfind("./", 0) == 0)
        rel.erase(0, 2);
    if (rel == ".")
        return cwd;
    return cwd + "/" + rel;
}

Catalogue::Catalogue()
{
    if (!prepareDataFolder())
        fail("无法创建数据目录: " + dataFolder());
    // Every command below may write the catalogue; a read-only folder
    // would fail them one by one, some without a word.
    if (const int error = dataFolderWriteError())
        fail(dataFolderWriteErrorText(error));
    // A catalogue that opens but cannot get its data list fails the same way as one that does not
    // open.
    if (!db.open(cataloguePath()) || !LibraryCatalogue(db).ensureDataList())
        fail(catalogueOpenFailureText(db.errorMessage()));
}

std::string jsonString(const std::string &bytes)
{
    if (isValidUtf8(bytes)) {
        // JSON leaves DEL as it is; a terminal should not see it raw either.
        // No other UTF-8 sequence holds the byte 0x7f.
        std::string out = nlohmann::json(bytes).dump();
        for (std::size_t at = out.find('\x7f'); at != std::string::npos;
             at = out.find('\x7f', at + 6))
            out.replace(at, 1, "\\u007f");
        return out;
    }
    // For bytes that are not UTF-8, only the quote, the backslash and control bytes are escaped;
    // bytes from 0x80 up are copied unchanged.
    std::string out = "\"";
    for (unsigned char c : bytes) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

void requireLibrary(LibraryCatalogue &libraries, const std::string &name)
{
    if (!libraries.libraryTableExists(name))
        fail("未选择媒体库");
}

void requireTitle(CatalogueDb &db, const std::string &library, const std::string &key)
{
    Statement st =
        db.prepare("select count(*) from " + libraryTable(library) + " where only_code = ?");
    st.bind(1, key);
    // No result row or a count of 0 both mean the key is absent.
    if (!st.step() || st.columnInt(0) == 0)
        fail("没有这个项目: " + key);
}

int runUntilSignalled(const std::function<void(std::atomic<bool> &stop)> &work)
{
    int argc = 1;
    char programName[] = "veskctl";
    char *argv[] = {programName, nullptr};
    // The application object and its event loop let TerminationSignals::received reach the handler
    // on this thread.
    QCoreApplication app(argc, argv);
    TerminationSignals termination;
    std::atomic<bool> stop{false};
    int signalNumber = 0;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&](int signal) {
        signalNumber = signal;
        stop.store(true);
    });
    std::thread worker([&] {
        work(stop);
        // The quit is queued, so even if the work ends before exec starts, the loop runs it and
        // returns.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    // Joining after the loop means both the work and any signal handling have finished before
    // signalNumber is read.
    worker.join();
    return signalNumber;
}

} // namespace vesk::ctl
