/*
 * Saves and restores the main window's named edit, radio, check and combo controls as
 * section/key/value settings entries, one section per kind, keyed by objectName. snapshotControls
 * picks the controls, and both appendSnapshot and restoreSnapshot walk that same list, so entries
 * come out in widget-tree order. Text moves between Qt's "\n" line breaks and the file's "\r\n"
 * form through toFileText and fromFileText. A combo box is stored whole: its items with their
 * numeric data, the selected index and the shown text.
 */
#include "app/ui/controlsnapshot.h"

#include "storage/settingsfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QWidget>

namespace vesk::ui
{

namespace
{

bool isNamed(const QWidget *w)
{
    const QString name = w->objectName();
    // Qt's inner widgets, such as a spin box's line edit, are unnamed or named "qt_...", so only
    // the program's own controls are saved.
    return !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

const char *sectionOf(SnapshotKind kind)
{
    switch (kind) {
    case SnapshotKind::Edit:
        return snapshot::kEditSection;
    case SnapshotKind::Radio:
        return snapshot::kRadioSection;
    case SnapshotKind::Check:
        return snapshot::kCheckSection;
    case SnapshotKind::Combo:
        return snapshot::kComboSection;
    }
    return "";
}

bool matches(QWidget *w, SnapshotKind kind)
{
    switch (kind) {
    case SnapshotKind::Edit:
        // a combo box's own line edit belongs to the combo box
        return (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget())) ||
               qobject_cast<QPlainTextEdit *>(w);
    case SnapshotKind::Radio:
        return qobject_cast<QRadioButton *>(w) != nullptr;
    case SnapshotKind::Check:
        return qobject_cast<QCheckBox *>(w) != nullptr;
    case SnapshotKind::Combo:
        return qobject_cast<QComboBox *>(w) != nullptr;
    }
    return false;
}

// Qt keeps line breaks as "\n"; the file form is written from "\r\n".
std::string toFileText(QString text)
{
    // Every "\r\n" is first folded to "\n", so the second replace cannot make "\r\r\n". For
    // example, "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text.toStdString();
}

QString fromFileText(const std::string &text)
{
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::string editText(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return toFileText(line->text());
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return toFileText(plain->toPlainText());
    return {};
}

void setEditText(QWidget *w, const std::string &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->setText(fromFileText(text));
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->setPlainText(fromFileText(text));
}

snapshot::ComboState comboState(QComboBox *combo)
{
    snapshot::ComboState state;
    for (int i = 0; i < combo->count(); ++i)
        state.items.push_back({combo->itemText(i).toStdString(), combo->itemData(i).toLongLong()});
    state.selected = combo->currentIndex();
    // The shown text is kept apart from the selection because an editable combo box can show text
    // that matches no item.
    state.shown = combo->currentText().toStdString();
    return state;
}

void setComboState(QComboBox *combo, const snapshot::ComboState &state)
{
    // The item list is rebuilt from the file, so items present now but missing in the file are
    // lost.
    combo->clear();
    for (const auto &item : state.items)
        combo->addItem(QString::fromStdString(item.text),
                       QVariant::fromValue<qlonglong>(item.value));
    // A saved index at or past the rebuilt item count leaves nothing selected.
    combo->setCurrentIndex(state.selected < combo->count() ? state.selected : -1);
    if (combo->isEditable())
        combo->setEditText(QString::fromStdString(state.shown));
}

} // namespace

std::vector<QWidget *> snapshotControls(QWidget *root, SnapshotKind kind)
{
    std::vector<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Both tests must pass. An unnamed combo box is skipped, and so is a named line edit
        // inside a combo box.
        if (isNamed(w) && matches(w, kind))
            out.push_back(w);
    }
    return out;
}

void appendSnapshot(QWidget *root, SnapshotKind kind, SettingsEntries &entries)
{
    const std::string section = sectionOf(kind);
    for (QWidget *w : snapshotControls(root, kind)) {
        const std::string key = w->objectName().toStdString();
        std::string value;
        switch (kind) {
        case SnapshotKind::Edit:
            value = snapshot::encodeEdit(editText(w));
            break;
        case SnapshotKind::Radio:
        case SnapshotKind::Check:
            // The cast holds because matches accepted only QRadioButton or QCheckBox for these
            // kinds, and both derive from QAbstractButton.
            value = snapshot::encodeCheck(static_cast<QAbstractButton *>(w)->isChecked());
            break;
        case SnapshotKind::Combo:
            value = snapshot::encodeCombo(comboState(static_cast<QComboBox *>(w)));
            break;
        }
        entries.emplace_back(section, key, std::move(value));
    }
}

void restoreSnapshot(QWidget *root, SnapshotKind kind, const SettingsFile &file)
{
    const std::string section = sectionOf(kind);
    for (QWidget *w : snapshotControls(root, kind)) {
        const std::string value = file.read(section, w->objectName().toStdString());
        // A missing key reads as empty, and the control then keeps its current state.
        if (value.empty())
            continue;
        // While signals are blocked, restored values do not fire change handlers. The blocker is
        // released at the end of each loop pass.
        const QSignalBlocker hold(w);
        switch (kind) {
        case SnapshotKind::Edit:
            setEditText(w, snapshot::decodeEdit(value));
            break;
        case SnapshotKind::Radio:
        case SnapshotKind::Check:
            static_cast<QAbstractButton *>(w)->setChecked(snapshot::decodeCheck(value));
            break;
        case SnapshotKind::Combo:
            setComboState(static_cast<QComboBox *>(w), snapshot::decodeCombo(value));
            break;
        }
    }
}

} // namespace vesk::ui
