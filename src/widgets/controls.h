#pragma once
// Small helpers that create the window's named controls. Every control's
// objectName is the name the rest of the program addresses it by; its design
// place is set here and the window layout moves it later where needed.

#include "widgets/icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QString>
#include <QToolButton>

class QTableWidget;

namespace vesk::ui
{

// Style roles picked up by the skin's style sheet.
inline constexpr const char *kRole = "vrole";

inline void setRole(QWidget *w, const char *role)
{
    w->setProperty(kRole, QString::fromLatin1(role));
}

template <class T> T *makeControl(QWidget *parent, const char *name, const QRect &design = {})
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromUtf8(name));
    if (!design.isNull())
        w->setGeometry(design);
    return w;
}

// A picture box: a plain surface with the given style role.
QFrame *pictureBox(QWidget *parent, const char *name, const QRect &design,
                   const char *role = "plain");
// A picture button: a flat icon button, optionally with a selected state.
QToolButton *pictureButton(QWidget *parent, const char *name, const QRect &design, IconKind icon,
                           bool checkable = false);
QPushButton *textButton(QWidget *parent, const char *name, const QRect &design, const QString &text,
                        const char *role = nullptr);
QLabel *label(QWidget *parent, const char *name, const QRect &design, const QString &text,
              const char *role = nullptr);
QLineEdit *editBox(QWidget *parent, const char *name, const QRect &design,
                   const QString &placeholder = {});
QComboBox *comboBox(QWidget *parent, const char *name, const QRect &design,
                    const QStringList &items, int selected = 0);
QCheckBox *checkBox(QWidget *parent, const char *name, const QRect &design, const QString &text);
QSlider *slider(QWidget *parent, const char *name, const QRect &design, int minimum, int maximum);
// A read-only list table: one column per header, whole rows selected, no row
// numbers and no grid.
QTableWidget *listTable(QWidget *parent, const char *name, const QStringList &headers,
                        const QRect &design = {});

QString u8(const char *text);

} // namespace vesk::ui
