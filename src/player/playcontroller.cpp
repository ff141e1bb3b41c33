#include "player/playcontroller.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "platform/externalplayer.h"
#include "player/playrecord.h"
#include "player/timetext.h"
#include "scan/folderwalker.h"
#include "scan/videoparts.h"
#include "library/titlerow.h"
#include "storage/titlepositions.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace vesk
{

namespace
{

const std::string kEntrySeparator = std::string(47, ' ') + "|";

// The part after file among the video files of its folder, in natural name
// order; empty when file is the last or the only one.
std::string partAfter(const std::string &file)
{
    const std::vector<std::string> parts = videoParts(folderOfPath(file));
    const auto at = std::find(parts.begin(), parts.end(), file);
    if (at == parts.end() || at + 1 == parts.end())
        return std::string();
    return *(at + 1);
}

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::string listPlayEntry(const std::string &file)
{
    return fileNameOf(file, false) + kEntrySeparator + file;
}

std::string listPlayEntryPath(const std::string &entry)
{
    const std::size_t at = entry.find(kEntrySeparator);
    return at == std::string::npos ? std::string() : entry.substr(at + kEntrySeparator.size());
}

MainPage pageAfterPlayer(bool fromDetail, MainPage returnPage)
{
    if (fromDetail)
        return MainPage::Detail;
    return returnPage == MainPage::Statistics ? MainPage::Covers : returnPage;
}

PlayController::PlayController(CatalogueDb &db, Shell &shell, PlayView &view,
                               PlaybackState &playback, const BrowseState &browse,
                               const DetailState &detail, const WindowState &window,
                               Outputs outputs, QObject *parent)
    : QObject(parent), m_db(db), m_shell(shell), m_view(view), m_playback(playback),
      m_browse(browse), m_detail(detail), m_window(window), m_outputs(std::move(outputs)),
      m_clock(&monotonicMs)
{
    connect(&m_player, &MpvPlayer::openFailed, this, &PlayController::onOpenFailed);
    connect(&m_player, &MpvPlayer::pausedChanged, this, [this](bool paused) {
        if (paused)
            recordPosition();
    });
    connect(&m_player, &MpvPlayer::ended, this, &PlayController::onPartEnded);
    connect(&m_player, &MpvPlayer::fileLoaded, this, [this] {
        if (std::exchange(m_storeOnLoad, false))
            recordPosition();
    });
    m_positionTimer.setInterval(1000);
    connect(&m_positionTimer, &QTimer::timeout, this, &PlayController::samplePosition);
}

PlayController::~PlayController() = default;

void PlayController::playAll(bool externalOnce)
{
    m_playback.externalOnce = externalOnce;
    // The header buttons use the library view, also while a search shows.
    if (!m_browse.viewList.empty())
        playTitle(m_browse.viewList.front(), PlayWall::Library, 0, true);
}

void PlayController::playRandom(bool externalOnce)
{
    m_playback.externalOnce = externalOnce;
    const auto count = static_cast<quint32>(m_browse.viewList.size());
    if (count == 0)
        return;
    const int index = static_cast<int>(QRandomGenerator::global()->bounded(count));
    playTitle(m_browse.viewList[std::size_t(index)], PlayWall::Library, index, true);
}

void PlayController::playTile(const std::string &key, PlayWall wall, int index,
                              bool externalOnce)
{
    m_playback.externalOnce = externalOnce;
    playTitle(key, wall, index, false);
}

void PlayController::playTitle(const std::string &key, PlayWall wall, int index,
                               bool singleFile)
{
    std::vector<std::string> files;
    walkFolder(key, kVideoExtensionText, false, files);
    if (files.empty())
        return;
    // Marked before anything opens; a play that goes to an outside program
    // is marked only once that program has started.
    if (m_view.externalPlayerChecked() || m_playback.externalOnce) {
        m_pendingMark = PendingMark{wall, index, key};
    } else {
        m_pendingMark.reset();
        markPlayed(wall, index, key);
    }
    if (files.size() > 1 && !singleFile) {
        std::vector<std::string> entries;
        entries.reserve(files.size());
        for (const std::string &file : files)
            entries.push_back(listPlayEntry(file));
        m_view.showListPlayMenu(entries);
        return;
    }
    playFile(files.front(), true);
}

void PlayController::playFile(const std::string &file, bool popupOnExternal)
{
    const std::optional<PendingMark> mark = std::exchange(m_pendingMark, std::nullopt);
    auto markNow = [&] {
        if (mark)
            markPlayed(mark->wall, mark->index, mark->key);
    };
    if (m_view.externalPlayerChecked() || m_playback.externalOnce) {
        if (!openExternally(file))
            return;
        markNow();
        if (m_view.externalPlayerChecked() && popupOnExternal)
            m_shell.popup("打开视频成功", "完成");
    } else {
        openInPlayer(file, false);
    }
}

void PlayController::listChoice(const std::string &entry)
{
    const std::string file = listPlayEntryPath(entry);
    if (!file.empty())
        playFile(file, true);
}

void PlayController::detailPlay(DetailPlayKind kind)
{
    if (m_detail.partsList.empty()) {
        m_shell.popup("未找到视频文件", "失败");
        return;
    }
    playDetailFile(m_detail.partsList.front(), kind);
}

void PlayController::partPlay(int index)
{
    if (index < 0 || std::size_t(index) >= m_detail.partsList.size())
        return;
    playDetailFile(m_detail.partsList[std::size_t(index)], DetailPlayKind::Embedded);
}

void PlayController::playDetailFile(const std::string &part, DetailPlayKind kind)
{
    // The title counts as watched once something plays it: an outside
    // program only when it really started.
    auto markNow = [&] {
        markPlayed(m_browse.searchMode ? PlayWall::Search : PlayWall::Library,
                   m_browse.menuTarget, folderOfPath(part));
    };
    if (m_view.externalPlayerChecked()) {
        if (openExternally(part))
            markNow();
    } else if (kind == DetailPlayKind::Embedded) {
        markNow();
        openInPlayer(part, true);
    } else if (openWithDefaultApp(part)) {
        markNow();
    }
}

void PlayController::folderPlay(const std::string &folder)
{
    if (!fileExists(m_view.externalPlayerPath())) {
        m_shell.popup("请现在设置里添加正确的本地播放器路径", "完成");
        return;
    }
    openExternally(folder);
}

void PlayController::markPlayed(PlayWall wall, int index, const std::string &key)
{
    const MarkResult mark = recordPlayStart(m_db, m_browse.library, key);
    // A part in a sub-folder names no row; its tile is marked as before.
    if (!mark.written && !mark.rowMissing) {
        m_shell.popup(mark.failure, "失败");
        return;
    }
    m_view.markTileWatched(wall, index);
}

bool PlayController::openExternally(const std::string &path)
{
    const std::string player = m_view.externalPlayerPath();
    Shell &shell = m_shell;
    const bool started = vesk::openExternally(player, path, [&shell] {
        shell.popup("没有可以打开它的程序", "失败");
    });
    if (!started)
        m_shell.popup(fileExists(player) ? "未能启动本地播放器" : "没有可以打开它的程序", "失败");
    return started;
}

bool PlayController::openWithDefaultApp(const std::string &path)
{
    Shell &shell = m_shell;
    const bool started = vesk::openWithDefaultApp(path, [&shell] {
        shell.popup("没有可以打开它的程序", "失败");
    });
    if (!started)
        m_shell.popup("没有可以打开它的程序", "失败");
    return started;
}

void PlayController::openInPlayer(const std::string &path, bool fromDetail)
{
    // libmpv opens any name the file system has, so every path plays here;
    // but a FIFO, socket or device would hold the player (and the media
    // report read on this thread) waiting for ever.
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_shell.popup("无法播放此视频", "失败");
        return;
    }
    if (!m_player.isCreated()) {
        if (!m_player.create(m_outputs.video, m_outputs.audio)) {
            m_shell.popup("无法播放此视频", "失败");
            return;
        }
        m_playback.player.created = true;
        m_view.playerCreated(m_player);
        m_player.setVolume(m_view.volumeSetting());
    }
    // The file being replaced keeps where it stood.
    if (m_playback.player.active)
        recordPosition();
    m_positionLibrary = m_browse.library;
    const double start = startPointFor(path);
    m_playback.fromDetail = fromDetail;
    m_playback.playingPath = path;
    // a part with another after it ends so that the next one can follow;
    // the last part, as a single file, starts again when it ends
    m_nextPart = partAfter(path);
    m_storeOnLoad = false;
    m_player.setPlayCount(m_nextPart.empty() ? 200000 : 1);
    m_player.setUrl(path, start);
    m_finished = false;
    m_looks = 0;
    m_positionTimer.start();
    m_playback.player.startTick = m_clock();
    m_playback.player.active = true;
    m_view.enterPlayer(mediaReport(path));
    if (start > 0)
        m_shell.popup("从 " + timeText(static_cast<int64_t>(start)) + " 继续播放", "完成");
}

double PlayController::startPointFor(const std::string &path)
{
    if (!m_view.resumeEnabled())
        return 0;
    const std::optional<FilePosition> stored =
        filePosition(m_db, m_browse.library, folderOfPath(path), path);
    if (!stored || !isResumable(stored->position, stored->duration))
        return 0;
    return resumeStart(stored->position);
}

void PlayController::recordPosition()
{
    if (!m_playback.player.active || !m_player.isLoaded() || m_playback.playingPath.empty())
        return;
    m_looks = 0;
    const std::string &path = m_playback.playingPath;
    // A refused write is tried again at the next one; saying so every few
    // seconds would only be noise.
    const PositionWrite written =
        storeFilePosition(m_db, m_positionLibrary, folderOfPath(path), path, m_player.position(),
                          m_player.duration());
    m_finished = written == PositionWrite::Cleared;
}

void PlayController::samplePosition()
{
    if (!m_playback.player.active || !m_player.isLoaded())
        return;
    const double position = m_player.position();
    const int duration = m_player.duration();
    if (isFinished(position, duration)) {
        // The end is caught here, between two writes: the file starts again
        // by itself, and its last seconds would otherwise never be stored.
        if (!m_finished)
            recordPosition();
        return;
    }
    m_finished = false;
    if (++m_looks >= m_looksPerWrite)
        recordPosition();
}

void PlayController::restartFromBeginning()
{
    if (!m_playback.player.active || !m_player.isLoaded())
        return;
    m_player.setPosition(0);
    m_player.play();
}

void PlayController::setPositionSampling(int intervalMs, int looksPerWrite)
{
    m_positionTimer.setInterval(std::max(1, intervalMs));
    m_looksPerWrite = std::max(1, looksPerWrite);
}

void PlayController::closePlayer()
{
    if (!m_playback.player.active)
        return;
    const MainPage page = pageAfterPlayer(m_playback.fromDetail, m_window.returnPage);
    recordPosition();
    m_positionTimer.stop();
    const double position = m_player.position();
    const int64_t secondsOpen = (m_clock() - m_playback.player.startTick) / 1000;
    const MarkResult ended = recordPlayEnd(m_db, m_browse.library,
                                           folderOfPath(m_playback.playingPath), secondsOpen,
                                           position);
    if (!ended.written && !ended.rowMissing)
        m_shell.popup(ended.failure, "失败");
    m_playback.playingPath.clear();
    m_player.unload();
    m_playback.player.active = false;
    m_view.leavePlayer(page);
    emit playerClosed();
}

void PlayController::onPartEnded()
{
    if (!m_playback.player.active || m_nextPart.empty())
        return;
    const std::string ended = m_playback.playingPath;
    const std::string next = m_nextPart;
    const std::string library = m_positionLibrary;
    // watched to its end: the part no longer counts as begun
    clearFilePosition(m_db, library, folderOfPath(ended), ended);
    // The player stays open through the parts: its time counts from the
    // first, and the positions stay with the library it was played from.
    const int64_t startTick = m_playback.player.startTick;
    openInPlayer(next, m_playback.fromDetail);
    if (m_playback.playingPath != next)
        return;
    m_playback.player.startTick = startTick;
    m_positionLibrary = library;
    m_storeOnLoad = true;
}

void PlayController::onOpenFailed()
{
    // Instead of a silent black screen the player closes as the user would.
    if (!m_playback.player.active)
        return;
    m_shell.popup("无法播放此视频", "失败");
    closePlayer();
}

} // namespace vesk
