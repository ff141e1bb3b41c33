/*
 * Creates the window's controls. makeControl names and places each one, and the helpers here add
 * the settings each kind needs: a style role, cursor, icon size or items. Picture buttons only
 * record their icon kind; the pixmaps are drawn when tintIcons later runs over the window. slider
 * returns a QSlider subclass that jumps to a press on its groove before the normal drag starts.
 */
#include "widgets/controls.h"

#include <algorithm>

#include <QStyleOptionSlider>

#include <QMouseEvent>

#include <QHeaderView>
#include <QTableWidget>

namespace vesk::ui
{

QString u8(const char *text)
{
    // Lets callers pass UTF-8 literals, such as the Chinese object names, as QString.
    return QString::fromUtf8(text);
}

QFrame *pictureBox(QWidget *parent, const char *name, const QRect &design, const char *role)
{
    auto *f = makeControl<QFrame>(parent, name, design);
    setRole(f, role);
    return f;
}

QToolButton *pictureButton(QWidget *parent, const char *name, const QRect &design, IconKind icon,
                           bool checkable)
{
    auto *b = makeControl<QToolButton>(parent, name, design);
    setRole(b, "icon");
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    const int side = qMin(design.width(), design.height());
    // The icon side steps down with the button's shorter side. A 30 x 40 button has side 30 and
    // gets an 18-pixel icon; any button under 22 gets 12.
    const int iconSide = side >= 36 ? 22 : side >= 28 ? 18 : side >= 22 ? 16 : 12;
    b->setIconSize(QSize(iconSide, iconSide));
    // Only stores the kind; no pixmap exists until tintIcons is called.
    setButtonIcon(b, icon);
    return b;
}

QPushButton *textButton(QWidget *parent, const char *name, const QRect &design, const QString &text,
                        const char *role)
{
    auto *b = makeControl<QPushButton>(parent, name, design);
    b->setText(text);
    b->setCursor(Qt::PointingHandCursor);
    if (role)
        setRole(b, role);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QRect &design, const QString &text,
              const char *role)
{
    auto *l = makeControl<QLabel>(parent, name, design);
    l->setText(text);
    if (role)
        setRole(l, role);
    return l;
}

QLineEdit *editBox(QWidget *parent, const char *name, const QRect &design,
                   const QString &placeholder)
{
    auto *e = makeControl<QLineEdit>(parent, name, design);
    e->setPlaceholderText(placeholder);
    return e;
}

QComboBox *comboBox(QWidget *parent, const char *name, const QRect &design,
                    const QStringList &items, int selected)
{
    auto *c = makeControl<QComboBox>(parent, name, design);
    c->addItems(items);
    // Skipped for an empty list, where there is no index to select.
    if (!items.isEmpty())
        c->setCurrentIndex(selected);
    c->setCursor(Qt::PointingHandCursor);
    return c;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QRect &design, const QString &text)
{
    auto *c = makeControl<QCheckBox>(parent, name, design);
    c->setText(text);
    c->setCursor(Qt::PointingHandCursor);
    return c;
}

namespace
{

// A press on the groove puts the handle under the pointer and drags it from
// there, as media players' sliders do, instead of stepping a page towards it.
class JumpSlider : public QSlider
{
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // An empty range has nothing to jump to. Other buttons go straight to the base class.
        if (event->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            const QRect handle =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
            const QPoint at = event->position().toPoint();
            // A press on the handle itself is left to the ordinary drag.
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt,
                                                             QStyle::SC_SliderGroove, this);
                const bool across = orientation() == Qt::Horizontal;
                const int length = across ? handle.width() : handle.height();
                const int start = across ? groove.x() : groove.y();
                // The handle can travel the groove less one handle length. With the groove at x 0
                // and 200 wide and a 20-wide handle, span is 180. A press at x 110 gives pos 100,
                // so a 0 to 100 slider goes to about 56.
                const int span = (across ? groove.width() : groove.height()) - length;
                const int pos = (across ? at.x() : at.y()) - start - length / 2;
                // span is kept at least 1 so the conversion never divides by zero. pos is clamped
                // into 0..span, so a press beyond either end picks that end's value. Vertical
                // sliders pass the inverse of opt.upsideDown.
                setSliderPosition(QStyle::sliderValueFromPosition(
                    minimum(), maximum(), std::clamp(pos, 0, std::max(span, 0)),
                    std::max(span, 1), across ? opt.upsideDown : !opt.upsideDown));
            }
        }
        // With the handle now under the pointer, the base class takes the press as a grab of the
        // handle and drags from there.
        QSlider::mousePressEvent(event);
    }
};

} // namespace

QSlider *slider(QWidget *parent, const char *name, const QRect &design, int minimum, int maximum)
{
    auto *s = makeControl<JumpSlider>(parent, name, design);
    s->setOrientation(Qt::Horizontal);
    s->setRange(minimum, maximum);
    s->setCursor(Qt::PointingHandCursor);
    return s;
}

QTableWidget *listTable(QWidget *parent, const char *name, const QStringList &headers,
                        const QRect &design)
{
    auto *t = makeControl<QTableWidget>(parent, name, design);
    // The header count is a qsizetype, narrowed to Qt's int column count.
    t->setColumnCount(static_cast<int>(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setShowGrid(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

} // namespace vesk::ui
