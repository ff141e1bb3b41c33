/*
 * Tests TaskbarProgress through a sink that turns each setState and setValue into a line of text,
 * so the exact sequence sent to the desktop can be compared. The refresh animation adds two to a
 * counter per tick and starts over after 102, and nextCounter is checked on its own against that
 * rule. Playback state and value pass straight to the sink, and ticks can also be driven by a
 * timer the window owns. Tests that need a timer build their own QCoreApplication first.
 */
#include "platform/taskbarprogress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <vector>

using vesk::ProgressState;
using vesk::TaskbarProgress;

namespace
{

// Records what would reach the desktop.
struct RecordingSink : vesk::TaskbarProgressSink {
    // Not owned: it points at the test's vector, which outlives the sink.
    std::vector<std::string> *log;
    explicit RecordingSink(std::vector<std::string> *out) : log(out) {}
    void setState(ProgressState state) override
    {
        // Logged as the enum's integer. The tests expect Normal as 2 and None as 0.
        log->push_back("state " + std::to_string(int(state)));
    }
    void setValue(int done, int total) override
    {
        log->push_back(std::to_string(done) + "/" + std::to_string(total));
    }
};

} // namespace

TEST(TaskbarProgress, RefreshBarRunsInStepsOfTwoAndStartsOverAfter102)
{
    int argc = 1;
    char name[] = "test_platform";
    char *argv[] = {name, nullptr};
    // TaskbarProgress's timer is a QTimer, which needs an application object.
    QCoreApplication app(argc, argv);

    std::vector<std::string> log;
    TaskbarProgress progress(std::make_unique<RecordingSink>(&log));
    EXPECT_EQ(progress.timer()->objectName(), QStringLiteral("任务栏时钟"));
    EXPECT_EQ(progress.timer()->interval(), 100);

    progress.startRefreshAnimation();
    EXPECT_TRUE(progress.isAnimating());
    EXPECT_EQ(progress.state(), ProgressState::Normal);
    // Starting the animation sends only the state. No value is sent before the first tick.
    ASSERT_EQ(log, std::vector<std::string>{"state 2"});

    std::vector<int> values;
    // After 50 ticks the value is 100, after 51 it is 102, and nextCounter(102) gives 2. log[0] is
    // the state line, so log[i] holds the value from tick i, always sent with total 100, even as
    // "102/100".
    for (int i = 0; i < 53; ++i) {
        progress.tick();
        values.push_back(progress.value());
    }
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 4);
    EXPECT_EQ(values[49], 100);
    EXPECT_EQ(values[50], 102); // after 51 ticks
    EXPECT_EQ(values[51], 2);   // the next tick starts over
    EXPECT_EQ(values[52], 4);
    EXPECT_EQ(log[51], "102/100");
    EXPECT_EQ(log[52], "2/100");

    progress.stopRefreshAnimation();
    EXPECT_FALSE(progress.isAnimating());
    // Stopping resets the counter to 0 and sends the None state.
    EXPECT_EQ(progress.counter(), 0);
    EXPECT_EQ(log.back(), "state 0");

    // A new refresh starts from 2 again.
    progress.startRefreshAnimation();
    progress.tick();
    EXPECT_EQ(progress.value(), 2);
    progress.stopRefreshAnimation();
}

TEST(TaskbarProgress, CounterRule)
{
    // (counter before, counter after): above 100 means start over.
    const std::pair<int, int> cases[] = {{0, 2}, {98, 100}, {100, 102}, {101, 2}, {102, 2}};
    for (const auto &[before, after] : cases)
        EXPECT_EQ(TaskbarProgress::nextCounter(before), after) << before;
}

TEST(TaskbarProgress, PlaybackValueAndStateGoStraightThroughWithoutSink)
{
    std::vector<std::string> log;
    TaskbarProgress withSink(std::make_unique<RecordingSink>(&log));
    withSink.setProgressState(ProgressState::Normal);
    withSink.setProgressValue(37, 100);
    withSink.setProgressState(ProgressState::None);
    EXPECT_EQ(log, (std::vector<std::string>{"state 2", "37/100", "state 0"}));

    // No desktop service: the values are kept, nothing else happens.
    TaskbarProgress bare;
    bare.setProgressState(ProgressState::Normal);
    bare.setProgressValue(5, 100);
    EXPECT_EQ(bare.value(), 5);
    EXPECT_EQ(bare.state(), ProgressState::Normal);
}

TEST(TaskbarProgress, WindowTimerDrivesTheBar)
{
    int argc = 1;
    char name[] = "test_platform";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QObject window;
    auto *clock = new QTimer(&window);
    clock->setObjectName(QStringLiteral("任务栏时钟"));
    std::vector<std::string> log;
    TaskbarProgress progress(std::make_unique<RecordingSink>(&log));
    // useTimer adopts the window's timer in place of the built-in one and sets its interval to
    // 100.
    progress.useTimer(clock);
    EXPECT_EQ(progress.timer(), clock);
    EXPECT_EQ(clock->interval(), 100);

    progress.startRefreshAnimation();
    EXPECT_TRUE(clock->isActive());
    // Emits timeout directly, so one tick runs without waiting 100 ms for the timer.
    QMetaObject::invokeMethod(clock, "timeout", Qt::DirectConnection);
    EXPECT_EQ(progress.value(), 2);
    progress.stopRefreshAnimation();
    EXPECT_FALSE(clock->isActive());
}
