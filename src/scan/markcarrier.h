#pragma once
// Carries the user's own marks across a rename or move during a prune
// refresh. A catalogue that knows a title only by its folder path would
// otherwise drop the favourite, watched and position marks with the pruned
// row and import the moved folder as a fresh title.
//
// Same title means the same non-empty code, held by exactly one pruned row
// and exactly one title newly imported by the same refresh. Anything else is
// left alone: a wrong guess would put one title's marks on another.

#include "storage/cataloguedb.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace vesk {

class MarkCarrier {
public:
    // The five columns nothing but the user's own actions write.
    static constexpr std::array<const char *, 5> kMarkColumns{
        "state_收藏", "state_已看", "state_观看", "state_时长", "state_进度"};

    // table must have passed isSafeIdentifier().
    MarkCarrier(CatalogueDb &db, const std::string &table);

    // Reads the code and marks of a row that is about to be deleted by the
    // prune. Call it before the delete.
    void rememberPruned(const std::string &key);
    // True when some pruned row holds this code, so an import with it is a
    // candidate. Cheap; lets the refresh skip all bookkeeping otherwise.
    [[nodiscard]] bool isCandidate(const std::string &code) const;
    [[nodiscard]] bool hasCandidates() const { return !m_pruned.empty(); }
    // A title this refresh inserted, with the code its import wrote; written
    // is false when its columns could not be written.
    void imported(const std::string &code, const std::string &key, bool written);

    // Writes the remembered marks onto every new row that is unambiguously
    // the same title. Returns how many titles kept their marks.
    std::size_t apply();

private:
    using Marks = std::array<std::optional<std::string>, kMarkColumns.size()>;
    struct Pruned {
        int rows = 0;
        Marks marks;
    };
    struct Imported {
        int titles = 0;
        bool written = false;
        std::string key;
    };

    CatalogueDb &m_db;
    std::string m_table;
    Statement m_select;
    std::unordered_map<std::string, Pruned> m_pruned;
    std::unordered_map<std::string, Imported> m_imported;
};

} // namespace vesk
