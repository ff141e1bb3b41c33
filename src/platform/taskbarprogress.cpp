/*
 * Forwards taskbar progress to an optional sink and keeps the last state and value for the
 * getters; a timer calls tick() every 100 ms to step the refresh bar.
 */
#include "platform/taskbarprogress.h"

#include <QTimer>

namespace vesk
{

TaskbarProgress::TaskbarProgress(std::unique_ptr<TaskbarProgressSink> sink, QObject *parent)
    : QObject(parent), m_sink(std::move(sink)), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("任务栏时钟"));
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &TaskbarProgress::tick);
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::useTimer(QTimer *timer)
{
    if (!timer || timer == m_timer)
        return;
    // Carries over whether the old timer was running, so a swap during a refresh keeps the bar
    // moving.
    const bool active = m_timer && m_timer->isActive();
    // Only the constructor's own timer is deleted; a window's timer is just disconnected from
    // tick().
    if (m_timer && m_timer->parent() == this)
        delete m_timer;
    else if (m_timer)
        disconnect(m_timer, nullptr, this, nullptr);
    m_timer = timer;
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &TaskbarProgress::tick);
    if (active)
        m_timer->start();
}

bool TaskbarProgress::isAnimating() const
{
    return m_timer && m_timer->isActive();
}

void TaskbarProgress::startRefreshAnimation()
{
    if (m_timer)
        m_timer->start();
    setProgressState(ProgressState::Normal);
}

void TaskbarProgress::stopRefreshAnimation()
{
    if (m_timer)
        m_timer->stop();
    // Zeroed so the next refresh starts its bar at 2.
    m_counter = 0;
    setProgressState(ProgressState::None);
}

void TaskbarProgress::tick()
{
    m_counter = nextCounter(m_counter);
    // Example: counter 100 gives 102, and the tick after that gives 2.
    setProgressValue(m_counter, 100);
}

void TaskbarProgress::setProgressState(ProgressState state)
{
    m_state = state;
    if (m_sink)
        m_sink->setState(state);
}

void TaskbarProgress::setProgressValue(int done, int total)
{
    m_done = done;
    m_total = total;
    if (m_sink)
        m_sink->setValue(done, total);
}

} // namespace vesk
