// veskctl duplicates and veskctl hash: the titles kept more than once, and
// the picture hashes that finding them by picture needs.

#include "app/veskctl_support.h"
#include "core/datafolder.h"
#include "core/text.h"
#include "duplicates/duplicatefinder.h"
#include "duplicates/duplicatesettings.h"
#include "duplicates/hashrunner.h"
#include "duplicates/mediafacts.h"
#include "storage/settingsfile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace vesk::ctl
{

namespace
{

std::string secondsText(double seconds)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::round(seconds * 10) / 10);
    return std::string(buf, res.ptr);
}

} // namespace

// duplicates [--by code|file|picture] [--distance N]
int cmdDuplicates(std::vector<std::string> args)
{
    DuplicateKind kind = DuplicateKind::Code;
    std::optional<int> distance;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--by") {
            const std::string &by = optionValue(args, i);
            if (by == "code")
                kind = DuplicateKind::Code;
            else if (by == "file")
                kind = DuplicateKind::File;
            else if (by == "picture")
                kind = DuplicateKind::Picture;
            else
                usage("--by is code, file or picture");
        } else if (a == "--distance") {
            // An empty result from parseDistance means the text was not one of the accepted forms.
            distance = parseDistance(optionValue(args, i));
            if (!distance)
                usage("--distance is exact, close, loose or 0 to 63");
        } else {
            usage("unknown argument: " + a);
        }
    }
    // The saved distance is used only when --distance is absent; the duration difference always
    // comes from the settings.
    SettingsFile settings(settingsPath());
    Catalogue cat;
    const DuplicateReport report =
        findDuplicates(cat.db, kind, distance.value_or(savedDistance(settings)),
                       savedDurationDifference(settings));
    std::string out;
    int number = 0;
    for (const DuplicateGroup &group : report.groups) {
        // The post-increment numbers groups from 1 and puts a blank line between groups but not
        // before the first.
        if (number++)
            out += '\n';
        for (int index : group.titles) {
            // A group holds indexes into report.titles rather than the titles themselves.
            const DuplicateTitle &t = report.titles[std::size_t(index)];
            double duration = 0;
            std::string resolution;
            std::int64_t size = 0;
            // Code matching read no folder; the printed facts need the files.
            const std::vector<VideoFile> listed = t.files.empty() ? listVideoFiles(t.key) : t.files;
            // Size and duration are summed over all of the title's files. The resolution comes
            // from the first file only and stays empty when its size is unknown.
            for (std::size_t k = 0; k < listed.size(); ++k) {
                size += listed[k].size;
                const MediaFacts facts = readMediaFacts(listed[k].path);
                duration += facts.duration;
                if (k == 0 && facts.width > 0 && facts.height > 0)
                    resolution = std::to_string(facts.width) + "x" + std::to_string(facts.height);
            }
            // One tab-separated line per title: group number, library, key, bytes, seconds and
            // resolution.
            out += std::to_string(number) + '\t' + oneLineText(t.library) + '\t' +
                   oneLineText(t.key) + '\t' + std::to_string(size) + '\t' + secondsText(duration) +
                   '\t' + resolution + '\n';
        }
    }
    // Output is written only after every file of every group has been read, in one write.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// hash [--missing] NAME...
int cmdHash(std::vector<std::string> args)
{
    bool missing = false;
    std::vector<std::string> names;
    for (const std::string &a : args) {
        if (a == "--missing")
            missing = true;
        else if (a.rfind("--", 0) == 0)
            usage("unknown option: " + a);
        else
            names.push_back(a);
    }
    if (names.empty())
        usage("hash [--missing] NAME...");
    // The catalogue object goes out of scope before hashing starts; runPictureHashes is given the
    // catalogue path instead.
    std::vector<VideoFile> files;
    {
        Catalogue cat;
        LibraryCatalogue catalogue(cat.db);
        for (const std::string &name : names)
            requireLibrary(catalogue, name);
        files = filesOfTitles(loadDuplicateTitles(cat.db, names, true));
    }

    HashRunOptions options;
    options.cataloguePath = cataloguePath();
    options.missingOnly = missing;
    // The mutex keeps each progress line whole if the callback is called from more than one
    // thread.
    std::mutex printing;
    options.progress = [&printing](int done, int total, const std::string &file) {
        std::lock_guard lock(printing);
        std::string line = "正在计算画面指纹 " + std::to_string(done) + "/" + std::to_string(total);
        if (!file.empty())
            line += ": " + file;
        std::fprintf(stderr, "%s\n", oneLineText(line).c_str());
    };
    HashRunOutcome outcome;
    // The stop pointer is set inside the worker, and it points at the flag owned by
    // runUntilSignalled for as long as the work runs.
    const int signalNumber = runUntilSignalled([&](std::atomic<bool> &stop) {
        options.stop = &stop;
        outcome = runPictureHashes(files, options);
    });
    // An error outranks a stop; the stop case then exits with 128 plus the signal, for example 130
    // for SIGINT.
    if (!outcome.error.empty())
        fail(outcome.error);
    if (outcome.stopped) {
        std::fprintf(stderr, "已停止计算画面指纹\n");
        return 128 + signalNumber;
    }
    std::fprintf(stderr, "%s\n",
                 ("完成: 新计算" + std::to_string(outcome.made) + "个,跳过" +
                  std::to_string(outcome.skipped) + "个")
                     .c_str());
    // Files that failed still let the summary print, then make the exit status 1.
    return outcome.failed > 0 ? 1 : 0;
}

} // namespace vesk::ctl
