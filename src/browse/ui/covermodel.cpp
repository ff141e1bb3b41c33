/*
 * Backs a cover wall's list model. The keys are packed into one string with end offsets, and each
 * tile is filled on first ask by one prepared SELECT. data() sends each role to tile() or cover().
 * cover() asks the CoverPipeline by cache key and, while the picture is pending, falls back to a
 * kept earlier picture or to the one shared placeholder. When coverReady arrives, the row waiting
 * on that key is dropped from m_waiting and repainted. Removing or inserting a row shifts
 * m_keyEnds, m_waiting and m_hovered so they stay in step with the rows.
 */
#include "browse/ui/covermodel.h"

#include "core/datafolder.h"
#include "scan/folderwalker.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <algorithm>
#include <functional>

namespace vesk::ui
{

namespace
{
// pictures kept across a rebuild over the same titles: the tiles on screen,
// at most this much
constexpr qint64 kKeptPictureBytes = 32ll * 1024 * 1024;
} // namespace

CoverModel::CoverModel(CatalogueDb &db, CoverPipeline &pipeline, QObject *parent)
    : QAbstractListModel(parent), m_db(db), m_pipeline(pipeline)
{
    // A finished picture reaches only the rows recorded in m_waiting, so a tile repaints without
    // polling.
    connect(&m_pipeline, &CoverPipeline::coverReady, this, &CoverModel::onCoverReady);
}

void CoverModel::reset(const std::vector<std::string> &keys, std::string library,
                       WallAppearance appearance)
{
    beginResetModel();
    std::size_t total = 0;
    for (const std::string &k : keys)
        total += k.size();
    // This must run before m_keyEnds, m_library and m_appearance are overwritten, because it
    // compares the new keys, library and view against the current ones and reads the old tiles'
    // cache keys and askedAt.
    keepPictures(keys, library, appearance.viewCode);
    m_keyBytes.clear();
    m_keyBytes.reserve(total);
    m_keyEnds.clear();
    m_keyEnds.reserve(keys.size());
    // The keys "ab" and "cde" give m_keyBytes "abcde" and m_keyEnds {2, 5}.
    for (const std::string &k : keys) {
        m_keyBytes += k;
        m_keyEnds.push_back(m_keyBytes.size());
    }
    m_library = std::move(library);
    m_appearance = std::move(appearance);
    m_geometry = m_appearance.geometry();
    // The prepared statement names the old library's table, so it is dropped here; tile() prepares
    // it again on first use.
    m_tileRead = Statement();
    m_tiles.clear();
    // Every row starts as a null slot; tile() fills a slot on first ask and counts it in m_filled.
    m_tiles.resize(keys.size());
    m_filled = 0;
    m_placeholder = QPixmap();
    m_waiting.clear();
    m_hovered = -1;
    m_favouriteOn = m_watchedOn = false;
    m_progressCaptions = false;
    // Progress is loaded before endResetModel so the first data() calls already see bars and
    // captions.
    loadProgress();
    endResetModel();
}

void CoverModel::loadProgress()
{
    m_progress.clear();
    for (InProgressTitle &t : inProgressTitles(m_db, m_library))
        m_progress.emplace(t.key, std::move(t));
}

void CoverModel::applyProgress(int row, Tile &t) const
{
    const auto found = m_progress.find(key(row));
    // The fraction is clamped into 0..1, and -1 marks a title with no resumable position.
    t.progress = found == m_progress.end() ? -1 : std::clamp(found->second.fraction(), 0.0, 1.0);
    if (!m_progressCaptions || found == m_progress.end())
        return;
    // The part's name matters only where there is more than one.
    std::vector<std::string> parts;
    // Only the count of what walkFolder collects under the key is used, to tell progressCaption
    // whether to name the part.
    walkFolder(found->first, kVideoExtensionText, false, parts);
    t.subtitle = QString::fromStdString(progressCaption(found->second, parts.size() > 1));
}

void CoverModel::useProgressCaptions()
{
    m_progressCaptions = true;
    // Only filled tiles are rewritten here; tiles not read yet get their caption later, when
    // tile() calls applyProgress.
    for (std::size_t row = 0; row < m_tiles.size(); ++row)
        if (m_tiles[row])
            applyProgress(static_cast<int>(row), *m_tiles[row]);
}

void CoverModel::refreshProgress()
{
    loadProgress();
    for (std::size_t row = 0; row < m_tiles.size(); ++row)
        if (m_tiles[row])
            applyProgress(static_cast<int>(row), *m_tiles[row]);
    // The guard matters because an empty wall has no index(rowCount() - 1).
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {ProgressRole, SubtitleRole});
}

void CoverModel::keepPictures(const std::vector<std::string> &keys, const std::string &library,
                              const std::string &viewCode)
{
    // the same titles in the same view: the same pictures at another size
    bool same = library == m_library && viewCode == m_appearance.viewCode &&
                keys.size() == m_keyEnds.size();
    for (std::size_t i = 0; same && i < keys.size(); ++i)
        same = keyView(i) == keys[i];
    QHash<int, QPixmap> kept;
    if (same) {
        // the tiles painted last are the ones on screen: theirs first, up to
        // a budget, so that a wall rebuilt again and again holds no more
        std::vector<std::pair<quint64, int>> recent;
        // askedAt is set only by cover(), that is by painting, so tiles read only by prepareAhead
        // are skipped.
        for (std::size_t row = 0; row < m_tiles.size(); ++row)
            if (m_tiles[row] && m_tiles[row]->askedAt > 0)
                recent.emplace_back(m_tiles[row]->askedAt, static_cast<int>(row));
        // Sorting in descending order of askedAt puts the most recently painted tiles first.
        std::sort(recent.begin(), recent.end(), std::greater<>());
        qint64 bytes = 0;
        for (const auto &[askedAt, row] : recent) {
            const Tile &t = *m_tiles[static_cast<std::size_t>(row)];
            QPixmap picture;
            // A current picture from the pipeline comes first; otherwise the picture kept from the
            // build before is used, so a wall rebuilt twice in a row still shows something.
            const CoverPipeline::Lookup found =
                t.cacheKey.isEmpty() ? CoverPipeline::Lookup{} : m_pipeline.lookup(t.cacheKey);
            if (found.state == CoverState::Picture && !found.pixmap.isNull())
                picture = found.pixmap;
            else
                picture = m_previous.value(row);
            if (picture.isNull())
                continue;
            // The size is taken as 4 bytes per pixel. A 200x300 picture costs 240,000 bytes, so
            // 139 of them fit in the budget. The loop stops at the first picture over the budget
            // and does not try smaller ones after it.
            bytes += qint64(picture.width()) * picture.height() * 4;
            if (bytes > kKeptPictureBytes)
                break;
            kept.insert(row, picture);
        }
    }
    // When the wall is not the same, kept is empty, so no earlier pictures carry over.
    m_previous = std::move(kept);
}

void CoverModel::restyle(const WallAppearance &appearance)
{
    if (appearance == m_appearance)
        return;
    // The size hint of every tile changes with the geometry, hence a layout change rather than a
    // data change.
    emit layoutAboutToBeChanged();
    m_appearance = appearance;
    m_geometry = m_appearance.geometry();
    m_placeholder = QPixmap();
    m_waiting.clear();
    // Clearing the cache keys makes lookupCover build new ones from the new appearance; the texts
    // stay, and so do the m_previous pictures.
    for (const std::unique_ptr<Tile> &t : m_tiles)
        if (t)
            t->cacheKey.clear();
    emit layoutChanged();
}

void CoverModel::removeTile(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto r = static_cast<std::size_t>(row);
    beginRemoveRows({}, row, row);
    // With m_keyEnds {2, 5, 9}, removing row 1 erases bytes 2..4 and leaves m_keyEnds {2, 6}.
    const std::size_t begin = r ? m_keyEnds[r - 1] : 0;
    const std::size_t length = m_keyEnds[r] - begin;
    m_keyBytes.erase(begin, length);
    m_keyEnds.erase(m_keyEnds.begin() + static_cast<std::ptrdiff_t>(r));
    for (std::size_t i = r; i < m_keyEnds.size(); ++i)
        m_keyEnds[i] -= length;
    if (m_tiles[r])
        --m_filled;
    // m_previous is keyed by row, and the rows shift, so all of it is dropped.
    m_previous.clear();
    m_tiles.erase(m_tiles.begin() + static_cast<std::ptrdiff_t>(r));
    // tiles waiting for a picture move up by one; the removed one waits no more
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it.value() == row) {
            it = m_waiting.erase(it);
            continue;
        }
        if (it.value() > row)
            --it.value();
        ++it;
    }
    if (m_hovered == row) {
        m_hovered = -1;
        m_favouriteOn = m_watchedOn = false;
    } else if (m_hovered > row) {
        --m_hovered;
    }
    endRemoveRows();
}

void CoverModel::insertTile(int row, const std::string &key)
{
    if (row < 0 || row > rowCount())
        return;
    const auto r = static_cast<std::size_t>(row);
    beginInsertRows({}, row, row);
    // Inserting "xy" at row 1 into ends {2, 5} gives {2, 4, 7}.
    const std::size_t at = r ? m_keyEnds[r - 1] : 0;
    m_keyBytes.insert(at, key);
    m_keyEnds.insert(m_keyEnds.begin() + static_cast<std::ptrdiff_t>(r), at + key.size());
    for (std::size_t i = r + 1; i < m_keyEnds.size(); ++i)
        m_keyEnds[i] += key.size();
    m_previous.clear();
    m_tiles.insert(m_tiles.begin() + static_cast<std::ptrdiff_t>(r), nullptr);
    // A row equal to the insertion row moves down too, because the new tile takes its place.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
        if (it.value() >= row)
            ++it.value();
    // No hover (-1) stays -1, since row is never negative here.
    if (m_hovered >= row)
        ++m_hovered;
    endInsertRows();
}

void CoverModel::renewTile(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    auto &t = m_tiles[static_cast<std::size_t>(row)];
    if (t) {
        // Emptying the slot makes the next data() call read the row again through tile() and build
        // a new cache key.
        t.reset();
        --m_filled;
    }
    emit dataChanged(index(row), index(row));
}

int CoverModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_keyEnds.size());
}

std::string_view CoverModel::keyView(std::size_t row) const
{
    const std::size_t begin = row ? m_keyEnds[row - 1] : 0;
    return std::string_view(m_keyBytes).substr(begin, m_keyEnds[row] - begin);
}

std::string CoverModel::key(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return std::string(keyView(static_cast<std::size_t>(row)));
}

CoverModel::Tile &CoverModel::tile(int row) const
{
    // The row must be in range; every caller checks this before calling.
    std::unique_ptr<Tile> &slot = m_tiles[static_cast<std::size_t>(row)];
    if (slot)
        return *slot;
    slot = std::make_unique<Tile>();
    ++m_filled;
    // The library name is spliced into SQL text. When it fails the check, the tile stays empty,
    // yet it still counts as filled.
    if (!isSafeIdentifier(m_library))
        return *slot;
    if (!m_tileRead.isValid())
        m_tileRead =
            m_db.prepare("select * from " + libraryTable(m_library) + " where only_code = ?");
    Statement &st = m_tileRead;
    st.bind(1, keyView(static_cast<std::size_t>(row)));
    // reset before returning: a statement left mid-read holds the catalogue's
    // read lock and would keep every writer out
    struct ResetAfter {
        Statement &st;
        ~ResetAfter() { st.reset(); }
    } resetAfter{st};
    // With no matching row the tile keeps empty texts, no badge and progress -1.
    if (st.step()) {
        TileRow r;
        r.title = st.columnText(col::Title);
        r.code = st.columnText(col::Code);
        r.date = st.columnText(col::Date);
        r.genres = st.columnText(col::Genres);
        r.actors = st.columnText(col::Actors);
        r.watched = st.columnText(col::Watched);
        slot->title = QString::fromStdString(titleLine(m_appearance.titleChoice, r));
        slot->subtitle = QString::fromStdString(subtitleLine(m_appearance.subtitleChoice, r));
        slot->code = std::move(r.code);
        // The badge is on only when the watched column holds exactly this text.
        slot->badge = r.watched == "真";
        applyProgress(row, *slot);
    }
    return *slot;
}

CoverRequest CoverModel::requestFor(int row, const Tile &t) const
{
    CoverRequest req;
    req.key = key(row);
    req.code = t.code;
    req.viewCode = m_appearance.viewCode;
    req.size = QSize(m_geometry.pictureWidth, m_geometry.pictureHeight);
    req.boxSize = m_geometry.layer(2).size();
    req.radius = m_appearance.coverRadius;
    req.dpr = m_appearance.dpr;
    req.scanTitleFolder = m_appearance.scanTitleFolder;
    return req;
}

CoverPipeline::Lookup CoverModel::lookupCover(int row, bool ahead) const
{
    Tile &t = tile(row);
    // The key is made once per appearance and reused at every paint, until restyle clears it.
    if (t.cacheKey.isEmpty())
        t.cacheKey = requestFor(row, t).cacheKey();
    CoverPipeline::Lookup found = m_pipeline.lookup(t.cacheKey);
    if (!found.fresh) {
        m_pipeline.request(requestFor(row, t), t.cacheKey, ahead);
        // A QHash keeps one row per key, so when two rows share a cache key, the later ask wins.
        m_waiting.insert(t.cacheKey, row);
    }
    return found;
}

void CoverModel::prepareAhead(int first, int last) const
{
    first = std::max(first, 0);
    // last is exclusive and is clamped to rowCount, so rows past the end are ignored.
    last = std::min(last, rowCount());
    for (int row = first; row < last; ++row)
        lookupCover(row, true);
}

QPixmap CoverModel::cover(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const CoverPipeline::Lookup found = lookupCover(row);
    Tile &t = tile(row);
    // m_asks only grows, which gives keepPictures the order in which tiles were painted.
    t.askedAt = ++m_asks;
    // A state other than Pending returns whatever the pipeline holds, which can be a null pixmap
    // for an empty cover layer.
    if (found.state != CoverState::Pending)
        return found.pixmap;
    if (const auto previous = m_previous.constFind(row); previous != m_previous.cend())
        return *previous;
    // The placeholder is made once per appearance, from the request of the first pending row.
    if (m_placeholder.isNull())
        m_placeholder = m_pipeline.placeholder(requestFor(row, t));
    return m_placeholder;
}

QVariant CoverModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return tile(row).title;
    case SubtitleRole:
        return tile(row).subtitle;
    case Qt::DecorationRole:
        return cover(row);
    case CoverStateRole: {
        const CoverPipeline::Lookup found = lookupCover(row);
        // A picture that is not fresh reports Pending, even when an older pixmap exists.
        return static_cast<int>(found.fresh ? found.state : CoverState::Pending);
    }
    case BadgeRole:
        return tile(row).badge;
    case ProgressRole:
        return tile(row).progress;
    case KeyRole:
        return QByteArray::fromStdString(key(row));
    case Qt::SizeHintRole:
        // Every tile has the same size, taken from the geometry.
        return m_geometry.tileSize();
    default:
        return {};
    }
}

void CoverModel::onCoverReady(const QByteArray &cacheKey)
{
    const auto it = m_waiting.constFind(cacheKey);
    if (it == m_waiting.cend())
        return;
    const int row = it.value();
    m_waiting.erase(it);
    m_previous.remove(row);
    touch(row, {Qt::DecorationRole, CoverStateRole});
}

void CoverModel::touch(int row, const QList<int> &roles)
{
    if (row < 0 || row >= rowCount())
        return;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, roles);
}

void CoverModel::setHover(int row, bool favouriteOn, bool watchedOn)
{
    const int old = m_hovered;
    m_hovered = row;
    m_favouriteOn = favouriteOn;
    m_watchedOn = watchedOn;
    // The old tile is repainted too, so its veil and icons go away; touch ignores -1.
    if (old != row)
        touch(old, {});
    touch(row, {});
}

void CoverModel::clearHover()
{
    const int old = m_hovered;
    m_hovered = -1;
    m_favouriteOn = m_watchedOn = false;
    touch(old, {});
}

void CoverModel::setFavouriteIcon(int row, bool on)
{
    if (row == m_hovered)
        m_favouriteOn = on;
    touch(row, {});
}

void CoverModel::setWatchedMarks(int row, bool on)
{
    if (row < 0 || row >= rowCount())
        return;
    if (row == m_hovered)
        m_watchedOn = on;
    // Setting the badge reads an unfilled tile first, so its texts are loaded as well.
    tile(row).badge = on;
    touch(row, {BadgeRole});
}

} // namespace vesk::ui
