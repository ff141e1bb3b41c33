// Every text the window shows reads at 4.5:1 or more against what it is
// painted on (WCAG AA), in both skins, chosen in this run or restored at
// start: each text control's own colour is measured against the pixels the
// window renders behind it.

#include "support/states.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingscontroller.h"
#include "storage/settingsfile.h"
#include "core/datafolder.h"
#include "support/testhome.h"
#include "widgets/skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

// The texts of everything shown now that read below 4.5:1, one a line.
QStringList unreadableTexts(MainWindow &w)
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
            const QStringList found = unreadableOnEveryPage(*chosen.window);
            EXPECT_TRUE(found.isEmpty()) << name << " chosen:\n"
                                         << found.join(QLatin1Char('\n')).toStdString();
        }
        Window restored;
        restored.controller->loadAtStart();
        restored.window->resize(1366, 768);
        restored.window->show();
        restored.window->layoutWindow();
        ASSERT_EQ(restored.st.appearance.skin, skin == 1 ? Skin::Light : Skin::Dark);
        const QStringList found = unreadableOnEveryPage(*restored.window);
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
