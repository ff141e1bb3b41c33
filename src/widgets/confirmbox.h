#pragma once
// The one question the program asks: a modal box with the buttons given as
// one text separated by "&&" (for example "取消&&确定").

#include <QDialog>
#include <QString>

class QVBoxLayout;

namespace vesk::ui
{

// The frame every small dialog of the program shares: frameless, modal,
// styled as a dialog, with its content in the column returned.
QVBoxLayout *dialogColumn(QDialog &dialog, const QString &objectName);

class ConfirmBox : public QDialog
{
    Q_OBJECT
public:
    ConfirmBox(QWidget *parent, const QString &title, const QString &question,
               const QString &buttons);
    // The index of the chosen button, -1 when the box was closed otherwise.
    int chosen() const { return m_chosen; }

private:
    int m_chosen = -1;
};

// Shows the box modally and returns the index of the chosen button (-1 when
// closed without a choice).
int askConfirmation(QWidget *parent, const QString &title, const QString &question,
                    const QString &buttons);

} // namespace vesk::ui
