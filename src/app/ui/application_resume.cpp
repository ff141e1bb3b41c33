// Where resuming, the continue-watching view and the saved searches meet the
// rest of the window: the tree's nodes, the wall's progress bars, the item
// menu's entry and the search box's "保存搜索".

#include "app/ui/application.h"

#include "app/ui/mainwindow.h"
#include "browse/continuewatching.h"
#include "browse/ui/covermodel.h"
#include "browse/ui/coverwall.h"
#include "browse/ui/navigationtree.h"
#include "browse/ui/searchboxmenu.h"
#include "browse/titleremoval.h"
#include "detail/ui/detailcontroller.h"
#include "player/playcontroller.h"
#include "storage/cataloguedb.h"
#include "storage/titlepositions.h"
#include "widgets/wallview.h"

#include <QLineEdit>

namespace vesk::ui {

void Application::showContinueWatching()
{
    m_wall->loadKeys(loadInProgressView(*m_catalogue, m_browse.library).keys);
    m_wall->buildWall();
    m_wall->libraryModel().useProgressCaptions();
    if (WallView *wall = m_wall->wallInUse())
        wall->scrollToTop();
}

void Application::wireContinueWatching()
{
    MainWindow &window = *m_window;
    CatalogueDb &db = *m_catalogue;
    auto *searchBox = window.control<QLineEdit>("编辑框_搜索");
    // the library wall shows the continue-watching view (and no search covers it)
    auto continueViewShown = [this] {
        return !m_browse.searchMode && m_wall->libraryModel().showsProgressCaptions();
    };

    NavigationTreeHooks &tree = m_tree->hooks();
    tree.showContinueWatching = [this] { showContinueWatching(); };
    tree.runSavedSearch = [this, searchBox](const std::string &text) {
        // exactly as typing the text: the box holds it, the search runs on it
        if (searchBox)
            searchBox->setText(QString::fromStdString(text));
        m_wall->runSearch(text);
    };

    SearchBoxMenuHooks searchHooks;
    searchHooks.saved = [this] { m_tree->buildTree(); };
    m_searchMenu = std::make_unique<SearchBoxMenu>(searchBox, m_browse, m_refreshState, db,
                                                   window, searchHooks);

    DetailHooks &detail = m_detail->hooks();
    detail.hasPositions = [this](const std::string &key) {
        return !key.empty() && !titlePositions(*m_catalogue, m_browse.library, key).empty();
    };
    detail.leaveContinueWatching = [this, continueViewShown](const std::string &key, int index) {
        if (key.empty())
            return;
        const bool inView = continueViewShown();
        std::string error;
        if (!clearTitlePositions(*m_catalogue, m_browse.library, key, &error)) {
            m_window->popup(error, "失败");
            return;
        }
        if (inView) {
            // only the tile goes; the title stays in the library
            m_wall->removeTiles(planRemoval(m_browse.viewList, m_browse.searchList, false, index));
        }
        m_wall->libraryModel().refreshProgress();
        m_wall->searchModel().refreshProgress();
        m_tree->refreshCounts();
    };

    // After a playback the bars show the new positions, and the view of what
    // is in progress its new order.
    QObject::connect(m_player.get(), &PlayController::playerClosed, &window,
                     [this, continueViewShown] {
                         m_tree->refreshCounts();
                         if (continueViewShown()) {
                             showContinueWatching();
                             return;
                         }
                         m_wall->libraryModel().refreshProgress();
                         m_wall->searchModel().refreshProgress();
                     });
}

} // namespace vesk::ui
