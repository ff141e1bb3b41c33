/*
 * Plans which entries of the library and search key lists a title removal takes out, then erases
 * them. The indices refer to the lists as planRemoval saw them, so applyRemoval must get those
 * same lists unchanged.
 */
#include "browse/titleremoval.h"


#include <algorithm>

namespace vesk
{

TitleRemoval planRemoval(const std::vector<std::string> &viewList,
                         const std::vector<std::string> &searchList, bool searchMode, int target)
{
    TitleRemoval removal;
    const std::vector<std::string> &inUse = searchMode ? searchList : viewList;
    if (target < 0 || target >= static_cast<int>(inUse.size()))
        return removal;
    removal.key = inUse[static_cast<std::size_t>(target)];
    if (!searchMode) {
        removal.viewIndex = target;
        return removal;
    }
    removal.searchIndex = target;
    // The view index is found by key; a title missing from the view list leaves viewIndex at -1,
    // so only the search tile goes.
    const auto it = std::find(viewList.begin(), viewList.end(), removal.key);
    if (it != viewList.end())
        removal.viewIndex = static_cast<int>(it - viewList.begin());
    // Removing the only search entry leaves the search wall empty.
    removal.clearSearch = searchList.size() == 1;
    return removal;
}

void applyRemoval(const TitleRemoval &removal, std::vector<std::string> &viewList,
                  std::vector<std::string> &searchList)
{
    // Each index is checked against the current size, so -1 or an out-of-range index erases
    // nothing.
    if (removal.searchIndex >= 0 && removal.searchIndex < static_cast<int>(searchList.size()))
        searchList.erase(searchList.begin() + removal.searchIndex);
    if (removal.viewIndex >= 0 && removal.viewIndex < static_cast<int>(viewList.size()))
        viewList.erase(viewList.begin() + removal.viewIndex);
}

} // namespace vesk
