#pragma once
// Searches the person keeps under a name, per library, in the table
// saved_searches beside the library tables (made on the first save). The
// window's tree and veskctl read the same rows.

#include <optional>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

struct SavedSearch {
    std::string name;
    std::string text;
};

inline constexpr const char *kSavedSearchNameTaken = "已存在相同名称的搜索,请更名重试";
inline constexpr const char *kSavedSearchNameMissing = "请填写搜索名称";
inline constexpr const char *kSavedSearchTextMissing = "搜索内容为空,无法保存";
inline constexpr const char *kSavedSearchControlCharacter = "名称和搜索内容不能包含换行或制表符";
// Followed by the name.
inline constexpr const char *kSavedSearchMissing = "没有这个保存的搜索: ";

// The library's saved searches in the order they were saved.
std::vector<SavedSearch> savedSearches(CatalogueDb &db, const std::string &library);
std::optional<std::string> savedSearchText(CatalogueDb &db, const std::string &library,
                                           const std::string &name);

// Each returns an empty text on success, else the message to show. A name
// already used in the library is refused; names and texts are one line.
std::string addSavedSearch(CatalogueDb &db, const std::string &library, const std::string &name,
                           const std::string &text);
std::string renameSavedSearch(CatalogueDb &db, const std::string &library,
                              const std::string &from, const std::string &to);
std::string removeSavedSearch(CatalogueDb &db, const std::string &library,
                              const std::string &name);

// A library's saved searches follow it when it is renamed and go when it is removed.
void renameLibrarySearches(CatalogueDb &db, const std::string &from, const std::string &to);
void removeLibrarySearches(CatalogueDb &db, const std::string &library);

} // namespace vesk
