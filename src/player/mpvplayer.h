#pragma once
// The embedded player: one libmpv handle, created on the first embedded play
// and kept for the rest of the run. It offers what the play controller and
// the player page need, in their units: seconds, volume 0..100, play states
// 1 stopped, 2 paused, 3 playing.
//
// mpv runs its own threads. Its wakeup callback only posts a queued call to
// this object's thread, which then drains the event queue, so every signal
// arrives on the thread that owns the player and nothing polls.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

struct mpv_handle;

namespace vesk
{

// Opening is neither paused nor playing, like any other value outside 1..3.
enum class PlayState { Undefined = 0, Stopped = 1, Paused = 2, Playing = 3, Opening = 9 };

class MpvPlayer : public QObject
{
    Q_OBJECT

public:
    explicit MpvPlayer(QObject *parent = nullptr);
    ~MpvPlayer() override;

    // Creates and initialises the handle with the given video and audio
    // outputs ("libmpv" draws through the render API; tests use "null").
    // mpv's on-screen controller, key bindings and window input are off and
    // the volume stops at 100. False when mpv refuses; every other call then
    // does nothing and reads zero or empty.
    bool create(const std::string &videoOutput, const std::string &audioOutput);
    [[nodiscard]] bool isCreated() const { return m_handle != nullptr; }
    [[nodiscard]] mpv_handle *handle() const { return m_handle; }

    // Opens the file at path (bytes, any name the file system has) in place
    // of the current one and starts playing it, at startSeconds when that is
    // more than 0 (the first frame shown is already there).
    void setUrl(const std::string &path, double startSeconds = 0);
    // The file given last is open and its position and duration can be read.
    [[nodiscard]] bool isLoaded() const { return m_phase == Phase::Loaded && !m_awaitingStart; }
    [[nodiscard]] const std::string &url() const { return m_url; }

    [[nodiscard]] PlayState playState() const;
    // Short text for the window title: "正在打开", "正在播放", "已暂停" or
    // "已停止", then ": " and the file's name; empty before the first file.
    [[nodiscard]] QString status() const;

    void play();
    void pause();
    // Rewinds and holds the file; play() starts it again from the beginning.
    void stop();
    // Closes the file so nothing decodes any more (the player is closed).
    void unload();

    // Seconds; 0 while nothing is loaded.
    [[nodiscard]] double position() const;
    void setPosition(double seconds);
    // Whole seconds, truncated; 0 while unknown.
    [[nodiscard]] int duration() const;

    // Written values are kept within 0..100; returns the volume read back.
    int setVolume(int volume);
    [[nodiscard]] int volume() const;

    // More than one play makes the file start again when it ends.
    void setPlayCount(int count);

    // Raw property reads for the benchmarks (frame-drop-count and the like).
    [[nodiscard]] int64_t intProperty(const char *name) const;

signals:
    // The file changed: a new one was set, or the player was unloaded.
    void urlChanged();
    // playState() reads differently than when last reported.
    void playStateChanged(vesk::PlayState state);
    // The volume read back changed (0..100).
    void volumeChanged(int volume);
    // A seek (ours, or the loop going back to the start) has landed here.
    void seeked(double seconds);
    void fileLoaded();
    // The first frame after opening or seeking has been decoded.
    void playbackRestarted();
    // The file played to its end and nothing follows it (it does not start
    // again by itself).
    void ended();
    // mpv could not open or decode the file it was given.
    void openFailed(const QString &reason);
    // The pause flag changed, whoever changed it (a button, a key, the desktop).
    void pausedChanged(bool paused);
    // The handle is about to go: a render context made on it must be freed now.
    void aboutToClose();

private:
    enum class Phase { Idle, Opening, Loaded };
    static void onWakeup(void *self);
    void drainEvents();
    bool pausedFlag() const;
    // Emits playStateChanged when the state moved since the last report.
    void reportState();

    mpv_handle *m_handle = nullptr;
    std::atomic<bool> m_wakePending{false};
    std::string m_url;
    Phase m_phase = Phase::Idle;
    bool m_stopped = false;
    // After setUrl the old file's end is still on its way; it must not be
    // taken for the end of the new one.
    bool m_awaitingStart = false;
    int64_t m_entryId = -1;
    bool m_seekPending = false;
    PlayState m_reportedState = PlayState::Undefined;
    int m_reportedVolume = -1;
};

} // namespace vesk
