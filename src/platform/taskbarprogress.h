#pragma once
// The progress shown on the program's taskbar/dock entry: a running bar
// while a library refresh works, and the playback position while a video
// plays. One object; the desktop side is a sink so the logic runs without
// any desktop service.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vesk
{

enum class ProgressState { None = 0, Normal = 2 };

// Where the progress goes (a D-Bus launcher entry on the desktop, nothing in
// tests). Calls arrive on the UI thread.
class TaskbarProgressSink
{
public:
    virtual ~TaskbarProgressSink() = default;
    virtual void setState(ProgressState state) = 0;
    virtual void setValue(int done, int total) = 0;
};

class TaskbarProgress : public QObject
{
    Q_OBJECT
public:
    // The refresh bar's step per tick and period.
    static constexpr int kStep = 2;
    static constexpr int kTickMs = 100;

    // Without a sink the object still keeps its state (nothing is shown).
    explicit TaskbarProgress(std::unique_ptr<TaskbarProgressSink> sink = nullptr,
                             QObject *parent = nullptr);
    ~TaskbarProgress() override;

    // The counter after one tick: above 100 it starts over, then +2, so the
    // bar runs 2, 4, ..., 102, 2, ...
    static int nextCounter(int counter) { return (counter > 100 ? 0 : counter) + kStep; }

    // A refresh begins: the timer 任务栏时钟 starts (100 ms), state Normal.
    void startRefreshAnimation();
    // A refresh ends: timer stops, counter 0, state None.
    void stopRefreshAnimation();

    // Used directly by the player (state Normal on open, None on close,
    // value = percent played of 100 on every play tick).
    void setProgressState(ProgressState state);
    void setProgressValue(int done, int total);

    int counter() const { return m_counter; }
    bool isAnimating() const;
    ProgressState state() const { return m_state; }
    int value() const { return m_done; }
    int total() const { return m_total; }
    QTimer *timer() const { return m_timer; }
    // Drives the bar with the window's own 任务栏时钟 instead of a private
    // timer, so that the window's timer is the one that runs during a refresh.
    void useTimer(QTimer *timer);

public slots:
    // One step of the refresh bar (what 任务栏时钟 runs every 100 ms).
    void tick();

private:
    std::unique_ptr<TaskbarProgressSink> m_sink;
    QPointer<QTimer> m_timer;
    int m_counter = 0;
    ProgressState m_state = ProgressState::None;
    int m_done = 0;
    int m_total = 100;
};

} // namespace vesk
