// A scripted run for the tests that start the real program on a display
// server that takes no input from outside (a headless Wayland compositor).
// Only when VESK_TEST_DRIVE names a script file; nothing here runs otherwise.
// One step a line:
//   tiles        prints the number of tiles on the library wall
//   play         plays the wall's first tile in the embedded player
//   frame        waits for the player's first drawn frame
//   fullscreen   the player's full-screen button
//   await PATH   waits until the file PATH exists (the test's go-ahead)
// Each step prints one line "drive: ..." on stderr; the last is "drive: done".

#include "app/ui/application.h"
#include "app/ui/mainwindow.h"
#include "browse/ui/covermodel.h"
#include "browse/ui/coverwall.h"
#include "player/playcontroller.h"
#include "player/ui/mpvglwidget.h"
#include "player/ui/playerwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace vesk::ui {

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "drive: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString sizeText(const QWidget *w)
{
    return w ? QStringLiteral("%1x%2").arg(w->width()).arg(w->height()) : QStringLiteral("none");
}

} // namespace

void Application::startTestDrive()
{
    const QString path = qEnvironmentVariable("VESK_TEST_DRIVE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read ") + path);
        return;
    }
    auto steps = std::make_shared<QStringList>(
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    QTimer::singleShot(0, m_window.get(), [this, steps] { runTestDriveStep(steps); });
}

void Application::runTestDriveStep(std::shared_ptr<QStringList> steps)
{
    if (steps->isEmpty()) {
        say(QStringLiteral("done"));
        return;
    }
    const QStringList step = steps->takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto next = [this, steps] {
        QTimer::singleShot(0, m_window.get(), [this, steps] { runTestDriveStep(steps); });
    };
    const QString what = step.value(0);
    auto *video = m_window->findChild<MpvGlWidget *>();
    if (what == QLatin1String("tiles")) {
        say(QStringLiteral("tiles %1").arg(m_wall->libraryModel().rowCount()));
        next();
    } else if (what == QLatin1String("play")) {
        m_player->playTile(m_wall->libraryModel().key(0), PlayWall::Library, 0, false);
        say(QStringLiteral("play"));
        next();
    } else if (what == QLatin1String("frame") && video) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(
            video, &MpvGlWidget::frameDrawn, m_window.get(),
            [video, done, next] {
                if (*done)
                    return;
                *done = true;
                say(QStringLiteral("frame ") + sizeText(video));
                next();
            },
            Qt::SingleShotConnection);
        QTimer::singleShot(60000, m_window.get(), [done] {
            if (!*done)
                say(QStringLiteral("no frame"));
        });
    } else if (what == QLatin1String("fullscreen")) {
        m_playerWindow->fullScreenToggle();
        say(QStringLiteral("fullscreen %1 video %2")
                .arg(m_playback.player.fillMode ? QStringLiteral("on") : QStringLiteral("off"),
                     sizeText(video)));
        next();
    } else if (what == QLatin1String("await")) {
        const QString file = step.value(1);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, file, next, poll] {
            if (QFileInfo::exists(file)) {
                say(QStringLiteral("awaited"));
                next();
                *poll = nullptr; // breaks the cycle
                return;
            }
            QTimer::singleShot(100, m_window.get(), [poll] {
                if (*poll)
                    (*poll)();
            });
        };
        (*poll)();
    } else {
        say(QStringLiteral("unknown step ") + what);
        next();
    }
}

} // namespace vesk::ui
