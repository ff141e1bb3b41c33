#pragma once
// The data folder 配置 and the program-wide lists built at start-up.

#include <string>
#include <vector>

namespace vesk {

// The folder that holds 配置 ("the run directory"): $VESK_HOME when set;
// else the executable's folder when 配置 exists beside it; else
// $XDG_DATA_HOME/vesk (default ~/.local/share/vesk).
std::string runDirectory();
// runDirectory() + "/配置"
std::string dataFolder();
std::string cataloguePath();  // 配置/VESK.db
std::string settingsPath();   // 配置/VESK配置.ini; creates the data folder first

// The 38 cache letters "-", "_", "0".."9", "A".."Z".
const std::vector<std::string> &cacheLetters();
// "https:", " ", the video site's host, "video".
const std::vector<std::string> &ignoredPathWords();
// The 15 video extensions, upper case, without dots.
inline constexpr const char *kVideoExtensionText =
    "MP4|MKV|AVI|WMV|ISO|RMVB|FLV|TS|M4V|RM|VOB|MOV|DIVX|MTS|MPEG";
const std::vector<std::string> &videoExtensions();

struct CacheFolders {
    std::string fanart;  // ends with "/"
    std::string poster;
    std::string preview;
    std::string actor;
};
CacheFolders cacheFolders();

// Start-up steps 8 to 12: the data folder, its four cache folders, the empty
// catalogue file when missing (never overwritten), the letter buckets and
// OTHER. Returns false when the data folder itself cannot be made.
bool prepareDataFolder();

// 0 when the data folder can be written to; else the errno that says why not
// (EROFS for a read-only mount, EACCES without the rights).
int dataFolderWriteError();
// "数据目录不可写: " + the data folder, with the reason for a read-only mount.
std::string dataFolderWriteErrorText(int error);
// "无法打开数据库: " + the catalogue path + " (" + the database layer's message + ")".
std::string catalogueOpenFailureText(const std::string &message);

// The version text shown on the settings page.
inline constexpr const char *kVersionText = "0.0.1.0";

} // namespace vesk
