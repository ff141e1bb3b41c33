/*
 * Carries out the keeping of one title of a duplicate group. planKeep decides, for each other
 * title, whether its files are byte-for-byte copies of the kept title's files and what goes to the
 * trash; keepConfirmationText describes that plan, and applyKeep carries it out. applyKeep first
 * moves the other title's marks and play positions onto the kept title, then trashes its paths,
 * and removes its catalogue row only when every move succeeded. A title whose files differ or were
 * not proven loses only its row.
 */
#include "duplicates/keepcopy.h"

#include "duplicates/filehash.h"
#include "library/titlerow.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "storage/titlepositions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vesk
{

namespace
{

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Strictly under, with folder ending in "/": "/a/b/" is under "/a/", but "/a/bc" is not under
// "/a/b/", and no folder is under itself.
bool isUnder(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

bool endsWithNfo(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".nfo";
}

// The .nfo files directly in the folder.
std::vector<std::string> nfoFiles(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (endsWithNfo(name))
            out.push_back(folder + name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the folder must stay: a library folder, or one holding another
// title (the kept one included).
bool folderMustStay(const std::string &folder, const std::vector<DuplicateTitle> &titles,
                    const DuplicateTitle &kept, const std::vector<std::string> &libraryFolders)
{
    if (folder == "/")
        return true;
    // A folder stays when it is a library root or contains one, so the folder "/media/" with the
    // root "/media/films" stays.
    for (const std::string &root : libraryFolders)
        if (withSlash(root) == folder || isUnder(withSlash(root), folder))
            return true;
    if (kept.key == folder || isUnder(kept.key, folder))
        return true;
    // A title nested inside the folder would go to the trash with it, so any title below keeps the
    // folder.
    for (const DuplicateTitle &t : titles)
        if (isUnder(t.key, folder))
            return true;
    return false;
}

struct Marks {
    std::string favourite, watched, watchedAt, position, playedFor;
};

// Reads the mark columns of the row whose only_code equals the title's key in its library's table;
// none when there is no such row.
std::optional<Marks> readMarks(CatalogueDb &db, const DuplicateTitle &t)
{
    Statement st =
        db.prepare("select state_收藏, state_已看, state_观看, state_进度, state_时长 from " +
                   libraryTable(t.library) + " where only_code = ?");
    st.bind(1, t.key);
    if (!st.step())
        return std::nullopt;
    return Marks{st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3),
                 st.columnText(4)};
}

bool isEmptyMark(const std::string &value)
{
    return value.empty() || value == "0";
}

// Copies what the kept title lacks; true when anything came over.
bool carryMarks(CatalogueDb &db, const DuplicateTitle &kept, Marks &keptMarks,
                const DuplicateTitle &other)
{
    const std::optional<Marks> theirs = readMarks(db, other);
    if (!theirs)
        return false;
    const std::string table = libraryTable(kept.library);
    auto write = [&](const char *column, const std::string &value) {
        db.run("update " + table + " set " + column + " = ? where only_code = ?",
               {value, kept.key});
    };
    bool carried = false;
    // Favourite and watched are only ever raised to "真" and never cleared, so carrying from
    // several others merges their marks. keptMarks is updated in place, so a later other sees what
    // has already come over.
    if (keptMarks.favourite != "真" && theirs->favourite == "真") {
        write("state_收藏", "真");
        keptMarks.favourite = "真";
        carried = true;
    }
    if (keptMarks.watched != "真" && theirs->watched == "真") {
        write("state_已看", "真");
        keptMarks.watched = "真";
        if (keptMarks.watchedAt.empty() && !theirs->watchedAt.empty()) {
            write("state_观看", theirs->watchedAt);
            keptMarks.watchedAt = theirs->watchedAt;
        }
        carried = true;
    }
    // A position of "" or "0" counts as none; the played-for column is copied with it so that the
    // two stay a pair.
    if (isEmptyMark(keptMarks.position) && !isEmptyMark(theirs->position)) {
        write("state_进度", theirs->position);
        write("state_时长", theirs->playedFor);
        keptMarks.position = theirs->position;
        carried = true;
    }
    // Positions per file: the other title's n-th part gives the kept
    // title's n-th part its position, when the kept title has none at all.
    if (titlePositions(db, kept.library, kept.key).empty()) {
        for (const FilePosition &p : titlePositions(db, other.library, other.key)) {
            const auto part = std::find_if(other.files.begin(), other.files.end(),
                                           [&](const VideoFile &f) { return f.path == p.file; });
            // Parts are matched by their place in the file lists: if the other title's second file
            // has a stored position and the kept title has at least two files, that position goes
            // to the kept title's second file.
            const std::size_t n = std::size_t(part - other.files.begin());
            if (part == other.files.end() || n >= kept.files.size())
                continue;
            if (storeFilePosition(db, kept.library, kept.key, kept.files[n].path, p.position,
                                  p.duration) == PositionWrite::Stored)
                carried = true;
        }
    }
    return carried;
}

// Moves one file or folder to the desktop's trash. The home trash's data
// folder is made first: without it Qt falls back to a "files" and "info"
// folder beside the working directory, which is no trash at all. A move
// that lands anywhere but an absolute trash path counts as failed.
bool moveToTrash(const std::string &path)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(QString::fromUtf8(path), &inTrash))
        return false;
    return QDir::isAbsolutePath(inTrash);
}

std::string displayPath(const std::string &path)
{
    return QString::fromUtf8(path).toStdString();
}

} // namespace

std::vector<std::string> allLibraryFolders(CatalogueDb &db)
{
    LibraryCatalogue catalogue(db);
    std::vector<std::string> folders;
    for (const std::string &name : catalogue.libraryNames())
        if (const auto record = catalogue.readLibrary(name))
            for (const std::string &f : record->folders)
                folders.push_back(withSlash(f));
    return folders;
}

// The full hashes of the kept title's files are made when first needed and cached by size, so each
// size's kept files are read at most once however many others are checked. A file whose size no
// kept file has is judged different without being read.
KeepPlan planKeep(const std::vector<DuplicateTitle> &titles, const DuplicateGroup &group, int keep,
                  const std::vector<std::string> &libraryFolders, const std::atomic<bool> *stop)
{
    KeepPlan plan;
    plan.kept = titles[std::size_t(keep)];
    std::map<std::int64_t, std::vector<std::string>> keptHashes; // by size, full hashes
    auto keptHasFile = [&](const VideoFile &file) {
        bool sizeKnown = false;
        for (const VideoFile &k : plan.kept.files)
            sizeKnown = sizeKnown || k.size == file.size;
        if (!sizeKnown)
            return false;
        auto &known = keptHashes[file.size];
        if (known.empty())
            for (const VideoFile &k : plan.kept.files)
                if (k.size == file.size)
                    if (auto h = fullFileHash(k.path, stop))
                        known.push_back(*h);
        const std::optional<std::string> mine = fullFileHash(file.path, stop);
        return mine && std::find(known.begin(), known.end(), *mine) != known.end();
    };
    for (int index : group.titles) {
        if (index == keep)
            continue;
        const DuplicateTitle &other = titles[std::size_t(index)];
        // Another part of the same multi-part title is no copy and gets no step at all.
        if (arePartsOfOneTitle(plan.kept.codeKey, other.codeKey) &&
            plan.kept.codeKey.base == other.codeKey.base)
            continue;
        KeepStep step;
        step.title = other;
        // One folder seen by two libraries: its files are the kept title's own.
        bool same = !other.files.empty() && other.key != plan.kept.key;
        for (const VideoFile &f : other.files) {
            if (!same)
                break;
            same = keptHasFile(f);
        }
        // A stop during hashing makes fullFileHash return none, which would leave a file wrongly
        // unmatched, so the plan is returned marked stopped with only the steps made so far.
        if (stop && stop->load()) {
            plan.stopped = true;
            return plan;
        }
        step.sameFiles = same;
        if (same) {
            // When the folder must stay, only its videos and .nfo files go; otherwise the folder
            // itself goes with its trailing "/" cut off, so "/lib/ABC-1/" becomes "/lib/ABC-1".
            if (folderMustStay(other.key, titles, plan.kept, libraryFolders)) {
                for (const VideoFile &f : other.files)
                    step.trashPaths.push_back(f.path);
                for (const std::string &nfo : nfoFiles(other.key))
                    step.trashPaths.push_back(nfo);
            } else {
                step.wholeFolder = true;
                step.trashPaths.push_back(other.key.substr(0, other.key.size() - 1));
            }
        }
        plan.others.push_back(std::move(step));
    }
    return plan;
}

std::string keepConfirmationText(const KeepPlan &plan)
{
    std::string text = "保留: " + displayPath(plan.kept.key) + "\n";
    for (const KeepStep &step : plan.others) {
        if (step.trashPaths.empty())
            text += "删除记录(文件不同或未核实,文件保留): ";
        else if (step.wholeFolder)
            text += "文件夹移到回收站并删除记录: ";
        else
            text += "视频和nfo文件移到回收站并删除记录(文件夹保留): ";
        text += step.title.library + " " + displayPath(step.title.key) + "\n";
    }
    text += "收藏、已看标记和播放位置转给保留的影片。回收站中的文件可以还原。";
    return text;
}

KeepOutcome applyKeep(CatalogueDb &db, const KeepPlan &plan)
{
    KeepOutcome outcome;
    // Without the kept title's row nothing is changed, because there would be nowhere to carry the
    // marks to.
    std::optional<Marks> keptMarks = readMarks(db, plan.kept);
    if (!keptMarks) {
        outcome.failures.push_back("未找到该影片: " + displayPath(plan.kept.key));
        return outcome;
    }
    for (const KeepStep &step : plan.others) {
        // Marks are carried before trashing, so they survive even when a move fails and the row is
        // left in place.
        if (carryMarks(db, plan.kept, *keptMarks, step.title))
            ++outcome.marksCarried;
        bool moved = true;
        for (const std::string &path : step.trashPaths) {
            if (!moveToTrash(path)) {
                outcome.failures.push_back("无法移到回收站: " + displayPath(path));
                moved = false;
                // Stops at the first failed move, which leaves the rest of that title's paths and
                // its row in place; the step's earlier paths stay in the trash.
                break;
            }
        }
        if (!moved)
            continue;
        if (!step.trashPaths.empty())
            ++outcome.trashed;
        std::string error;
        if (removeTitleRow(db, step.title.library, step.title.key, &error)) {
            // Stored file positions are cleared only once the row is gone.
            clearTitlePositions(db, step.title.library, step.title.key);
            ++outcome.rowsRemoved;
        } else {
            outcome.failures.push_back(error);
        }
    }
    return outcome;
}

} // namespace vesk
