#pragma once
// The NFO editor's save: the title's first .nfo file rewritten from the
// boxes, the boxes' columns written, all or nothing. The single-title
// refresh that follows is the caller's (the window refuses it while another
// refresh runs).

#include "core/datafolder.h"
#include "core/filesave.h"
#include "detail/nforewrite.h"

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vesk
{

class CatalogueDb;
class RefreshHost;
struct DetailRecord;

// Refusals, shown as "失败" + the text; nothing has changed when one comes.
// A full disk gives saveFailureText() of the file instead of kNfoWriteFailed,
// and a catalogue that cannot save "数据库写入失败: " + SQLite's message.
inline constexpr const char *kNfoMissing = "未找到nfo文件";
inline constexpr const char *kNfoNotUtf8 = "nfo文件不是UTF-8编码";
inline constexpr const char *kNfoUnreadable = "nfo文件无法读取";
inline constexpr const char *kNfoWriteFailed = "nfo文件写入失败";
inline constexpr const char *kNfoHardLinked = "nfo文件有多个硬链接,无法安全保存";
inline constexpr const char *kNfoUtf16 = "nfo文件是UTF-16编码,无法保存";
inline constexpr const char *kNfoChanged = "nfo文件已被其他程序修改,未保存,请重新打开编辑";
// Longer than kNfoReadLimit: the import reads only its start, and an edit of
// that start would cut the rest off.
inline constexpr const char *kNfoTooLarge = "nfo文件过大(超过4MB),未保存";

// The boxes for a title: "NULL" where its value is empty.
NfoBoxes fillNfoBoxes(const DetailRecord &record);

// The title's own .nfo as a save read it, to be replaced only while it is
// still the file read: the same file (device, inode), size, modification
// time and bytes.
struct NfoSnapshot {
    std::string path;     // as listed in the title folder
    std::string target;   // the file it names (through a symbolic link)
    std::string bytes;    // what was read
    struct stat identity {}; // of target, taken before the read
    std::string refusal;  // why it cannot be edited; empty when it can
    bool symlink = false; // path is a symbolic link (to target)
    bool temporaries = false; // the folder holds this program's save temporaries
    bool writable = false; // this user may write target (as identity says, at the read)
};

// True when this user may write the file at path (relative to the folder
// open as dirFd), identity its stat.
bool isWritableFile(const std::string &path, const struct stat &identity, int dirFd = AT_FDCWD);

// Reads the title's own .nfo (the one the import reads, directly in the
// folder keyed by key) for an edit; refusal says when there is none, or it
// cannot be read, is not UTF-8 (UTF-16 included) or has several hard links.
// With folderFd the title folder is left open there (-1 when it could not be
// opened, or the file is a link into another folder); the caller closes it.
NfoSnapshot readNfoForEdit(const std::string &key, int *folderFd = nullptr);
// Replaces the snapshot's file by text through a temporary file and a
// rename, but only when the file is still the one read; else refuses with
// kNfoChanged and writes nothing. Empty on success, else the refusal.
std::string writeNfoEdit(const NfoSnapshot &snapshot, std::string_view text);

// writeNfoEdit in two steps, for a batch of files and one flush of the file
// system between them (see StagedFile): the new file is written beside the
// old one, then put in place if the old one is still as read. Each returns
// a refusal text as writeNfoEdit does, empty on success.
// folderFd, when not AT_FDCWD, is the target's folder, open; durable as
// StagedFile::stage's (a batch flushes all its files at once instead).
std::string stageNfoEdit(const NfoSnapshot &snapshot, std::string_view text, StagedFile &staged,
                         int folderFd = AT_FDCWD, bool durable = false);
std::string commitNfoEdit(const NfoSnapshot &snapshot, StagedFile &staged);

struct NfoSaveResult {
    bool saved = false;
    std::string refusal; // one of the texts above when not saved
    std::string nfoPath; // the file rewritten
};

// Saves the boxes of the title keyed by key (its folder, ending with "/"):
// the title's own .nfo (the one the import reads, directly in the folder) is
// rewritten through a temporary file beside the file it names and a rename
// (its permissions kept), then each box that is not "NULL" is written into
// its column in table order. Pass changedBoxes() of what was typed, so only
// what the person changed is saved; when every box is "NULL" nothing is
// written at all. A folder without an .nfo, a box that is not UTF-8 or holds
// characters an XML file cannot hold, a file that is not UTF-8, has several
// hard links, cannot be read or written or was changed by another program
// since it was read is refused and changes nothing. Line breaks in the
// genres and actors boxes separate entries as "/" does. A failed column statement is skipped silently.
// With reimportCaches the single-title refresh follows at once and commits
// together with the columns (one write to the disk instead of two); leave it
// null when the refresh may not run now. host sees the refresh's progress.
NfoSaveResult saveNfoEdits(CatalogueDb &db, const std::string &library, const std::string &key,
                           const NfoBoxes &boxes, const CacheFolders *reimportCaches = nullptr,
                           RefreshHost *host = nullptr);

} // namespace vesk
