#pragma once
// The play controller: for every request to play, decides whether the file
// goes to the embedded player or to a program outside VESK, and records the
// watching in the catalogue (the watched mark before the file opens; the
// seconds the player was open and the position reached when it closes).
//
// Everything runs on the UI thread. The windows are reached only through
// PlayView, so the decisions are tested without widgets.

#include "core/state.h"
#include "player/mediareport.h"
#include "player/mpvplayer.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;
class Shell;

enum class PlayWall { Library, Search };
enum class DetailPlayKind { Embedded, DefaultApp };

// What the play controller asks of the windows.
class PlayView
{
public:
    virtual ~PlayView() = default;
    // 选择框_调用本地播放器 and 编辑框_本地播放器目录, read at each request.
    [[nodiscard]] virtual bool externalPlayerChecked() const = 0;
    [[nodiscard]] virtual std::string externalPlayerPath() const = 0;
    // The position of 滑块条_音量: the volume a new player starts with.
    [[nodiscard]] virtual int volumeSetting() const = 0;
    // 选择框_从上次位置继续播放, read as a file opens; on unless a view says otherwise.
    [[nodiscard]] virtual bool resumeEnabled() const { return true; }

    virtual void markTileWatched(PlayWall wall, int index) = 0;
    // Pops up the "列表播放" menu with these entry texts.
    virtual void showListPlayMenu(const std::vector<std::string> &entries) = 0;
    // The player handle was just created: attach the picture to it.
    virtual void playerCreated(MpvPlayer &player) = 0;
    // A playback begins: player look, page 3, control group, overlay, play
    // timer, taskbar, layout, the media report, the video window.
    virtual void enterPlayer(const MediaReport &report) = 0;
    // A playback ended: surfaces hidden, page switched, look and layout back.
    virtual void leavePlayer(MainPage page) = 0;
};

// ListPlayMenu entries: the file's name without folder and extension, 47
// blanks, "|", then the full path (only the name shows in the menu).
std::string listPlayEntry(const std::string &file);
// The path of an entry: everything after the first "<47 blanks>|", so a "|"
// inside a name or a path does not cut the path short.
std::string listPlayEntryPath(const std::string &entry);

// Where closing the player goes: the detail page after a play from there,
// else the return page, with the statistics page giving the cover wall.
MainPage pageAfterPlayer(bool fromDetail, MainPage returnPage);

class PlayController : public QObject
{
    Q_OBJECT

public:
    struct Outputs {
        std::string video = "libmpv";
        std::string audio = "auto";
    };
    using Clock = std::function<int64_t()>; // milliseconds, monotonic

    PlayController(CatalogueDb &db, Shell &shell, PlayView &view, PlaybackState &playback,
                   const BrowseState &browse, const DetailState &detail,
                   const WindowState &window, Outputs outputs, QObject *parent = nullptr);
    ~PlayController() override;

    // Entry points. externalOnce is set by the gesture (right button or
    // right click) and hands this one play to the external player.
    void playAll(bool externalOnce);    // 超级按钮_全部播放
    void playRandom(bool externalOnce); // 超级按钮_随机播放
    void playTile(const std::string &key, PlayWall wall, int index, bool externalOnce);
    void detailPlay(DetailPlayKind kind); // 超级按钮_详情播放
    void partPlay(int index);             // 下拉框_分集part, 0-based
    void listChoice(const std::string &entry);
    // The folder node's "列表播放": the external player gets the whole folder.
    void folderPlay(const std::string &folder);

    // PlayTitle: key is the title folder's only_code, index the tile's place
    // on wall; a folder with several files plays its first one when
    // singleFile is set, otherwise offers them in the list-play menu.
    void playTitle(const std::string &key, PlayWall wall, int index, bool singleFile);
    // Starts the embedded playback of one file, or replaces the running one.
    void openInPlayer(const std::string &path, bool fromDetail);
    // Ends the embedded playback and records it. Nothing happens when none runs.
    void closePlayer();

    // Stores where the open file stands (the position table, not the title
    // row): every few seconds while it plays, on pause, before another file
    // replaces it, at close and when the program ends. Nothing while the
    // file is still opening, so a resume cannot be overwritten by a 0.
    void recordPosition();
    // 从头播放: the open file again from 00:00.
    void restartFromBeginning();
    // How often the position is looked at (the end of a file is caught
    // there) and after how many looks it is stored: every second, and every
    // tenth look. Tests make it faster.
    void setPositionSampling(int intervalMs, int looksPerWrite);

    [[nodiscard]] MpvPlayer &player() { return m_player; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    // The player closed: the positions the walls show may have changed.
    void playerClosed();

private:
    // One of the detail page's files: outside, embedded or with the default application.
    void playDetailFile(const std::string &part, DetailPlayKind kind);
    void playFile(const std::string &file, bool popupOnExternal);
    // Outside programs: false, with a "失败" popup, when nothing started.
    bool openExternally(const std::string &path);
    bool openWithDefaultApp(const std::string &path);
    // The watched mark of a play: the tile shows it once the catalogue holds
    // it; a catalogue that refused the write (busy elsewhere) says "失败".
    void markPlayed(PlayWall wall, int index, const std::string &key);
    void onOpenFailed();
    // A part played to its end: the title's next part follows in its place.
    void onPartEnded();
    void samplePosition();
    // Where a file starts: after the stored position when resuming is on
    // and the position counts for it, else 0.
    double startPointFor(const std::string &path);

    // The tile a play request came from, marked watched once its file is
    // really in a player.
    struct PendingMark {
        PlayWall wall;
        int index = 0;
        std::string key;
    };
    std::optional<PendingMark> m_pendingMark;

    CatalogueDb &m_db;
    Shell &m_shell;
    PlayView &m_view;
    PlaybackState &m_playback;
    const BrowseState &m_browse;
    const DetailState &m_detail;
    const WindowState &m_window;
    Outputs m_outputs;
    Clock m_clock;
    MpvPlayer m_player;
    QTimer m_positionTimer;
    int m_looksPerWrite = 10;
    int m_looks = 0;
    // the open file was seen in its last 5 % and its position cleared
    bool m_finished = false;
    std::string m_positionLibrary; // the library the open file was played from
    // The part after the open file in its title folder, which follows when
    // the open one ends; empty for the last part or a single file, which
    // starts again by itself instead.
    std::string m_nextPart;
    // the part that just followed on is stored as the one being watched as
    // soon as it is open, so the continue-watching view shows it
    bool m_storeOnLoad = false;
};

} // namespace vesk
