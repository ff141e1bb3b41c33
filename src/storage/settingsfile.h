#pragma once
// 配置/VESK配置.ini: sections of key=value lines. Read whether it is UTF-8 or
// GBK; always written as UTF-8, atomically (temporary file + rename).

#include "core/text.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// A section's key=value pairs in file order, and the sections in file order.
using SettingsSection = std::vector<std::pair<std::string, std::string>>;
using SettingsSections = std::vector<std::pair<std::string, SettingsSection>>;

// The file's bytes as the reader takes them: a UTF-8 byte-order mark is
// dropped, bytes that are not valid UTF-8 are read as GBK, and bytes that are
// neither as UTF-8 with U+FFFD for each bad byte; blanks around
// names and values are trimmed, a repeated section continues the first and
// a repeated key keeps its last value.
SettingsSections parseSettingsText(std::string text);
// The sections as the file is written: UTF-8, "[name]", "key=value" lines.
std::string settingsText(const SettingsSections &sections);

class SettingsFile {
public:
    // path: the ini file. Nothing is read until the first call.
    explicit SettingsFile(std::string path);

    const std::string &path() const { return m_path; }

    // A missing key reads as defaultValue.
    std::string read(const std::string &section, const std::string &key,
                     const std::string &defaultValue = {}) const;
    bool contains(const std::string &section, const std::string &key) const;
    // Writes one key and saves the file at once. A save that fails leaves the
    // file as it was and keeps the values, so the next save tries them again.
    bool write(const std::string &section, const std::string &key, const std::string &value);
    // Sets many keys and saves once.
    bool writeMany(const std::vector<std::tuple<std::string, std::string, std::string>> &entries);
    // Why the last save failed, as a one-line message; empty after a success.
    std::string saveFailure() const;
    // Drops what was read so the next call reads the file again.
    void reload();

private:
    void loadLocked() const;
    bool saveLocked() const;
    void setLocked(const std::string &section, const std::string &key, const std::string &value);

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable int m_saveError = 0;
    mutable bool m_staleCleared = false; // the first save removes what killed saves left
    mutable SettingsSections m_sections;
};

// The fixed start-up keys of section "初始化" and their defaults.
namespace init_keys {
inline constexpr const char *kSection = "初始化";
inline constexpr const char *kSortField = "排序字段";
inline constexpr const char *kSortDirection = "升降排序";
inline constexpr const char *kLibrary = "数据库名";
inline constexpr const char *kCoverScale = "封面比例";
inline constexpr const char *kVolume = "播放音量";
inline constexpr const char *kWidth = "窗口宽度";
inline constexpr const char *kHeight = "窗口高度";
inline constexpr const char *kPanelPinned = "侧边固定";
// Where the window stood (its top-left corner) and whether it was
// maximised; the size above is then the size it returns to.
inline constexpr const char *kLeft = "窗口左边";
inline constexpr const char *kTop = "窗口顶边";
inline constexpr const char *kMaximised = "窗口最大化";
} // namespace init_keys

struct InitSettings {
    std::string sortField = "state_创建";
    std::string sortDirection = "DESC";
    std::string library = "local_电影";
    int coverScale = 25;
    // a first start plays with sound; a saved 0 stays 0
    int volume = 100;
    int width = 1000;
    int height = 718;
    bool panelPinned = true;
    bool hasPosition = false; // both corner keys present and numbers
    int left = 0;
    int top = 0;
    bool maximised = false;
};
InitSettings readInitSettings(const SettingsFile &file);
bool writeInitSettings(SettingsFile &file, const InitSettings &settings);

// Control snapshot value forms.
namespace snapshot {
inline constexpr const char *kEditSection = "编辑框";
inline constexpr const char *kRadioSection = "单选框";
inline constexpr const char *kCheckSection = "选择框";
inline constexpr const char *kComboSection = "组合框";

std::string encodeEdit(const std::string &text);
std::string decodeEdit(const std::string &value);
std::string encodeCheck(bool checked);
// Anything but "假" is checked. Callers skip empty values.
bool decodeCheck(const std::string &value);

struct ComboItem {
    std::string text;
    long long value = 0;
};
struct ComboState {
    std::vector<ComboItem> items;
    int selected = -1;
    std::string shown;
};
std::string encodeCombo(const ComboState &state);
ComboState decodeCombo(const std::string &value);
} // namespace snapshot

// True when bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);
// GBK to UTF-8 through iconv; empty on failure.
std::string gbkToUtf8(std::string_view bytes);

} // namespace vesk
