// The walls following catalogue changes made behind the window's back (the
// folder watcher), tile by tile instead of a rebuild.

#include "browse/ui/coverwall.h"

#include "browse/viewquery.h"
#include "widgets/wallview.h"

#include <algorithm>
#include <unordered_set>

namespace vesk::ui
{

namespace
{

// Takes the tiles of removed keys off a wall and out of its list.
void dropKeys(CoverModel &model, std::vector<std::string> &list,
              const std::unordered_set<std::string> &removed)
{
    const bool inStep = model.rowCount() == static_cast<int>(list.size());
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        if (!removed.count(list[static_cast<std::size_t>(i)]))
            continue;
        if (inStep)
            model.removeTile(i);
        list.erase(list.begin() + i);
    }
}

void renewKeys(CoverModel &model, const std::vector<std::string> &list,
               const std::unordered_set<std::string> &reread)
{
    if (reread.empty() || model.rowCount() != static_cast<int>(list.size()))
        return;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (reread.count(list[i]))
            model.renewTile(static_cast<int>(i));
}

} // namespace

void CoverWall::followCatalogue(const std::string &library, const std::vector<std::string> &removed,
                                const std::vector<std::string> &reread)
{
    if (library != m_browse.library)
        return;
    const std::unordered_set<std::string> gone(removed.begin(), removed.end());
    const std::unordered_set<std::string> renewed(reread.begin(), reread.end());
    if (!renewed.empty())
        m_pipeline->invalidate(); // the re-read titles' covers are made again

    std::vector<std::string> &list = m_browse.viewList;
    CoverModel &model = *m_libraryModel;
    dropKeys(model, list, gone);
    if (m_plainView) {
        ViewResult view = vesk::loadView(m_db, library, m_browse.folderFilter,
                                         {m_browse.sortField, m_browse.sortDirection});
        if (view.ok) {
            const std::unordered_set<std::string> had(list.begin(), list.end());
            // The titles already shown must keep their order for tiles to be
            // slotted in; a re-read that moved one in the sort order (a new
            // date) costs a rebuild of the wall instead.
            std::vector<std::string> kept;
            for (const std::string &key : view.keys)
                if (had.count(key))
                    kept.push_back(key);
            const bool inStep = model.rowCount() == static_cast<int>(list.size());
            if (kept == list && inStep) {
                for (std::size_t i = 0; i < view.keys.size(); ++i) {
                    if (had.count(view.keys[i]))
                        continue;
                    model.insertTile(static_cast<int>(i), view.keys[i]);
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), view.keys[i]);
                }
            } else {
                list = std::move(view.keys);
                if (!m_browse.searchMode)
                    model.reset(list, m_browse.library, currentAppearance());
            }
        }
    }
    renewKeys(model, list, renewed);

    if (m_browse.searchMode) {
        dropKeys(*m_searchModel, m_browse.searchList, gone);
        renewKeys(*m_searchModel, m_browse.searchList, renewed);
        if (m_browse.searchList.empty()) {
            clearSearch();
            return;
        }
    }
    setCount(m_browse.searchMode ? m_browse.searchList.size() : m_browse.viewList.size());
}

} // namespace vesk::ui
