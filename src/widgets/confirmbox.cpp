/*
 * Builds the program's modal question boxes. dialogColumn gives a dialog the shared frame and
 * returns its column layout. ConfirmBox fills that column with an info icon, the title, the
 * wrapped question and one button per "&&"-separated name. askConfirmation runs the box and reads
 * back the index that the clicked button stored.
 */
#include "widgets/confirmbox.h"

#include "widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk::ui
{

QVBoxLayout *dialogColumn(QDialog &dialog, const QString &objectName)
{
    dialog.setObjectName(objectName);
    setRole(&dialog, "dialog");
    // Lets a style sheet background be painted on the dialog itself.
    dialog.setAttribute(Qt::WA_StyledBackground);
    dialog.setModal(true);
    dialog.setMinimumWidth(380);
    // The layout is parented to the dialog, which owns it.
    auto *column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(14);
    return column;
}

ConfirmBox::ConfirmBox(QWidget *parent, const QString &title, const QString &question,
                       const QString &buttons)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    QVBoxLayout *column = dialogColumn(*this, QStringLiteral("confirmBox"));

    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(makePixmap(IconKind::Info, QColor(0x40, 0x9E, 0xFF), 22));
    head->addWidget(icon);
    auto *titleLabel = new QLabel(title.trimmed(), this);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    setRole(titleLabel, "dialogTitle");
    head->addWidget(titleLabel, 1);
    column->addLayout(head);

    auto *text = new QLabel(question, this);
    text->setObjectName(QStringLiteral("confirmQuestion"));
    text->setWordWrap(true);
    column->addWidget(text);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // "取消&&确定" gives two buttons, index 0 and 1. An empty text still gives one button, with no
    // label.
    const QStringList names = buttons.split(QStringLiteral("&&"));
    for (int i = 0; i < names.size(); ++i) {
        auto *b = new QPushButton(names[i], this);
        b->setObjectName(QStringLiteral("confirmButton%1").arg(i));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(84, 32);
        // the last button is the one that goes ahead
        if (i == names.size() - 1)
            setRole(b, "primary");
        // i is captured by value, so each button reports its own index. accept then ends exec.
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_chosen = i;
            accept();
        });
        row->addWidget(b);
    }
    column->addLayout(row);
}

int askConfirmation(QWidget *parent, const QString &title, const QString &question,
                    const QString &buttons)
{
    ConfirmBox box(parent, title, question, buttons);
    box.exec();
    return box.chosen();
}

} // namespace vesk::ui
