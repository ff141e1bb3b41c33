#pragma once
// The detail page's preview strip 超级列表框EX_预览: LoadPreviewStrip reads
// and scales the pictures on a worker thread and hands each finished cell to
// the UI thread, which only appends it; the strip's own delegate paints the
// cells. One loader runs at a time.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QListWidget;

namespace vesk
{
class PictureDirectories;
}

namespace vesk::ui
{

// A preview picture scaled to the strip's picture height with rounded
// corners; a null image when the file cannot be read.
QImage previewCell(const std::string &path, int height, int radius, qreal dpr);

class PreviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setColours(const QColor &empty, const QColor &accent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_empty, m_accent;
};

struct PreviewJob {
    std::vector<std::string> previews; // the title folder's pictures
    std::string code;                  // for the preview directories when there are none
    int height = 114;                  // picture height: the strip's height minus 30
    int radius = 0;                    // the cover corner radius
    qreal dpr = 1.0;
    // The blurred window background, made on the worker before the strip.
    std::string fanart; // empty: none
    QSize windowSize;
    int blur = 0;
};

class PreviewStrip : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCellExtra = 5; // a cell is this much wider than its picture

    PreviewStrip(QListWidget *strip, PictureDirectories &directories,
                 std::atomic<bool> &runningFlag, QObject *parent = nullptr);
    ~PreviewStrip() override;

    // LoadPreviewStrip. When a loader still runs it is told to stop and this
    // job starts as soon as it has: the strip never shows another title's
    // pictures.
    void load(PreviewJob job);
    [[nodiscard]] bool isRunning() const { return m_running.load(); }

    // The preview list as the loader settled it (after the preview
    // directories were searched), on the UI thread.
    std::function<void(const std::vector<std::string> &)> listSettled;
    // No previews at all: hide the strip and the viewer.
    std::function<void()> noPreviews;
    // The strip is being refilled: hide the viewer, the index starts at 1.
    std::function<void()> starting;
    // The fanart and its blurred form for the job's window size.
    std::function<void(const QImage &picture, const QImage &blurred, const QSize &windowSize)>
        backdropReady;

    PreviewDelegate *delegate() const { return m_delegate; }

signals:
    void finished();

private:
    void startNow(PreviewJob job);
    void run(PreviewJob job, unsigned generation);
    void joinWorker();

    QPointer<QListWidget> m_strip;
    PictureDirectories &m_directories;
    std::atomic<bool> &m_runningFlag;
    PreviewDelegate *m_delegate;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_generation{0};
    bool m_hasPending = false;
    PreviewJob m_pending;
};

} // namespace vesk::ui
