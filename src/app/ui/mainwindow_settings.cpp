// Page 2 of the main tab: the settings tab 选择夹_设置 with every option of
// the program, the picture folders and the about page.

#include "core/state.h"
#include "widgets/controls.h"
#include "widgets/hoverhint.h"
#include "app/ui/mainwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vesk::ui
{

namespace
{

// Adds a heading label and then a frame in the card role to the page's column, in that order, and
// returns the empty frame for the caller to lay out.
QFrame *card(QWidget *page, QVBoxLayout *column, const QString &title)
{
    auto *heading = new QLabel(title, page);
    setRole(heading, "heading");
    column->addWidget(heading);
    auto *frame = new QFrame(page);
    setRole(frame, "card");
    column->addWidget(frame);
    return frame;
}

// Creating the grid with the card as parent installs it as the card's layout. Column 0 keeps at
// least 120 pixels for labels, and column 2 takes all spare width, so the notes placed there wrap
// in the room left beside the controls.
QGridLayout *cardGrid(QFrame *card)
{
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(2, 1);
    return grid;
}

// The page's top-level vertical layout, installed on the page by its constructor; each page builds
// one before adding cards.
QVBoxLayout *pageColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 20, 32, 24);
    column->setSpacing(10);
    return column;
}

// Wrapped text in the muted role, used for the explanations in column 2 of each card.
QLabel *note(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    setRole(l, "muted");
    l->setWordWrap(true);
    return l;
}

// Returns count numbers as text, starting at zero: numbers(7, 5) gives 0, 5, 10 up to 30. A count
// of zero or less gives an empty list.
QStringList numbers(int count, int step)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::number(i * step);
    return out;
}

} // namespace

// Builds the settings tab with five pages in a fixed order: general, library, pictures, about and
// an empty last page, so any code that addresses a page by index depends on that order. Controls
// are created with object names, and the settings controller and the note setters below find them
// again by those names. A renamed control makes those lookups return nothing, and the callers here
// then skip it.
void MainWindow::buildSettingsPage(QWidget *page)
{
    m_settingsTab = makeControl<QTabWidget>(page, "选择夹_设置", QRect(72, 40, 880, 600));
    m_settingsTab->setDocumentMode(true);
    m_settingsTab->setUsesScrollButtons(false);

    // general: look and window
    auto *general = new QWidget;
    setRole(general, "page");
    {
        auto *column = pageColumn(general);
        auto *look = cardGrid(card(general, column, u8("外观")));
        look->addWidget(label(general, "标签_程序皮肤", {}, u8("程序皮肤")), 0, 0);
        look->addWidget(comboBox(general, "下拉框_皮肤", {}, {u8("黑色"), u8("白色")}, 0), 0, 1);
        look->addWidget(note(general, u8("切换后立即生效")), 0, 2);
        look->addWidget(label(general, "标签_封面圆角度", {}, u8("封面圆角度")), 1, 0);
        // Radius choices run from 0 to 30 in steps of 5, with index 2 (10) preselected. The
        // settings controller turns the index back into pixels by multiplying by 5, so the list's
        // step has to stay 5.
        look->addWidget(comboBox(general, "下拉框_封面圆角度", {}, numbers(7, 5), 2), 1, 1);
        look->addWidget(note(general, u8("封面四角的圆角半径(像素)")), 1, 2);
        look->addWidget(label(general, "标签_背景模糊度", {}, u8("背景模糊度")), 2, 0);
        // Blur choices run from 0 to 50 in steps of 5, with index 6 (30) preselected; the same
        // index-times-5 rule applies.
        look->addWidget(comboBox(general, "下拉框_背景模糊度", {}, numbers(11, 5), 6), 2, 1);
        look->addWidget(note(general, u8("窗口背景图片的模糊强度")), 2, 2);

        auto *window = cardGrid(card(general, column, u8("窗口")));
        QStringList keys;
        for (int i = 1; i <= 12; ++i)
            keys << QStringLiteral("F%1").arg(i);
        window->addWidget(label(general, "标签_呼出快捷键", {}, u8("呼出快捷键")), 0, 0);
        // F1 to F12, with F1 preselected.
        window->addWidget(comboBox(general, "下拉框_热键", {}, keys, 0), 0, 1);
        auto *hotkeyNote = note(general, u8("全局按键,显示或隐藏主窗口"));
        // Named so that showHotkeyMissingNote and showHotkeyTrigger can replace its text later.
        hotkeyNote->setObjectName(QStringLiteral("标签_热键说明"));
        window->addWidget(hotkeyNote, 0, 2);
        window->addWidget(checkBox(general, "选择框_开机启动", {}, u8("开机时自动启动")), 1, 0, 1,
                          3);
        // The tray box spans only two columns, leaving column 2 free for the tray note beside it.
        window->addWidget(
            checkBox(general, "选择框_最小化到托盘", {}, u8("关闭窗口时最小化到托盘")), 2, 0, 1, 2);
        // Filled in and shown only on a desktop without a tray.
        auto *trayNote = note(general, QString());
        trayNote->setObjectName(QStringLiteral("标签_托盘说明"));
        trayNote->hide();
        window->addWidget(trayNote, 2, 2);
        window->addWidget(
            checkBox(general, "选择框_最大化不遮任务栏", {}, u8("最大化时不遮挡任务栏")), 3, 0, 1,
            3);
        auto *hintsBox = checkBox(general, "选择框_打开提示", {}, u8("显示鼠标悬停提示"));
        hintsBox->setChecked(true);
        window->addWidget(hintsBox, 4, 0, 1, 3);
        // The box is handed to the hint helper already checked.
        m_hints->setEnabledBox(hintsBox);
        // Refreshes, preview runs and the folder watch end out of sight while
        // the window sits in the tray: a desktop notification says so.
        auto *notifyBox = checkBox(general, "选择框_后台完成时通知", {}, u8("后台完成时通知"));
        notifyBox->setChecked(true);
        window->addWidget(notifyBox, 5, 0, 1, 3);
        auto *restart = textButton(general, "按钮_软件重启", {}, u8("重启软件"));
        window->addWidget(restart, 6, 0);
        // Runs after every combo box on this page exists, so each gets the 140-pixel minimum; a
        // combo added below this loop would not.
        for (QComboBox *c : general->findChildren<QComboBox *>())
            c->setMinimumWidth(140);
        column->addStretch(1);
    }
    m_settingsTab->addTab(general, u8("常规设置"));

    // library and playback options
    auto *library = new QWidget;
    setRole(library, "page");
    {
        auto *column = pageColumn(library);
        auto *scan = cardGrid(card(library, column, u8("扫描与浏览")));
        auto *skip = checkBox(library, "选择框_无nfo时跳过", {}, u8("无 nfo 文件时跳过"));
        auto *fromVideo =
            checkBox(library, "选择框_从视频目录扫描", {}, u8("从视频目录扫描封面图片"));
        scan->addWidget(skip, 0, 0, 1, 3);
        scan->addWidget(fromVideo, 1, 0, 1, 3);
        scan->addWidget(checkBox(library, "选择框_显示类别", {}, u8("导航树显示类别")), 2, 0, 1, 3);
        scan->addWidget(checkBox(library, "选择框_显示系列", {}, u8("导航树显示系列")), 3, 0, 1, 3);
        auto *preview = textButton(library, "按钮_生成预览图", {}, u8("生成预览图"));
        auto *stopPreview = textButton(library, "按钮_停止生成预览图", {}, u8("停止"));
        stopPreview->setEnabled(false); // until an extraction runs
        auto *previewRow = new QHBoxLayout;
        previewRow->setContentsMargins(0, 0, 0, 0);
        previewRow->setSpacing(8);
        previewRow->addWidget(preview);
        previewRow->addWidget(stopPreview);
        // The button row fills column 0 of row 4, with the missing-only box and its note in the
        // next two columns.
        scan->addLayout(previewRow, 4, 0);
        auto *missingOnly =
            checkBox(library, "选择框_只截取缺少的预览图", {}, u8("只截取缺少的预览图"));
        scan->addWidget(missingOnly, 4, 1);
        scan->addWidget(note(library, u8("为所选文件夹下的视频各截取20张预览图")), 4, 2);
        // The folder watcher (scan/ui/watchcontroller.h reads these).
        auto *watch = checkBox(library, "选择框_监视媒体库文件夹", {}, u8("监视媒体库文件夹"));
        watch->setChecked(true);
        scan->addWidget(watch, 5, 0, 1, 2);
        m_hints->attach(watch, u8("影片目录增加、删除、移动或 nfo 改动时自动更新媒体库,"
                                  "无需手动刷新"));
        scan->addWidget(label(library, "标签_网络目录检查间隔", {}, u8("网络目录检查间隔(分钟)")),
                        6, 0);
        // Interval choices in minutes; index 1 (10) is preselected.
        scan->addWidget(comboBox(library, "下拉框_网络目录检查间隔", {},
                                 {u8("5"), u8("10"), u8("30"), u8("60")}, 1),
                        6, 1);
        scan->addWidget(note(library, u8("NFS、SMB、sshfs 等网络与 FUSE 目录收不到其他机器的改动通知,"
                                         "按修改时间定时检查")),
                        6, 2);
        // Starts empty and hidden; once shown, its text can be selected with the mouse.
        auto *watchNote = note(library, QString());
        watchNote->setObjectName(QStringLiteral("标签_监视说明"));
        watchNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
        watchNote->hide(); // shown with the watcher's notes
        scan->addWidget(watchNote, 7, 0, 1, 3);
        m_hints->attach(missingOnly, u8("跳过20张预览图都已存在且比视频新的视频"));
        m_hints->attach(skip, u8("扫描视频文件时,文件夹内无nfo文件便会自动跳过"));
        m_hints->attach(
            fromVideo,
            u8("扫描媒体库时未扫描到图片,当加载封面墙时自动从视频目录实时扫描图片"
               "(可能出现的问题:如果视频目录同级下文件太多,会导致封面列表滚动出现卡顿)"));

        auto *tools = cardGrid(card(library, column, u8("外部程序")));
        auto *search = checkBox(library, "选择框_调用Everyting", {}, u8("调用 Everything 搜索"));
        tools->addWidget(search, 0, 0);
        m_hints->attach(search, u8("请在Everything里的工具-选项-HTTP服务器-勾选启用,"
                                   "并把端口填到下方编辑框"));
        tools->addWidget(editBox(library, "编辑框_调用Everyting", {}, u8("http://127.0.0.1:80")), 0,
                         1, 1, 2);
        tools->addWidget(checkBox(library, "选择框_调用本地播放器", {}, u8("调用本地播放器")), 1,
                         0);
        tools->addWidget(editBox(library, "编辑框_本地播放器目录", {}, u8("播放器程序的完整路径")),
                         1, 1, 1, 2);

        auto *playback = cardGrid(card(library, column, u8("播放")));
        auto *resume = checkBox(library, "选择框_从上次位置继续播放", {}, u8("从上次位置继续播放"));
        resume->setChecked(true);
        playback->addWidget(resume, 0, 0, 1, 3);
        m_hints->attach(resume, u8("内置播放器打开视频时,从上次停下的位置前5秒开始播放"));
        column->addStretch(1);
    }
    m_settingsTab->addTab(library, u8("媒体库"));

    // extra picture folders
    auto *pictures = new QWidget;
    setRole(pictures, "page");
    {
        auto *column = pageColumn(pictures);
        auto *heading = new QLabel(u8("附加图片目录"), pictures);
        setRole(heading, "heading");
        column->addWidget(heading);
        column->addWidget(note(pictures, u8("目录名中含 poster、fanart、actor 或 preview 时,"
                                            "按类型参与图片查找")));
        // Four columns. The path column stretches, while the number, type and action columns keep
        // fixed widths of 60, 80 and 70.
        auto *table = listTable(pictures, "超级列表框_图片目录",
                                {u8("序号"), u8("附加图片路径"), u8("类型"), u8("操作")});
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        table->setColumnWidth(0, 60);
        table->setColumnWidth(2, 80);
        table->setColumnWidth(3, 70);
        // Stretch factor 1 gives the table the page's spare height, pushing the add-button row to
        // the bottom.
        column->addWidget(table, 1);
        auto *row = new QHBoxLayout;
        // The leading stretch right-aligns the add button.
        row->addStretch(1);
        row->addWidget(textButton(pictures, "按钮_图片目录添加", {}, u8("添加目录"), "primary"));
        column->addLayout(row);
    }
    m_settingsTab->addTab(pictures, u8("图片目录"));

    // about
    auto *about = new QWidget;
    setRole(about, "page");
    {
        auto *column = pageColumn(about);
        auto *title = label(about, "标签_关于", {}, u8("关于 VESK"), "title");
        column->addWidget(title);
        auto *info = new QFrame(about);
        setRole(info, "card");
        auto *lines = new QVBoxLayout(info);
        lines->setContentsMargins(20, 16, 20, 16);
        lines->setSpacing(8);
        const char *aboutLines[] = {
            "VESK 是一个本地视频媒体库管理程序。",
            "按媒体库整理本地目录中的影片,读取 nfo 元数据与封面图片。",
            "支持封面墙浏览、排序、搜索、统计与内置播放。",
            "全部数据保存在程序的数据目录“配置”中。",
            "快捷键、托盘与开机启动可在常规设置中调整。",
        };
        // Names the five lines 标签_关于1 to 标签_关于5; the bound 5 must match the number of entries in
        // aboutLines. The name is held in a QByteArray so its constData stays valid through the
        // call.
        for (int i = 0; i < 5; ++i) {
            const QByteArray name = QStringLiteral("标签_关于%1").arg(i + 1).toUtf8();
            lines->addWidget(label(info, name.constData(), {}, u8(aboutLines[i])));
        }
        lines->addSpacing(6);
        // The version label starts with only its prefix; SettingsController::loadAtStart later
        // sets the full text.
        lines->addWidget(label(info, "标签_当前版本", {}, u8("当前版本: "), "about"));
        column->addWidget(info);
        column->addSpacing(8);
        column->addWidget(label(about, "标签_关于声明", {}, u8("声明"), "heading"));
        auto *statement =
            label(about, "标签_声明内容", {},
                  u8("本程序仅用于管理用户本人拥有的媒体文件,不提供、不下载任何内容。"), "about");
        statement->setWordWrap(true);
        column->addWidget(statement);
        column->addStretch(1);
    }
    m_settingsTab->addTab(about, u8("关于"));

    // The fifth page is an empty widget, and its role is set by index 4. That index holds only
    // while exactly four pages come before it.
    m_settingsTab->addTab(new QWidget, u8("返回"));
    m_settingsTab->widget(4)->setProperty("vrole", QStringLiteral("page"));
}

// Fills and shows the note beside the tray box, which is built empty and hidden; does nothing if
// the label is not found.
void MainWindow::showTrayMissingNote()
{
    if (auto *note = control<QLabel>("标签_托盘说明")) {
        note->setText(u8("当前桌面没有系统托盘,关闭窗口时改为最小化到任务栏"));
        note->show();
    }
}

// Replaces the hotkey note's text; the label is already visible, so no show is needed. This and
// showHotkeyTrigger write the same label, so whichever runs last decides what it says.
void MainWindow::showHotkeyMissingNote()
{
    if (auto *note = control<QLabel>("标签_热键说明"))
        note->setText(u8("当前桌面(Wayland)不允许程序注册全局热键,此快捷键不会生效"));
}

// Shows the key combination the desktop assigned, after a fixed prefix.
void MainWindow::showHotkeyTrigger(const QString &trigger)
{
    if (auto *note = control<QLabel>("标签_热键说明"))
        note->setText(u8("桌面分配的快捷键: ") + trigger);
}

} // namespace vesk::ui
