/*
 * Builds a folder-only QFileDialog and, for Qt's own dialog, shows its kind and date columns in
 * Chinese through an identity proxy. makeFolderPicker returns the dialog unshown and owned by the
 * caller. pickFolder runs it and returns the first selected path, or an empty string.
 */
#include "widgets/folderpicker.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace vesk::ui
{

namespace
{

// Column 2 (kind) and 3 (changed) of Qt's file-system model in Chinese.
class ChineseColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display text of columns 2 and 3 changes. Every other role and column, and any
        // source model that is not a QFileSystemModel, fall through to the base class.
        if (role == Qt::DisplayRole && (index.column() == 2 || index.column() == 3)) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                // Files keep the model's own kind text; only folders get the fixed word.
                if (index.column() == 2 && files->isDir(source))
                    return QStringLiteral("文件夹");
                if (index.column() == 3) {
                    const QDateTime changed = files->lastModified(source);
                    // An invalid time gives an empty cell.
                    return changed.isValid()
                               ? QLocale(QLocale::Chinese, QLocale::China)
                                     .toString(changed, QStringLiteral("yyyy/M/d HH:mm"))
                               : QString();
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

std::unique_ptr<QFileDialog> makeFolderPicker(QWidget *parent, const QString &title,
                                              const QString &start)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // only Qt's own dialog takes a model; a desktop dialog speaks the
    // desktop's language already
    dialog->setProxyModel(new ChineseColumns(dialog.get()));
    // room for the date column; small enough for a 1366 x 768 screen
    dialog->resize(760, 460);
    return dialog;
}

QString pickFolder(QWidget *parent, const QString &title, const QString &start)
{
    const std::unique_ptr<QFileDialog> dialog = makeFolderPicker(parent, title, start);
    if (dialog->exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog->selectedFiles();
    // Also empty when the dialog was accepted with nothing selected.
    return chosen.isEmpty() ? QString() : chosen.front();
}

} // namespace vesk::ui
