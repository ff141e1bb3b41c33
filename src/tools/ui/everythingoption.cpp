#include "tools/ui/everythingoption.h"

#include "tools/everythingsearch.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QThread>

#include <algorithm>
#include <memory>

namespace vesk::ui
{

EverythingOption::EverythingOption(QAbstractButton *box, QLineEdit *address, Shell &shell,
                                   QObject *parent)
    : QObject(parent), m_box(box), m_edit(address), m_shell(shell)
{
    // Only the user's click tests: restoring the saved state at start does not.
    connect(m_box, &QAbstractButton::clicked, this, [this](bool checked) {
        ++m_clicks;
        if (checked)
            test();
    });
}

EverythingOption::~EverythingOption()
{
    for (QThread *thread : m_tests) {
        thread->wait();
        delete thread;
    }
}

FileSearch EverythingOption::fileSearch() const
{
    return fileSearchThrough(m_edit->text().toStdString());
}

void EverythingOption::test()
{
    // The request may wait up to its time-outs on a server that hangs, so it
    // runs beside the UI thread; the answer comes back here.
    auto answered = std::make_shared<bool>(false);
    QThread *thread = QThread::create([answered, base = m_edit->text().toStdString()] {
        *answered = EverythingSearch::reachable(base);
    });
    m_tests.push_back(thread);
    const unsigned click = m_clicks;
    connect(thread, &QThread::finished, this, [this, thread, answered, click] {
        m_tests.erase(std::remove(m_tests.begin(), m_tests.end(), thread), m_tests.end());
        thread->deleteLater();
        // A later click (unticking, or ticking again) makes this answer stale.
        if (!*answered && click == m_clicks && m_box->isChecked()) {
            m_box->setChecked(false);
            m_shell.popup(kSearchServerDownText, "失败");
        }
        emit tested(*answered);
    });
    thread->start();
}

} // namespace vesk::ui
