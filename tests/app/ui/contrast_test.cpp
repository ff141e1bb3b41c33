// Every text the window shows reads at 4.5:1 or more against what it is
// painted on (WCAG AA), in both skins, chosen in this run or restored at
// start: each text control's own colour is measured against the pixels the
// window renders behind it. The same holds for Qt's own windows the program
// opens (the folder picker, message and input boxes, completer lists, edit
// boxes' menus, combo-box lists) and for selected text, whose letters are
// measured as rendered.

#include "support/states.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "storage/settingsfile.h"
#include "core/datafolder.h"
#include "support/testhome.h"
#include "support/waitfor.h"
#include "widgets/folderpicker.h"
#include "widgets/skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

using namespace vesk;
using namespace vesk::ui;

namespace
{

double luminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What lies behind a text: the most frequent colour of its rectangle in the
// rendered window (letters cover far less of a control than its ground).
QColor groundOf(const QImage &window, const QRect &rect)
{
    QMap<int, std::pair<int, std::array<qint64, 3>>> buckets;
    const QRect r = rect.intersected(window.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = window.pixel(x, y);
            const int key = (qRed(p) >> 3) << 10 | (qGreen(p) >> 3) << 5 | (qBlue(p) >> 3);
            auto &b = buckets[key];
            ++b.first;
            b.second[0] += qRed(p);
            b.second[1] += qGreen(p);
            b.second[2] += qBlue(p);
        }
    std::pair<int, std::array<qint64, 3>> best{0, {0, 0, 0}};
    for (const auto &b : buckets)
        if (b.first > best.first)
            best = b;
    if (best.first == 0)
        return {};
    return QColor(int(best.second[0] / best.first), int(best.second[1] / best.first),
                  int(best.second[2] / best.first));
}

struct Window {
    test::States st;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsFile> file;
    std::unique_ptr<SettingsController> controller;

    Window()
    {
        window = std::make_unique<MainWindow>(st.window, st.appearance, st.refresh, st.playback);
        window->monitorSource = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
        file = std::make_unique<SettingsFile>(settingsPath());
        controller = std::make_unique<SettingsController>(*window, *file, st.browse);
    }
};

// The contrast of letters as rendered in rect: the ground is the rect's
// most frequent colour, the ink the pixel that stands farthest from it.
double renderedContrast(const QImage &shot, const QRect &rect, QColor *ink, QColor *ground)
{
    *ground = groundOf(shot, rect);
    double best = 1.0;
    *ink = *ground;
    const QRect r = rect.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = QColor::fromRgb(shot.pixel(x, y));
            const double c = contrast(p, *ground);
            if (c > best) {
                best = c;
                *ink = p;
            }
        }
    return best;
}

// The entries of an item view (its first rows, every column, the selected
// ones included) measured as rendered in shot, which shows top.
void checkItemView(QAbstractItemView *view, QWidget *top, const QImage &shot, QStringList &found)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < std::min(model->rowCount(root), 8); ++row)
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            const QString text = index.data().toString();
            QRect rect = view->visualRect(index);
            if (text.trimmed().isEmpty() || rect.isEmpty() ||
                !view->viewport()->rect().intersects(rect))
                continue;
            if (!index.data(Qt::DecorationRole).isNull())
                rect.setLeft(rect.left() + view->iconSize().width() + 10);
            rect.adjust(2, 3, -2, -3);
            rect.moveTopLeft(view->viewport()->mapTo(top, rect.topLeft()));
            QColor ink, ground;
            const double ratio = renderedContrast(shot, rect, &ink, &ground);
            if (ratio < 4.5)
                found << QStringLiteral("%1 %2 \"%3\"%4: %5 on %6 = %7")
                             .arg(top->metaObject()->className(), view->objectName(),
                                  text.left(20),
                                  view->selectionModel() &&
                                          view->selectionModel()->isSelected(index)
                                      ? QStringLiteral(" (selected)")
                                      : QString(),
                                  ink.name(), ground.name())
                             .arg(ratio, 0, 'f', 2);
        }
}

// The texts of everything shown now that read below 4.5:1, one a line.
QStringList unreadableTexts(QWidget &w)
{
    QApplication::processEvents();
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList found;
    auto check = [&](QWidget *c, const QString &text, const QColor &ink, const QRect &rect) {
        const QColor ground = groundOf(shot, rect);
        if (!ground.isValid())
            return;
        const double ratio = contrast(ink, ground);
        if (ratio < 4.5)
            found << QStringLiteral("%1 \"%2\": %3 on %4 = %5")
                         .arg(c->objectName(), text.left(20), ink.name(), ground.name())
                         .arg(ratio, 0, 'f', 2);
    };
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (!c->isVisibleTo(&w) || !c->isEnabled() || !c->window()->isVisible())
            continue;
        const QRect rect(c->mapTo(&w, QPoint(0, 0)), c->size());
        if (!w.rect().intersects(rect) || c->window() != &w)
            continue;
        if (auto *view = qobject_cast<QAbstractItemView *>(c)) {
            checkItemView(view, &w, shot, found);
            continue;
        }
        QString text;
        if (auto *l = qobject_cast<QLabel *>(c); l && l->pixmap().isNull())
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(c))
            text = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(c))
            text = e->text();
        else if (auto *box = qobject_cast<QComboBox *>(c))
            text = box->currentText();
        if (auto *bar = qobject_cast<QTabBar *>(c)) {
            for (int i = 0; i < bar->count(); ++i) {
                const QRect tab(bar->mapTo(&w, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
                check(bar, bar->tabText(i), bar->tabTextColor(i), tab);
            }
            continue;
        }
        if (text.trimmed().isEmpty())
            continue;
        // a check box's text stands beside its box
        QRect textRect = rect;
        if (qobject_cast<QCheckBox *>(c))
            textRect.setLeft(textRect.left() + 24);
        check(c, text, c->palette().color(c->foregroundRole()), textRect);
    }
    return found;
}

// A menu's entries, disabled ones included, as rendered.
QStringList unreadableEntries(QMenu &menu)
{
    QApplication::processEvents();
    const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList found;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        // the text column, right of the room for an icon
        const QRect rect = menu.actionGeometry(a).adjusted(30, 4, -6, -4);
        QColor ink, ground;
        const double ratio = renderedContrast(shot, rect, &ink, &ground);
        if (ratio < 4.5)
            found << QStringLiteral("menu \"%1\"%2: %3 on %4 = %5")
                         .arg(a->text(), a->isEnabled() ? QString() : QStringLiteral(" (disabled)"),
                              ink.name(), ground.name())
                         .arg(ratio, 0, 'f', 2);
    }
    return found;
}

// An edit box's selected text as rendered: the box holds a text wider than
// itself, all of it selected, so the band covers the text area.
QStringList unreadableSelection(QLineEdit *edit)
{
    edit->setText(QStringLiteral("选中的文字 Selected text 选中的文字 Selected text"));
    edit->setCursorPosition(0);
    edit->selectAll();
    edit->setFocus();
    QApplication::processEvents();
    // the box over what lies behind it: its own ground is see-through
    QWidget *top = edit->window();
    const QImage shot = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int h = edit->fontMetrics().height();
    const QRect contents = edit->contentsRect();
    const QRect rect(edit->mapTo(top, QPoint(contents.left() + 14,
                                             contents.center().y() - h / 2 + 2)),
                     QSize(std::min(contents.width() - 50, 90), h - 4));
    QColor ink, ground;
    const double ratio = renderedContrast(shot, rect, &ink, &ground);
    QStringList found;
    if (ratio < 4.5)
        found << QStringLiteral("%1 selected text: %2 on %3 = %4")
                     .arg(edit->objectName(), ink.name(), ground.name())
                     .arg(ratio, 0, 'f', 2);
    return found;
}

// Qt's own windows over the main window, in the skin it wears now.
QStringList unreadableInQtWindows(MainWindow &w, const QString &folder)
{
    QStringList found;

    // the folder picker as Qt draws it where the desktop offers none: names,
    // kind and date columns, a selected folder, the typed path
    const std::unique_ptr<QFileDialog> picker =
        makeFolderPicker(&w, QStringLiteral("选择路径"), folder);
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->resize(820, 520);
    for (const QFileDialog::ViewMode mode : {QFileDialog::List, QFileDialog::Detail}) {
        picker->setViewMode(mode);
        picker->show();
        QAbstractItemView *view = mode == QFileDialog::List
                                      ? static_cast<QAbstractItemView *>(
                                            picker->findChild<QListView *>(QStringLiteral("listView")))
                                      : picker->findChild<QTreeView *>(QStringLiteral("treeView"));
        EXPECT_NE(view, nullptr);
        if (!view)
            break;
        EXPECT_TRUE(test::waitFor(
            [&] { return view->model()->rowCount(view->rootIndex()) >= 3; }, 5000));
        view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
        if (auto *typed = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            typed->setText(QStringLiteral("影片"));
        found += unreadableTexts(*picker);
    }
    picker->hide();

    // a message box and an input box with the application's skin only
    QMessageBox message(QMessageBox::Warning, QStringLiteral("VESK"),
                        QStringLiteral("这是一条消息"), QMessageBox::Ok | QMessageBox::Cancel, &w);
    message.show();
    found += unreadableTexts(message);
    message.hide();
    QInputDialog input(&w);
    input.setLabelText(QStringLiteral("新的名称"));
    input.setTextValue(QStringLiteral("剧情"));
    input.show();
    found += unreadableTexts(input);
    input.hide();

    // a completer's list: a window of its own
    w.showPage(MainPage::Covers);
    auto *search = w.control<QLineEdit>("编辑框_搜索");
    QCompleter completer(QStringList{QStringLiteral("alpha"), QStringLiteral("alpine"),
                                     QStringLiteral("almond")});
    search->setCompleter(&completer);
    completer.setCompletionPrefix(QStringLiteral("al"));
    completer.complete(QRect(0, 0, 200, 10));
    QApplication::processEvents();
    QAbstractItemView *popup = completer.popup();
    popup->setCurrentIndex(completer.completionModel()->index(1, 0));
    QApplication::processEvents();
    const QImage list = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    checkItemView(popup, popup, list, found);
    popup->hide();
    search->setCompleter(nullptr);

    // an edit box's own menu, and its selected text
    search->setText(QStringLiteral("剧情"));
    search->selectAll();
    std::unique_ptr<QMenu> menu(search->createStandardContextMenu());
    menu->popup(w.mapToGlobal(QPoint(100, 100)));
    found += unreadableEntries(*menu);
    menu->hide();
    found += unreadableSelection(search);
    search->clear();

    // a combo box's list, with its current entry
    w.showPage(MainPage::Settings);
    auto *skinBox = w.control<QComboBox>("下拉框_皮肤");
    skinBox->showPopup();
    QApplication::processEvents();
    QWidget *container = skinBox->view()->window();
    const QImage drop = container->grab().toImage().convertToFormat(QImage::Format_RGB32);
    checkItemView(skinBox->view(), container, drop, found);
    skinBox->hidePopup();
    w.showPage(MainPage::Covers);

    found.removeDuplicates();
    return found;
}

// Every page, every settings tab, with the panels that open over them.
QStringList unreadableOnEveryPage(MainWindow &w)
{
    QStringList found;
    if (auto *count = w.control<QLabel>("标签_项目数量"))
        count->setText(QStringLiteral("16个项目"));
    for (MainPage page : {MainPage::Covers, MainPage::Detail, MainPage::Statistics}) {
        w.showPage(page);
        found += unreadableTexts(w);
    }
    w.showPage(MainPage::Settings);
    auto *settings = w.control<QTabWidget>("选择夹_设置");
    for (int i = 0; settings && i < settings->count(); ++i) {
        settings->setCurrentIndex(i);
        found += unreadableTexts(w);
    }
    w.showPage(MainPage::Detail);
    if (auto *nfo = w.control<QWidget>("图片框_编辑NFO")) {
        nfo->show();
        nfo->raise();
        found += unreadableTexts(w);
        nfo->hide();
    }
    w.showPage(MainPage::Covers);
    if (auto *editor = w.control<QWidget>("图片框_设置窗口")) {
        editor->show();
        editor->raise();
        found += unreadableTexts(w);
        editor->hide();
    }
    found.removeDuplicates();
    return found;
}

} // namespace

TEST(Contrast, EveryTextReadsInBothSkinsChosenOrRestored)
{
    test::TestHome home;
    prepareDataFolder();
    const std::filesystem::path folders = home.scratch("folders");
    for (const char *name : {"alpha", "beta", "影片"})
        std::filesystem::create_directories(folders / name);
    const QString folder = QString::fromStdString(folders.string());
    for (const int skin : {0, 1}) {
        const char *name = skin == 1 ? "light" : "dark";
        {
            Window chosen;
            chosen.controller->loadAtStart();
            chosen.window->resize(1366, 768);
            chosen.window->show();
            chosen.window->layoutWindow();
            // chosen in this run: the change saves it for the next start
            auto *box = chosen.window->control<QComboBox>("下拉框_皮肤");
            box->setCurrentIndex(1 - skin);
            box->setCurrentIndex(skin);
            ASSERT_EQ(chosen.st.appearance.skin, skin == 1 ? Skin::Light : Skin::Dark);
            QStringList found = unreadableOnEveryPage(*chosen.window);
            found += unreadableInQtWindows(*chosen.window, folder);
            EXPECT_TRUE(found.isEmpty()) << name << " chosen:\n"
                                         << found.join(QLatin1Char('\n')).toStdString();
        }
        Window restored;
        restored.controller->loadAtStart();
        restored.window->resize(1366, 768);
        restored.window->show();
        restored.window->layoutWindow();
        ASSERT_EQ(restored.st.appearance.skin, skin == 1 ? Skin::Light : Skin::Dark);
        QStringList found = unreadableOnEveryPage(*restored.window);
        found += unreadableInQtWindows(*restored.window, folder);
        EXPECT_TRUE(found.isEmpty()) << name << " restored:\n"
                                     << found.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(Contrast, SkinColoursOnTheirOwnGrounds)
{
    // the colours painted outside the style sheet: tile subtitles, tree
    // counts, tags, popup menus, on the skin's grounds
    for (const Skin skin : {Skin::Dark, Skin::Light}) {
        const SkinColours c = skinColours(skin);
        const QColor menu = skin == Skin::Light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x23, 0x26, 0x2F);
        const QColor side = skin == Skin::Light ? QColor(0xF7, 0xF8, 0xFB) : QColor(0x15, 0x17, 0x1D);
        // the veil over the default background's brightest and darkest points
        const QImage backdrop = defaultBackdropPicture(skin, QSize(160, 100));
        QColor lightest = Qt::black, darkest = Qt::white;
        for (int y = 0; y < backdrop.height(); ++y)
            for (int x = 0; x < backdrop.width(); ++x) {
                const QColor p = backdrop.pixelColor(x, y);
                if (luminance(p) > luminance(lightest))
                    lightest = p;
                if (luminance(p) < luminance(darkest))
                    darkest = p;
            }
        auto veiled = [&](const QColor &under) {
            const double a = c.veil.alphaF();
            return QColor(int(c.veil.red() * a + under.red() * (1 - a)),
                          int(c.veil.green() * a + under.green() * (1 - a)),
                          int(c.veil.blue() * a + under.blue() * (1 - a)));
        };
        for (const QColor &ground : {c.base, menu, side, veiled(lightest), veiled(darkest)})
            for (const QColor &ink : {c.text, c.secondary, c.accent, c.danger})
                EXPECT_GE(contrast(ink, ground), 4.5)
                    << (skin == Skin::Light ? "light " : "dark ") << ink.name().toStdString()
                    << " on " << ground.name().toStdString();
    }
}
