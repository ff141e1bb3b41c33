#pragma once
// A small modal box that asks for one name ("保存搜索", "重命名"), in the look
// of the program's confirmation box.

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace vesk::ui
{

class NameBox : public QDialog
{
    Q_OBJECT
public:
    NameBox(QWidget *parent, const QString &title, const QString &current);
    [[nodiscard]] QString name() const;

private:
    QLineEdit *m_edit = nullptr;
};

// The name typed, or nothing when the box was cancelled or closed.
std::optional<QString> askForName(QWidget *parent, const QString &title, const QString &current);

} // namespace vesk::ui
