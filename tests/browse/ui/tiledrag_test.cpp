// Tiles dragged out of a wall: the title folders as file URLs, the selected
// tiles when the pressed one is among them.
#include "browse/ui/tiledrag.h"

#include <QListView>
#include <QMimeData>
#include <QStandardItemModel>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using vesk::ui::TileDrag;

namespace
{

// The role that holds each tile's folder key as raw bytes; the model setup and mimeDataFor must
// use the same role.
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

TEST(TileDrag, DragDataIsTheFolderUrlsOfThePressedTileOrOfTheSelection)
{
    // Four tiles: a folder with a space, one with '#' and '%', one in GBK bytes, and one with an
    // empty key.
    QStandardItemModel model;
    // the last folder name is GBK, not UTF-8: its bytes must survive
    for (const QByteArray &key : {QByteArray("/v/甲 片/"), QByteArray("/v/乙#1%/"),
                                  QByteArray("/v/\xb5\xe7\xd3\xb0/"), QByteArray()}) {
        auto *item = new QStandardItem;
        item->setData(key, kKeyRole);
        model.appendRow(item);
    }
    QListView view;
    view.setModel(&model);
    // MultiSelection lets several rows be selected by separate select() calls.
    view.setSelectionMode(QAbstractItemView::MultiSelection);

    struct Case {
        const char *name;
        std::vector<int> selected;
        int pressed;
        std::vector<const char *> urls; // encoded; empty: no drag
    };
    // Expected URLs are percent-encoded: a space becomes %20, '#' %23 and '%' %25. UTF-8 text
    // becomes UTF-8 escapes, and the GBK bytes are escaped as they are. Selecting {2, 0} still
    // yields row 0 first, and an empty key yields no drag.
    for (const Case &c : {
             Case{"one tile, nothing selected", {}, 0, {"file:///v/%E7%94%B2%20%E7%89%87/"}},
             Case{"pressed tile outside the selection", {2}, 1, {"file:///v/%E4%B9%99%231%25/"}},
             Case{"the selection, in the wall's order",
                  {2, 0},
                  0,
                  {"file:///v/%E7%94%B2%20%E7%89%87/", "file:///v/%B5%E7%D3%B0/"}},
             Case{"a tile without a folder", {}, 3, {}},
         }) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so one case's selection does not leak into the next.
        view.clearSelection();
        for (const int row : c.selected)
            view.selectionModel()->select(model.index(row, 0), QItemSelectionModel::Select);
        std::unique_ptr<QMimeData> data(
            TileDrag::mimeDataFor(view, model.index(c.pressed, 0), kKeyRole));
        if (c.urls.empty()) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
        QStringList got;
        for (const QUrl &url : data->urls()) {
            // The encoded form is compared so the escaping itself is checked, not just the decoded
            // path.
            got << QString::fromLatin1(url.toEncoded());
            EXPECT_TRUE(url.isLocalFile());
        }
        QStringList want;
        for (const char *u : c.urls)
            want << QString::fromLatin1(u);
        EXPECT_EQ(got, want);
    }
    // the file manager reads the folder's own bytes back
    std::unique_ptr<QMimeData> gbk(TileDrag::mimeDataFor(view, model.index(2, 0), kKeyRole));
    ASSERT_NE(gbk, nullptr);
    // With the scheme removed and the percent-encoding undone, the URL gives back "///" followed
    // by the exact GBK bytes.
    EXPECT_EQ(QByteArray::fromPercentEncoding(gbk->urls().value(0).toEncoded(QUrl::RemoveScheme)),
              QByteArray("///v/\xb5\xe7\xd3\xb0/"));
}
