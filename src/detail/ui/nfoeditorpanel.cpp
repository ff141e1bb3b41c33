/*
 * Binds to the NFO editor panel's controls by name and fills each box from a DetailRecord. It
 * remembers the text the boxes held after filling as the baseline. Each caption check box is kept
 * ticked exactly while its box text differs from that baseline. toggle opens the panel freshly
 * filled, or hides it. Save hands the save callback changedBoxes of the current texts against the
 * baseline. Any control that is not found is skipped wherever it is used.
 */
#include "detail/ui/nfoeditorpanel.h"

#include "detail/detailrecord.h"
#include "detail/nfoeditor.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace vesk::ui
{

NfoEditorPanel::NfoEditorPanel(QWidget &page, QObject *parent) : QObject(parent)
{
    m_panel = page.findChild<QFrame *>(QStringLiteral("图片框_编辑NFO"));
    // A name that is not found leaves a null entry, which later steps check for.
    for (int i = 0; i < kNfoBoxCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        m_boxes[at] = page.findChild<QWidget *>(QStringLiteral("详情编辑框%1").arg(i + 1));
        m_captions[at] = page.findChild<QCheckBox *>(QStringLiteral("选择框标签%1").arg(i + 4));
        if (auto *line = qobject_cast<QLineEdit *>(m_boxes[at])) {
            // An empty value: nothing typed means nothing changes. Narrow
            // boxes have room for the first word only.
            line->setPlaceholderText(line->width() < 120 ? QStringLiteral("空")
                                                         : QStringLiteral("空（不填则不修改）"));
            connect(line, &QLineEdit::textChanged, this, [this, i] { boxEdited(i); });
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_boxes[at])) {
            plain->setPlaceholderText(QStringLiteral("空（不填则不修改）"));
            connect(plain, &QPlainTextEdit::textChanged, this, [this, i] { boxEdited(i); });
        }
        if (QCheckBox *tick = m_captions[at]) {
            // Ticked while the box differs from the title's value; unticking
            // gives the value back. A tick on an unchanged box does not stay.
            connect(tick, &QCheckBox::clicked, this, [this, i](bool checked) {
                if (!checked)
                    setBox(i, QString::fromStdString(m_filled[static_cast<std::size_t>(i)]));
                // Called even after setBox, whose text change already re-checks, because a tick
                // click that changes no text fires no textChanged.
                boxEdited(i);
            });
        }
    }
    if (auto *b = page.findChild<QPushButton *>(QStringLiteral("按钮_编辑NFO保存")))
        connect(b, &QPushButton::clicked, this, [this] {
            // Only the boxes the person changed are saved.
            if (save)
                save(changedBoxes(boxes(), m_filled));
        });
    if (auto *b = page.findChild<QPushButton *>(QStringLiteral("按钮_编辑NFO取消")))
        connect(b, &QPushButton::clicked, this, [this] { hide(); });
    if (auto *b = page.findChild<QToolButton *>(QStringLiteral("超级按钮_编辑NFO关闭")))
        connect(b, &QToolButton::clicked, this, [this] { hide(); });
}

void NfoEditorPanel::toggle(const DetailRecord &record)
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        hide();
        return;
    }
    // Filling happens only on opening, so closing and reopening drops any unsaved edits.
    fill(record);
    m_panel->show();
    m_panel->raise();
}

void NfoEditorPanel::fill(const DetailRecord &record)
{
    const NfoBoxes values = fillNfoBoxes(record);
    // Boxes of empty values start empty, as filled, so no tick shows yet.
    m_filled.fill(std::string());
    for (int i = 0; i < kNfoBoxCount; ++i) {
        const std::string &value = values[static_cast<std::size_t>(i)];
        // The null-box marker becomes an empty box, not its literal text.
        setBox(i, value == kNfoNullBox ? QString() : QString::fromStdString(value));
    }
    // As the boxes give the texts back (an edit box may change line ends).
    m_filled = boxes();
    // The ticks set while filling compared against the empty baseline, so all of them are
    // recomputed against the real one.
    for (int i = 0; i < kNfoBoxCount; ++i)
        boxEdited(i);
}

QCheckBox *NfoEditorPanel::caption(int i) const
{
    return m_captions[static_cast<std::size_t>(i)];
}

void NfoEditorPanel::boxEdited(int i)
{
    const auto at = static_cast<std::size_t>(i);
    QCheckBox *tick = m_captions[at];
    if (!tick || !m_boxes[at])
        return;
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(m_boxes[at]))
        text = line->text();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_boxes[at]))
        text = plain->toPlainText();
    // Compared as UTF-8 std::string, the same form as the baseline from boxes().
    tick->setChecked(text.toStdString() != m_filled[at]);
}

void NfoEditorPanel::setBox(int i, const QString &text)
{
    QWidget *box = m_boxes[static_cast<std::size_t>(i)];
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        line->setText(text);
        // The line is scrolled back to its start so a long value shows from its beginning.
        line->setCursorPosition(0);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(box)) {
        plain->setPlainText(text);
    }
}

void NfoEditorPanel::hide()
{
    if (m_panel)
        m_panel->hide();
}

bool NfoEditorPanel::isShown() const
{
    return m_panel && m_panel->isVisible();
}

NfoBoxes NfoEditorPanel::boxes() const
{
    NfoBoxes out;
    for (int i = 0; i < kNfoBoxCount; ++i) {
        QWidget *box = m_boxes[static_cast<std::size_t>(i)];
        QString text;
        if (auto *line = qobject_cast<QLineEdit *>(box))
            text = line->text();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
            text = plain->toPlainText();
        else
            text = QString::fromUtf8(kNfoNullBox);
        out[static_cast<std::size_t>(i)] = text.toStdString();
    }
    return out;
}

} // namespace vesk::ui
