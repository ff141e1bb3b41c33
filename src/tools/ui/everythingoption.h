#pragma once
// The file-search option of the settings page: ticking 选择框_调用Everyting
// tests that the search server at 编辑框_调用Everyting answers, and a
// refresh started with the box ticked finds its title folders through it.

#include "core/shell.h"
#include "scan/refreshengine.h"

#include <QObject>

#include <vector>

class QAbstractButton;
class QLineEdit;
class QThread;

namespace vesk::ui
{

class EverythingOption : public QObject
{
    Q_OBJECT
public:
    EverythingOption(QAbstractButton *box, QLineEdit *address, Shell &shell,
                     QObject *parent = nullptr);
    // Waits for a reachability test still under way.
    ~EverythingOption() override;

    // The lookup for a refresh that starts now, bound to the address the
    // edit box holds now: the worker that runs it never touches the widget.
    [[nodiscard]] FileSearch fileSearch() const;

signals:
    // After a reachability test: whether the server answered. The box has
    // been unticked (with the popup) before this when it did not.
    void tested(bool reachable);

private:
    void test();

    QAbstractButton *m_box;
    QLineEdit *m_edit;
    Shell &m_shell;
    std::vector<QThread *> m_tests;
    unsigned m_clicks = 0;
};

} // namespace vesk::ui
