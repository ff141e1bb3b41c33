// Page 3 of the main tab (the transport controls) and the two surfaces that
// sit over it while a video plays: the video surface that will carry the
// player, and the overlay that catches input over the video.

#include "player/ui/playerpage.h"

#include "widgets/controls.h"

namespace vesk::ui
{

QFrame *buildPlayerPage(QWidget *page)
{
    QFrame *g = pictureBox(page, "图片框EX_控制分组", QRect(48, 480, 584, 72), "controlGroup");
    auto *play = pictureButton(g, "超级按钮_播放", QRect(0, 32, 40, 40), IconKind::Play);
    auto *pause = pictureButton(g, "超级按钮_暂停", QRect(0, 32, 40, 40), IconKind::Pause);
    pictureButton(g, "超级按钮_停止", QRect(40, 32, 40, 40), IconKind::Stop);
    pictureButton(g, "超级按钮_后退", QRect(80, 32, 40, 40), IconKind::SeekBack);
    pictureButton(g, "超级按钮_前进", QRect(120, 32, 40, 40), IconKind::SeekForward);
    pictureButton(g, "超级按钮_返回", QRect(160, 32, 40, 40), IconKind::Back);
    play->lower();
    pause->raise();
    pause->hide(); // shown only while a video plays
    label(g, "标签_开始时间", QRect(208, 44, 50, 16), QStringLiteral("00:00:00"), "time")
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(g, "标签_时间间隔", QRect(259, 44, 8, 16), QStringLiteral("/"), "time")
        ->setAlignment(Qt::AlignCenter);
    label(g, "标签_结束时间", QRect(267, 45, 56, 16), QStringLiteral("00:00:00"), "time");
    slider(g, "滑块条_进度", QRect(-6, 8, 286, 16), 0, 100);
    pictureButton(g, "超级按钮_音量", QRect(294, 7, 16, 16), IconKind::Volume, true);
    slider(g, "滑块条_音量", QRect(312, 8, 90, 16), 0, 100);
    pictureBox(g, "图片框_分割线", QRect(200, 31, 1024, 2), "divider");
    auto *resolution = pictureButton(g, "超级按钮_分辨率", QRect(384, 32, 56, 40), IconKind::None);
    setRole(resolution, "text");
    resolution->setText(QStringLiteral("1080P"));
    // placed beside 超级按钮_分辨率 by the player window as the group resizes
    auto *restart = pictureButton(g, "超级按钮_从头播放", QRect(304, 32, 76, 40), IconKind::None);
    setRole(restart, "text");
    restart->setText(u8("从头播放"));
    pictureButton(g, "超级按钮_信息", QRect(440, 32, 40, 40), IconKind::Info);
    pictureButton(g, "超级按钮_置顶", QRect(480, 32, 40, 40), IconKind::OnTop, true);
    pictureButton(g, "超级按钮_全屏", QRect(520, 32, 40, 40), IconKind::Fullscreen);
    // the transport icons are drawn white on the dark bar in both skins
    for (QToolButton *b : g->findChildren<QToolButton *>())
        b->setProperty("veskFixedWhite", true);
    return g;
}

PlayerSurfaces buildPlayerSurfaces(QWidget *window)
{
    PlayerSurfaces out;
    out.video = new QWidget(window);
    out.video->setObjectName(u8("视频窗口"));
    out.video->setAttribute(Qt::WA_StyledBackground);
    out.video->setStyleSheet(QStringLiteral("background: #000000;"));
    out.video->setGeometry(50, 50, 380, 250);
    out.video->hide();

    out.overlay = new QWidget(window);
    out.overlay->setObjectName(u8("遮挡窗口"));
    out.overlay->setGeometry(50, 50, 721, 464);
    out.overlay->hide();
    auto *surface = pictureBox(out.overlay, "图片框_遮挡", QRect(448, 216, 200, 104), "plain");
    surface->setFocusPolicy(Qt::StrongFocus);

    auto *info = pictureBox(out.overlay, "图片框_媒体信息", QRect(74, 2, 392, 464), "panel");
    pictureButton(info, "超级按钮_媒体信息关闭", QRect(360, 0, 32, 32), IconKind::Close);
    auto *title =
        pictureButton(info, "超级按钮_VESK文件信息", QRect(0, 4, 144, 24), IconKind::None);
    setRole(title, "title");
    title->setText(u8("文件信息"));
    auto *inner = pictureBox(info, "图片框_设置窗口3", QRect(1, 32, 390, 431), "panelInner");
    auto *text = label(inner, "标签_媒体信息", QRect(24, 8, 351, 416), QString());
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->hide();

    // the overlay's own frame only carries the volume label; it never takes input
    auto *frame = pictureBox(out.overlay, "窗口EX1", QRect(4, 4, 24, 24), "plain");
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *volume = label(frame, "标签_音量", QRect(8, 65, 220, 44), QString(), "volume");
    volume->hide();
    return out;
}

} // namespace vesk::ui
