/*
 * Builds a frameless modal dialog with a title label, one line edit that starts with the current
 * name fully selected, and a cancel and a confirm button. askForName runs it with exec() and hands
 * back the trimmed text only when the box was accepted.
 */
#include "browse/ui/namebox.h"

#include "widgets/confirmbox.h"
#include "widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk::ui
{

NameBox::NameBox(QWidget *parent, const QString &title, const QString &current)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    QVBoxLayout *column = dialogColumn(*this, QStringLiteral("nameBox"));
    auto *titleLabel = new QLabel(title, this);
    setRole(titleLabel, "dialogTitle");
    column->addWidget(titleLabel);

    m_edit = new QLineEdit(current, this);
    m_edit->setObjectName(QStringLiteral("编辑框_名称"));
    m_edit->setPlaceholderText(QStringLiteral("名称"));
    m_edit->setMinimumHeight(32);
    // Selecting the starting text means the first key typed replaces the old name instead of
    // appending to it.
    m_edit->selectAll();
    column->addWidget(m_edit);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    for (QPushButton *b : {cancel, ok}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumSize(84, 32);
        row->addWidget(b);
    }
    setRole(ok, "primary");
    // As the default button, confirm also fires on Enter in the line edit, so typing a name and
    // pressing Enter accepts the box.
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addLayout(row);
}

QString NameBox::name() const
{
    // Surrounding blanks are dropped, so a name of only blanks comes back as an empty string on an
    // accepted box.
    return m_edit->text().trimmed();
}

std::optional<QString> askForName(QWidget *parent, const QString &title, const QString &current)
{
    NameBox box(parent, title, current);
    // Any result other than Accepted gives nothing, including Escape or closing the window, which
    // QDialog turns into a rejection.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.name();
}

} // namespace vesk::ui
