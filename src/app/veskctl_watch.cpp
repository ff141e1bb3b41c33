// veskctl watch: the window's folder watcher in the foreground, for a home
// server or a login without the window. One line per catalogue change on
// stdout, the notes on stderr; SIGINT, SIGTERM and SIGHUP end it cleanly
// (the work in hand is finished first) with status 0.

#include "app/veskctl_support.h"
#include "core/datafolder.h"
#include "core/text.h"
#include "platform/terminationsignals.h"
#include "scan/folderwatcher.h"
#include "storage/settingsfile.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk::ctl
{

namespace
{

// Prints watcher events: catalogue changes on stdout and notes on stderr, each flushed at once.
class PrintingHost : public WatchHost
{
public:
    void changed(WatchChange change, const std::string &library, const std::string &key) override
    {
        // Any change other than Imported or Removed prints as "reread".
        const char *word = change == WatchChange::Imported  ? "imported"
                           : change == WatchChange::Removed ? "removed"
                                                            : "reread";
        // The shared mutex keeps a change line and a note from interleaving if they come from
        // different threads.
        std::lock_guard lock(m_mutex);
        std::printf("%s\t%s\t%s\n", word, oneLineText(library).c_str(), oneLineText(key).c_str());
        std::fflush(stdout);
    }
    void note(const std::string &text) override
    {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "%s\n", oneLineText(text).c_str());
        std::fflush(stderr);
    }

private:
    std::mutex m_mutex;
};

bool savedSkipWithoutNfo()
{
    SettingsFile settings(settingsPath());
    const std::string saved = settings.read(snapshot::kCheckSection, "选择框_无nfo时跳过");
    // A missing saved value counts as not skipping.
    return !saved.empty() && snapshot::decodeCheck(saved);
}

} // namespace

int cmdWatch(std::vector<std::string> args)
{
    std::vector<std::string> names;
    std::optional<bool> skip;
    // Titles on remote folders are checked every 10 minutes unless --remote-minutes says
    // otherwise.
    int minutes = 10;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--skip-without-nfo")
            skip = true;
        else if (a == "--no-skip-without-nfo")
            skip = false;
        else if (a == "--remote-minutes") {
            minutes = parseIndex(optionValue(args, i));
            if (minutes < 1)
                usage("--remote-minutes takes a whole number of minutes from 1");
        } else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else
            names.push_back(a);
    }
    if (names.empty())
        usage("watch NAME...");

    std::vector<WatchedLibrary> libraries;
    {
        // The catalogue object goes out of scope before the watcher starts, and the watcher opens
        // the catalogue by path.
        Catalogue cat;
        LibraryCatalogue catalogue(cat.db);
        for (const std::string &name : names) {
            requireLibrary(catalogue, name);
            const auto record = catalogue.readLibrary(name);
            // A library with no stored record is watched with no folders.
            libraries.push_back({name, record ? record->folders : std::vector<std::string>{}});
        }
    }

    int argc = 1;
    char programName[] = "veskctl";
    char *argv[] = {programName, nullptr};
    QCoreApplication app(argc, argv);
    TerminationSignals termination;
    // A termination signal only ends the event loop; the watcher is stopped after exec returns.
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });

    WatchOptions options;
    // The command-line choice, when given, wins over the saved check box.
    options.skipWithoutNfo = skip ? *skip : savedSkipWithoutNfo();
    // Minutes become milliseconds: the default 10 gives 600000.
    options.remoteCheckMs = minutes * 60 * 1000;
    PrintingHost host;
    FolderWatcher watcher(cataloguePath(), cacheFolders(), host);
    if (!watcher.start(std::move(libraries), options))
        fail("无法监视媒体库文件夹: 数据库或 inotify 不可用");
    // Said once the watches are in place: what follows is seen.
    const WatchStatus status = watcher.status();
    host.note("正在监视媒体库文件夹: 目录" + std::to_string(status.watches) + "个由 inotify 监视," +
              std::to_string(status.timeChecked) + "个按修改时间检查");
    app.exec();
    // Stopping after the loop has ended lets the watcher finish the work it has in hand before the
    // command returns 0.
    watcher.stop();
    return 0;
}

} // namespace vesk::ctl
