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

bool TaskbarProgress::isAnimating() const
{
    return m_timer->isActive();
}

void TaskbarProgress::startRefreshAnimation()
{
    m_timer->start();
    setProgressState(ProgressState::Normal);
}

void TaskbarProgress::stopRefreshAnimation()
{
    m_timer->stop();
    m_counter = 0;
    setProgressState(ProgressState::None);
}

void TaskbarProgress::tick()
{
    m_counter = nextCounter(m_counter);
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
