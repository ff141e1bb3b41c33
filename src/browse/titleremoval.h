#pragma once
// The bookkeeping of the two key lists behind the walls when a title is
// removed from the catalogue (library/titlerow.h deletes its row).

#include <string>
#include <vector>

namespace vesk
{

// Which tiles a removal takes away. Indices are 0-based; -1 means none.
struct TitleRemoval {
    std::string key;
    int searchIndex = -1;     // tile of the search wall (search mode only)
    int viewIndex = -1;       // tile of the library wall
    bool clearSearch = false; // the search wall is left empty
};

// The removal of entry target of the list in use: in search mode the search
// list's entry and the first view-list entry with the same bytes, otherwise
// the view list's entry. Returns a removal with an empty key and no indices
// when target lies outside the list in use.
TitleRemoval planRemoval(const std::vector<std::string> &viewList,
                         const std::vector<std::string> &searchList, bool searchMode, int target);
// Takes the planned entries out of the lists.
void applyRemoval(const TitleRemoval &removal, std::vector<std::string> &viewList,
                  std::vector<std::string> &searchList);

} // namespace vesk
