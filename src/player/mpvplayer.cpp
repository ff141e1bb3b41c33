/*
 * Wraps one mpv handle as a Qt object on the UI thread. create() configures and starts mpv,
 * watches the pause flag and installs a wakeup callback. Wakeups from mpv's threads are coalesced
 * into one queued drainEvents(), which reads every pending event and turns it into Qt signals.
 * m_phase, m_stopped and mpv's pause flag together give playState(), and reportState() emits
 * playStateChanged only when that derived state differs from the last one emitted. No call reaches
 * mpv without a handle.
 */
#include "player/mpvplayer.h"

#include "scan/folderwalker.h"

#include "player/mpvclient.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace vesk
{

MpvPlayer::MpvPlayer(QObject *parent) : QObject(parent) {}

MpvPlayer::~MpvPlayer()
{
    if (m_handle) {
        // aboutToClose goes out while the handle still works. The wakeup callback is removed
        // before destruction, so no mpv thread calls onWakeup with a dying object.
        emit aboutToClose();
        mpv().set_wakeup_callback(m_handle, nullptr, nullptr);
        mpv().terminate_destroy(m_handle);
    }
}

bool MpvPlayer::create(const std::string &videoOutput, const std::string &audioOutput)
{
    // A second create() returns true and changes nothing, so the output options are fixed at the
    // first creation.
    if (m_handle)
        return true;
    if (!mpvClient())
        return false;
    mpv_handle *h = mpv().create();
    if (!h)
        return false;
    const std::pair<const char *, std::string> options[] = {
        {"vo", videoOutput},
        {"ao", audioOutput},
        {"config", "no"},
        {"terminal", "no"},
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-cursor", "no"},
        {"volume-max", "100"},
        {"idle", "yes"},
        {"keep-open", "no"},
        // Decoding is in software: no hardware interop is needed, and probing
        // for one only prints failures (no CUDA driver) on the terminal.
        {"gpu-hwdec-interop", "no"},
    };
    for (const auto &[name, value] : options)
        mpv().set_option_string(h, name, value.c_str());
    if (mpv().initialize(h) < 0) {
        mpv().terminate_destroy(h);
        return false;
    }
    m_handle = h;
    // Observing pause as a flag makes mpv send PROPERTY_CHANGE events, which drainEvents turns
    // into pausedChanged.
    mpv().observe_property(m_handle, 0, "pause", MPV_FORMAT_FLAG);
    mpv().set_wakeup_callback(m_handle, &MpvPlayer::onWakeup, this);
    return true;
}

void MpvPlayer::onWakeup(void *self)
{
    // Called on one of mpv's threads: only hand the work over.
    auto *player = static_cast<MpvPlayer *>(self);
    // exchange returns the previous value, so only the first wakeup since the last drain queues a
    // call. drainEvents clears the flag before it reads, so a wakeup that arrives mid-drain queues
    // another pass and no event is stranded.
    if (!player->m_wakePending.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    m_wakePending = false;
    if (!m_handle)
        return;
    while (true) {
        // A zero timeout never blocks: it returns MPV_EVENT_NONE once the queue is empty.
        mpv_event *event = mpv().wait_event(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_START_FILE: {
            const auto *start = static_cast<mpv_event_start_file *>(event->data);
            // setUrl sets m_awaitingStart until the new file's START_FILE arrives. Until then,
            // events left over from the replaced file are ignored. For example, replacing file A
            // with file B produces END_FILE for A, which is skipped; B's START_FILE then clears
            // the flag and records B's entry id.
            m_awaitingStart = false;
            m_entryId = start->playlist_entry_id;
            m_phase = Phase::Opening;
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (!m_awaitingStart) {
                m_phase = Phase::Loaded;
                emit fileLoaded();
            }
            break;
        case MPV_EVENT_SEEK:
            // Only seeks on a loaded file count. The start position applied while a file opens
            // produces no seeked signal.
            m_seekPending = m_phase == Phase::Loaded;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (m_awaitingStart)
                break;
            emit playbackRestarted();
            if (m_seekPending) {
                m_seekPending = false;
                emit seeked(position());
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // An END_FILE for any other playlist entry is ignored. Reasons other than error and
            // end of file, such as a stop, only set the phase to Idle and emit nothing.
            if (m_awaitingStart || end->playlist_entry_id != m_entryId)
                break;
            m_phase = Phase::Idle;
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                emit openFailed(QString::fromUtf8(mpv().error_string(end->error)));
            else if (end->reason == MPV_END_FILE_REASON_EOF)
                emit ended();
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *change = static_cast<mpv_event_property *>(event->data);
            if (change->format == MPV_FORMAT_FLAG && std::string_view(change->name) == "pause")
                emit pausedChanged(*static_cast<int *>(change->data) != 0);
            break;
        }
        default:
            break;
        }
    }
    // State is reported once per drain, so a batch of many events yields at most one
    // playStateChanged.
    reportState();
}

void MpvPlayer::reportState()
{
    const PlayState state = playState();
    if (state == m_reportedState)
        return;
    m_reportedState = state;
    emit playStateChanged(state);
}

void MpvPlayer::setUrl(const std::string &path, double startSeconds)
{
    m_url = path;
    if (!m_handle)
        return;
    m_stopped = false;
    m_phase = Phase::Opening;
    m_awaitingStart = true;
    m_seekPending = false;
    // Unpausing first makes a new file start playing even when the previous one was paused or
    // stopped.
    mpv().set_property_string(m_handle, "pause", "no");
    // mpv takes file names as bytes, so names that are not UTF-8 open too.
    // A start given with the file applies to this file only, and the picture
    // never shows the beginning first.
    std::string options;
    if (startSeconds > 0) {
        char buf[64];
        // to_chars writes the shortest form that reads back to the same double, so 90.5 becomes
        // "start=90.5". A start of 0 or less adds no option, and the file starts at the beginning.
        const auto end = std::to_chars(buf, buf + sizeof buf, startSeconds).ptr;
        options = "start=" + std::string(buf, end);
    }
    // When there is no start option, the null in that slot ends the argument list early.
    const char *args[] = {"loadfile", path.c_str(), "replace",
                          options.empty() ? nullptr : options.c_str(), nullptr};
    // A refused loadfile produces no START_FILE or END_FILE, so the state goes back to Idle here.
    // urlChanged is still emitted.
    if (mpv().command(m_handle, args) < 0) {
        m_awaitingStart = false;
        m_phase = Phase::Idle;
    }
    emit urlChanged();
    reportState();
}

bool MpvPlayer::pausedFlag() const
{
    int flag = 0;
    if (m_handle)
        mpv().get_property(m_handle, "pause", MPV_FORMAT_FLAG, &flag);
    return flag != 0;
}

PlayState MpvPlayer::playState() const
{
    if (!m_handle)
        return PlayState::Undefined;
    // m_stopped overrides mpv's state. After stop(), the file is still loaded and merely paused at
    // 0, yet this reports Stopped.
    if (m_phase == Phase::Idle || m_stopped)
        return PlayState::Stopped;
    if (m_phase == Phase::Opening)
        return PlayState::Opening;
    return pausedFlag() ? PlayState::Paused : PlayState::Playing;
}

QString MpvPlayer::status() const
{
    // Without a URL the status is empty. Otherwise it is a word for the state followed by the
    // file's name, and Undefined shares Stopped's word.
    if (m_url.empty())
        return {};
    const char *word = "已停止";
    switch (playState()) {
    case PlayState::Opening: word = "正在打开"; break;
    case PlayState::Playing: word = "正在播放"; break;
    case PlayState::Paused: word = "已暂停"; break;
    default: break;
    }
    return QString::fromUtf8(word) + QStringLiteral(": ") +
           QString::fromUtf8(fileNameOf(m_url, true));
}

void MpvPlayer::play()
{
    if (!m_handle || m_phase == Phase::Idle)
        return;
    m_stopped = false;
    mpv().set_property_string(m_handle, "pause", "no");
    reportState();
}

void MpvPlayer::pause()
{
    if (!m_handle || m_phase == Phase::Idle)
        return;
    mpv().set_property_string(m_handle, "pause", "yes");
    reportState();
}

void MpvPlayer::stop()
{
    if (!m_handle || m_phase == Phase::Idle)
        return;
    // mpv has no loaded-but-stopped state. Stopping therefore pauses, seeks to 0 and marks
    // m_stopped, which holds until play() or a new setUrl.
    mpv().set_property_string(m_handle, "pause", "yes");
    setPosition(0);
    m_stopped = true;
    reportState();
}

void MpvPlayer::unload()
{
    if (!m_handle)
        return;
    const char *args[] = {"stop", nullptr};
    mpv().command(m_handle, args);
    // The flags are cleared so a later END_FILE for the unloaded entry emits nothing. With the
    // stop reason, it would only set Idle again.
    m_phase = Phase::Idle;
    m_stopped = false;
    m_awaitingStart = false;
    m_seekPending = false;
    m_url.clear();
    emit urlChanged();
    reportState();
}

double MpvPlayer::position() const
{
    if (!m_handle || m_phase == Phase::Idle)
        return 0;
    double seconds = 0;
    if (mpv().get_property(m_handle, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // Returns 0 while mpv cannot report a position. A slightly negative time-pos near the start is
    // also clamped to 0.
    return std::max(0.0, seconds);
}

void MpvPlayer::setPosition(double seconds)
{
    if (!m_handle || m_phase == Phase::Idle)
        return;
    // Negative targets become 0. std::to_string writes six decimals, so 12.5 becomes "12.500000".
    const std::string target = std::to_string(std::max(0.0, seconds));
    const char *args[] = {"seek", target.c_str(), "absolute", nullptr};
    mpv().command(m_handle, args);
}

int MpvPlayer::duration() const
{
    if (!m_handle || m_phase == Phase::Idle)
        return 0;
    double seconds = 0;
    if (mpv().get_property(m_handle, "duration", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return 0;
    // The length is truncated to whole seconds: 125.9 gives 125. An unknown or zero length gives
    // 0.
    return seconds > 0 ? static_cast<int>(seconds) : 0;
}

int MpvPlayer::setVolume(int volume)
{
    if (!m_handle)
        return 0;
    // mpv refuses a value past volume-max instead of clamping it.
    double value = std::clamp(volume, 0, 100);
    mpv().set_property(m_handle, "volume", MPV_FORMAT_DOUBLE, &value);
    // The value read back is what mpv holds, rounded. That value is returned, and volumeChanged
    // fires only when it differs from the last value reported.
    const int readBack = this->volume();
    if (readBack != m_reportedVolume) {
        m_reportedVolume = readBack;
        emit volumeChanged(readBack);
    }
    return readBack;
}

int MpvPlayer::volume() const
{
    double value = 0;
    if (!m_handle || mpv().get_property(m_handle, "volume", MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return static_cast<int>(std::lround(value));
}

void MpvPlayer::setPlayCount(int count)
{
    if (m_handle)
        mpv().set_property_string(m_handle, "loop-file", count > 1 ? "inf" : "no");
}

int64_t MpvPlayer::intProperty(const char *name) const
{
    int64_t value = 0;
    if (m_handle)
        mpv().get_property(m_handle, name, MPV_FORMAT_INT64, &value);
    return value;
}

} // namespace vesk
