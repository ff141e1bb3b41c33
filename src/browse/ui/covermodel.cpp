#include "browse/ui/covermodel.h"

#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <algorithm>

namespace vesk::ui
{

CoverModel::CoverModel(CatalogueDb &db, CoverPipeline &pipeline, QObject *parent)
    : QAbstractListModel(parent), m_db(db), m_pipeline(pipeline)
{
    connect(&m_pipeline, &CoverPipeline::coverReady, this, &CoverModel::onCoverReady);
}

void CoverModel::reset(const std::vector<std::string> &keys, std::string library,
                       WallAppearance appearance)
{
    beginResetModel();
    std::size_t total = 0;
    for (const std::string &k : keys)
        total += k.size();
    m_keyBytes.clear();
    m_keyBytes.reserve(total);
    m_keyEnds.clear();
    m_keyEnds.reserve(keys.size());
    for (const std::string &k : keys) {
        m_keyBytes += k;
        m_keyEnds.push_back(m_keyBytes.size());
    }
    m_library = std::move(library);
    m_appearance = std::move(appearance);
    m_geometry = m_appearance.geometry();
    m_tileRead = Statement();
    m_tileReadOn = nullptr;
    m_tiles.clear();
    m_tiles.resize(keys.size());
    m_filled = 0;
    m_placeholder = QPixmap();
    m_waiting.clear();
    m_hovered = -1;
    m_favouriteOn = m_watchedOn = false;
    endResetModel();
}

void CoverModel::restyle(const WallAppearance &appearance)
{
    if (appearance == m_appearance)
        return;
    emit layoutAboutToBeChanged();
    m_appearance = appearance;
    m_geometry = m_appearance.geometry();
    m_placeholder = QPixmap();
    m_waiting.clear();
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
    const std::size_t begin = r ? m_keyEnds[r - 1] : 0;
    const std::size_t length = m_keyEnds[r] - begin;
    m_keyBytes.erase(begin, length);
    m_keyEnds.erase(m_keyEnds.begin() + static_cast<std::ptrdiff_t>(r));
    for (std::size_t i = r; i < m_keyEnds.size(); ++i)
        m_keyEnds[i] -= length;
    if (m_tiles[r])
        --m_filled;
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

int CoverModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_keyEnds.size());
}

std::string CoverModel::key(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const auto r = static_cast<std::size_t>(row);
    const std::size_t begin = r ? m_keyEnds[r - 1] : 0;
    return m_keyBytes.substr(begin, m_keyEnds[r] - begin);
}

CoverModel::Tile &CoverModel::tile(int row) const
{
    std::unique_ptr<Tile> &slot = m_tiles[static_cast<std::size_t>(row)];
    if (slot)
        return *slot;
    slot = std::make_unique<Tile>();
    ++m_filled;
    if (!isSafeIdentifier(m_library))
        return *slot;
    if (!m_tileRead.isValid() || m_tileReadOn != m_db.handle()) {
        m_tileRead =
            m_db.prepare("select * from " + libraryTable(m_library) + " where only_code = ?");
        m_tileReadOn = m_db.handle();
    }
    Statement &st = m_tileRead;
    st.bind(1, key(row));
    // reset before returning: a statement left mid-read holds the catalogue's
    // read lock and would keep every writer out
    struct ResetAfter {
        Statement &st;
        ~ResetAfter() { st.reset(); }
    } resetAfter{st};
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
        slot->badge = r.watched == "真";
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
    if (t.cacheKey.isEmpty())
        t.cacheKey = requestFor(row, t).cacheKey();
    CoverPipeline::Lookup found = m_pipeline.lookup(t.cacheKey);
    if (!found.fresh) {
        m_pipeline.request(requestFor(row, t), t.cacheKey, ahead);
        m_waiting.insert(t.cacheKey, row);
    }
    return found;
}

void CoverModel::prepareAhead(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, rowCount());
    for (int row = first; row < last; ++row)
        lookupCover(row, true);
}

QPixmap CoverModel::cover(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const CoverPipeline::Lookup found = lookupCover(row);
    if (found.state != CoverState::Pending)
        return found.pixmap;
    if (m_placeholder.isNull())
        m_placeholder = m_pipeline.placeholder(requestFor(row, tile(row)));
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
        return static_cast<int>(found.fresh ? found.state : CoverState::Pending);
    }
    case BadgeRole:
        return tile(row).badge;
    case KeyRole:
        return QByteArray::fromStdString(key(row));
    case Qt::SizeHintRole:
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
    tile(row).badge = on;
    touch(row, {BadgeRole});
}

} // namespace vesk::ui
