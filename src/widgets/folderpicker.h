#pragma once
// The folder picker: the desktop's own dialog where a platform theme or
// portal offers one, else Qt's, whose texts come from Qt's Chinese
// translations and whose type and date columns are given in Chinese here
// (Qt reads those from the system locale and an untranslated "Folder").

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace vesk::ui
{

// A folder-only dialog, not yet shown; the caller shows it (tests look at it
// without running it).
std::unique_ptr<QFileDialog> makeFolderPicker(QWidget *parent, const QString &title,
                                              const QString &start);
// Asks for a folder; empty when the user cancels.
QString pickFolder(QWidget *parent, const QString &title, const QString &start);

} // namespace vesk::ui
