#pragma once
// The settings file's control snapshot over the real controls of the main
// window: every edit box, radio button, check box and combo box, keyed by its
// objectName, in the order the widget tree lists them.

#include <string>
#include <tuple>
#include <vector>

class QWidget;

namespace vesk
{
class SettingsFile;
}

namespace vesk::ui
{

enum class SnapshotKind { Edit, Radio, Check, Combo };

using SettingsEntries = std::vector<std::tuple<std::string, std::string, std::string>>;

// The controls of one kind under root, in a stable order. Only named controls
// count; the inner widgets Qt makes for its own controls have no name or a
// "qt_" one.
std::vector<QWidget *> snapshotControls(QWidget *root, SnapshotKind kind);

// Appends section/key/value entries for every control of the kind.
void appendSnapshot(QWidget *root, SnapshotKind kind, SettingsEntries &entries);
// Restores every control of the kind from the file; empty or missing values
// leave a control as it is. Signals of the controls are held back.
void restoreSnapshot(QWidget *root, SnapshotKind kind, const SettingsFile &file);

} // namespace vesk::ui
