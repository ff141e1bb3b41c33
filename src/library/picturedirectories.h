#pragma once
// The four ordered picture-folder lists (poster, fanart, preview, actor),
// each starting with the built-in cache folder, and the lookups the wall, the
// detail page and the statistics page use.

#include "core/datafolder.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

enum class PictureType { Poster, Fanart, Preview, Actor };

class PictureDirectories {
public:
    explicit PictureDirectories(CacheFolders builtIn);

    // Keywords ("poster", "fanart", "preview", "actor") found in a folder's
    // own name, lower-cased; empty means the folder is refused.
    static std::vector<PictureType> typesOf(const std::string &folder);
    // The type column of the settings list: the last of poster, fanart,
    // actor, preview that occurs; empty when none.
    static std::string typeLabel(const std::string &folder);

    // Start-up rebuild from the stored value (entries split at "|", not tested
    // for existence).
    void rebuildFromStored(const std::string &stored);
    // Adds an existing folder with a keyword in its name; returns the folder
    // with its closing "/" when accepted, nullopt otherwise.
    std::optional<std::string> addFolder(const std::string &folder);
    // Mode 1: reset, then re-add every stored entry that still exists and has
    // a keyword. Returns the accepted folders, which are the settings rows.
    std::vector<std::string> rebuildChecked(const std::string &stored);
    // The stored value for the rows in order.
    static std::string storedValue(const std::vector<std::string> &rows);

    std::vector<std::string> list(PictureType type) const;

    // Cover picture of a code: the fanart list for the landscape view (view
    // code "1"), else the poster list; bucket by initial, then "other";
    // bucket names matched without regard to case.
    std::optional<std::string> findCover(const std::string &code, const std::string &viewCode) const;
    // The preview set folder of a code (holding code + "[1].jpg").
    std::optional<std::string> findPreviewSet(const std::string &code) const;
    // Every preview directory's set folder of a code, in directory order.
    std::vector<std::string> findPreviewSets(const std::string &code) const;
    // An actor's picture: name with "-" replaced by "_" + ".jpg".
    std::optional<std::string> findActorPicture(const std::string &name) const;

private:
    void resetLocked();
    // The list of a type, for const and non-const callers holding the lock.
    template <class Self> static auto &listOf(Self &self, PictureType type);
    void appendLocked(const std::string &folder, const std::vector<PictureType> &types);
    void dedupeLocked();
    std::optional<std::string> findInBuckets(const std::vector<std::string> &dirs,
                                             const std::string &code,
                                             const std::string &fileName) const;

    CacheFolders m_builtIn;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_poster, m_fanart, m_preview, m_actor;
};

// The picture a title folder itself offers when the cache has none: the
// "jpg|png" files of the folder, by the fanart/poster name rule.
std::optional<std::string> coverFromTitleFolder(const std::string &folder,
                                                const std::string &viewCode);

} // namespace vesk
