#pragma once
// One cover wall's tiles: a list model over the keys of the view list or the
// search list. data() always answers at once. A tile's texts are read with one
// keyed SELECT the first time the wall asks for them and kept for the life of
// the wall; its cover comes from the CoverPipeline, the placeholder standing
// in until the picture is ready.

#include "browse/tilelayout.h"
#include "browse/ui/coverpipeline.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browse/continuewatching.h"

#include "storage/cataloguedb.h"

namespace vesk::ui
{

// How a wall looks: the library's display settings and the sizes of the moment.
struct WallAppearance {
    std::string viewCode, titleChoice, subtitleChoice;
    int coverScale = 25;
    int coverRadius = 0;
    qreal dpr = 1.0;
    bool scanTitleFolder = false;
    [[nodiscard]] TileGeometry geometry() const { return tileGeometry(viewCode, coverScale); }
    bool operator==(const WallAppearance &) const = default;
};

class CoverModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // QByteArray: the title folder
        SubtitleRole,               // QString: layer 1 (DisplayRole is layer 0)
        CoverStateRole,             // int: CoverState
        BadgeRole,                  // bool: the watched badge (layer 9)
        ProgressRole, // double: how far into the part watched last, 0..1; -1 when not in progress
    };

    CoverModel(CatalogueDb &db, CoverPipeline &pipeline, QObject *parent = nullptr);

    // BuildWall: drops every tile and puts one empty tile per key. Built
    // again over the same keys in the same view (a new scale or corner
    // radius, a redraw), each tile shows its last picture, stretched to the
    // new size, until its new one is made, instead of the placeholder.
    void reset(const std::vector<std::string> &keys, std::string library,
               WallAppearance appearance);
    // New sizes or radius for the tiles already there, keeping their texts.
    void restyle(const WallAppearance &appearance);
    // Takes one tile out; the others keep their texts and covers.
    void removeTile(int row);
    // Puts one empty tile for key at row; the others keep their texts and covers.
    void insertTile(int row, const std::string &key);
    // Forgets a tile's texts and asks for its cover again (its title was re-read).
    void renewTile(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The key of a row; empty outside the wall.
    [[nodiscard]] std::string key(int row) const;
    [[nodiscard]] const std::string &library() const { return m_library; }
    [[nodiscard]] const WallAppearance &appearance() const { return m_appearance; }
    [[nodiscard]] const TileGeometry &geometry() const { return m_geometry; }
    // The cover for layers 2 and 3, or a null pixmap for an empty cover layer.
    [[nodiscard]] QPixmap cover(int row) const;
    // Rows [first, last) are about to scroll into view: their texts are read
    // now and their covers asked for, behind the tiles on screen.
    void prepareAhead(int first, int last) const;
    // Rows whose texts were read so far (the wall reads only what it shows).
    [[nodiscard]] int filledRowCount() const { return m_filled; }

    // Hover state: one tile at a time shows the veil and the icons.
    [[nodiscard]] int hoveredRow() const { return m_hovered; }
    [[nodiscard]] bool favouriteIconOn() const { return m_favouriteOn; }
    [[nodiscard]] bool watchedIconOn() const { return m_watchedOn; }
    void setHover(int row, bool favouriteOn, bool watchedOn);
    void clearHover();
    void setFavouriteIcon(int row, bool on);
    // Layers 8 and 9 together, as the watched toggle sets them.
    void setWatchedMarks(int row, bool on);

    // The continue-watching view: each tile's subtitle says where its part
    // watched last stands. Called right after a reset; the next reset ends it.
    void useProgressCaptions();
    [[nodiscard]] bool showsProgressCaptions() const { return m_progressCaptions; }
    // The positions were written (the player closed, one was cleared): the
    // progress bars (and captions) of the tiles follow.
    void refreshProgress();

private:
    struct Tile {
        QString title, subtitle;
        std::string code;
        bool badge = false;
        double progress = -1;
        QByteArray cacheKey; // made once per appearance, asked for at every paint
        quint64 askedAt = 0; // when its cover was last asked for (m_asks)
    };
    Tile &tile(int row) const;
    // The key of a row inside the wall, without a copy.
    [[nodiscard]] std::string_view keyView(std::size_t row) const;
    // Before a reset: the pictures to show while the new ones are made, kept
    // when the keys, the library and the view are the ones the wall has now.
    void keepPictures(const std::vector<std::string> &keys, const std::string &library,
                      const std::string &viewCode);
    CoverRequest requestFor(int row, const Tile &t) const;
    // The cover's state now; asks the pipeline for it when not fresh.
    CoverPipeline::Lookup lookupCover(int row, bool ahead = false) const;
    void onCoverReady(const QByteArray &cacheKey);
    void loadProgress();
    // The tile's progress (and, in the continue-watching view, its subtitle).
    void applyProgress(int row, Tile &t) const;
    void touch(int row, const QList<int> &roles);

    CatalogueDb &m_db;
    CoverPipeline &m_pipeline;
    // The tile read, prepared once per wall: a row comes into view every few
    // frames of a scroll, and parsing the SELECT again for each of its tiles
    // cost more than reading them.
    mutable Statement m_tileRead;
    // the keys back to back in one block: a wall of 100,000 titles is one
    // allocation, not 100,000
    std::string m_keyBytes;
    std::vector<std::size_t> m_keyEnds;
    std::string m_library;
    WallAppearance m_appearance;
    TileGeometry m_geometry;
    mutable std::vector<std::unique_ptr<Tile>> m_tiles;
    mutable int m_filled = 0;
    mutable QPixmap m_placeholder;
    // tiles waiting for their picture, by cache key
    mutable QHash<QByteArray, int> m_waiting;
    // pictures of the wall before it was built again, by row, until each
    // row's own arrives (shared with the pipeline's cache, not copies)
    mutable QHash<int, QPixmap> m_previous;
    mutable quint64 m_asks = 0;
    // the titles with a resumable position, by key; read once per build
    std::unordered_map<std::string, InProgressTitle> m_progress;
    bool m_progressCaptions = false;
    int m_hovered = -1;
    bool m_favouriteOn = false;
    bool m_watchedOn = false;
};

} // namespace vesk::ui
