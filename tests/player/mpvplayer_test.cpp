// The embedded player on a real mpv handle with null outputs, playing clips
// made with ffmpeg.
#include "player/mpvplayer.h"
#include "player/playerrules.h"

#include "support/clips.h"
#include "support/coreapp.h"
#include "support/testhome.h"
#include "support/waitfor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// Counts a signal's emissions while it lives.
struct Counter {
    // The context object owns the connection, so it ends when the Counter is destroyed and the
    // lambda never touches a freed counter.
    template <typename Signal> Counter(MpvPlayer *player, Signal signal)
    {
        QObject::connect(player, signal, &context, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
    QObject context;
};

// The shared clips, plus a copy under a GBK name and a text file named as a video.
struct Clips {
    fs::path clip, longClip, gbkName, notVideo;
};

const Clips &clips()
{
    // Built once per test process on the first call. overwrite_existing keeps the copy from
    // failing if the GBK-named file is already in the shared folder.
    static const Clips c = [] {
        const test::SharedClips &shared = test::sharedClips();
        Clips made{shared.clip, shared.longClip, shared.folder / "\xb2\xe2\xca\xd4.mp4", // "测试" in GBK
                   shared.folder / "notes.mp4"};
        fs::copy_file(made.clip, made.gbkName, fs::copy_options::overwrite_existing);
        test::writeFile(made.notVideo, "a text file with a video extension\n");
        return made;
    }();
    return c;
}

class MpvPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::coreApp();
        // Called here so the extra files exist before any test opens them.
        clips();
        ASSERT_TRUE(player.create("null", "null"));
    }

    // Opens a file and waits until it has loaded (or failed).
    bool open(const fs::path &path)
    {
        Counter loaded(&player, &MpvPlayer::fileLoaded);
        Counter failed(&player, &MpvPlayer::openFailed);
        player.setUrl(path.string());
        // Returns false both on timeout and when openFailed came instead of fileLoaded.
        return test::waitFor([&] { return loaded.count() > 0 || failed.count() > 0; }) &&
               loaded.count() > 0;
    }

    bool positionNear(double target)
    {
        return test::waitFor([&] { return std::abs(player.position() - target) < 0.5; });
    }

    MpvPlayer player;
};

} // namespace

TEST_F(MpvPlayerTest, PlayStatesAndStatusText)
{
    // setUrl returns at once with the player in Opening; the status text names only the file, not
    // its folder.
    player.setUrl(clips().clip.string());
    EXPECT_EQ(player.playState(), PlayState::Opening);
    EXPECT_EQ(player.status(), QStringLiteral("正在打开: clip.mp4"));

    Counter loaded(&player, &MpvPlayer::fileLoaded);
    ASSERT_TRUE(test::waitFor([&] { return loaded.count() > 0; }));
    EXPECT_EQ(player.playState(), PlayState::Playing);
    EXPECT_EQ(player.status(), QStringLiteral("正在播放: clip.mp4"));
    // The short clip lasts 2 s.
    EXPECT_EQ(player.duration(), 2);

    player.pause();
    EXPECT_EQ(player.playState(), PlayState::Paused);
    EXPECT_EQ(player.status(), QStringLiteral("已暂停: clip.mp4"));
    player.play();
    EXPECT_EQ(player.playState(), PlayState::Playing);

    player.stop();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_EQ(player.status(), QStringLiteral("已停止: clip.mp4"));
    EXPECT_TRUE(positionNear(0));
    player.play(); // starts again from the beginning
    EXPECT_EQ(player.playState(), PlayState::Playing);

    player.unload();
    EXPECT_EQ(player.playState(), PlayState::Stopped);
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_EQ(player.status(), QString());
}

TEST_F(MpvPlayerTest, VolumeIsReadBackWithinZeroToHundred)
{
    // setVolume returns the value read back, clamped to 0..100: 105 gives 100 and -3 gives 0.
    EXPECT_EQ(player.setVolume(105), 100);
    EXPECT_EQ(player.setVolume(-3), 0);
    EXPECT_EQ(player.setVolume(40), 40);
    EXPECT_EQ(player.volume(), 40);
    // Up-arrow on a muted player: 0 + 5
    player.setVolume(0);
    EXPECT_EQ(player.setVolume(player.volume() + 5), 5);
}

TEST_F(MpvPlayerTest, WheelSeeksByAHundredthOfTheDuration)
{
    ASSERT_TRUE(open(clips().longClip));
    EXPECT_EQ(player.duration(), 3725);
    player.pause();

    // From 0 with a delta of -120, the target is 3725 / 100 = 37.25 s forward. From 100 with +120
    // it is 100 - 37.25 = 62.75, so a negative delta moves forward.
    player.setPosition(wheelSeekTarget(player.position(), player.duration(), -120));
    EXPECT_TRUE(positionNear(37.25)) << player.position();
    player.setPosition(100);
    ASSERT_TRUE(positionNear(100));
    player.setPosition(wheelSeekTarget(player.position(), player.duration(), 120));
    EXPECT_TRUE(positionNear(62.75)) << player.position();
    EXPECT_EQ(player.playState(), PlayState::Paused); // seeking keeps the pause
}

TEST_F(MpvPlayerTest, ReplacingTheFileKeepsPlayingTheNewOne)
{
    Counter failed(&player, &MpvPlayer::openFailed);
    ASSERT_TRUE(open(clips().clip));
    ASSERT_TRUE(open(clips().longClip));
    // the first file's end arrives after the second was asked for
    EXPECT_TRUE(test::waitFor([&] { return player.duration() == 3725; }));
    // Handles any pending event from the first file's end before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.playState(), PlayState::Playing);
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(MpvPlayerTest, NamesThatAreNotUtf8PlayAndNonVideosFail)
{
    Counter failed(&player, &MpvPlayer::openFailed);
    EXPECT_TRUE(open(clips().gbkName));
    EXPECT_EQ(player.duration(), 2);
    EXPECT_EQ(failed.count(), 0);

    // The text file fails to open, openFailed fires once, and the player falls back to Stopped.
    EXPECT_FALSE(open(clips().notVideo));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(player.playState(), PlayState::Stopped);
}

TEST_F(MpvPlayerTest, APlayCountAboveOneStartsTheFileAgain)
{
    // A play count far above one, so the clip keeps starting again during the test.
    player.setPlayCount(200000);
    ASSERT_TRUE(open(clips().clip));
    // Waiting until past 1.5 s first ensures that the later drop below 1.0 comes from a restart,
    // not from the opening frames.
    ASSERT_TRUE(test::waitFor([&] { return player.position() > 1.5; }));
    // past the end of the two-second clip it plays on from the start
    EXPECT_TRUE(test::waitFor([&] { return player.position() < 1.0; }));
    EXPECT_EQ(player.playState(), PlayState::Playing);
}
