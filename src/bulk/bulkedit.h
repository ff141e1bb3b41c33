#pragma once
// One change applied to many titles at once: what it does to a title's .nfo
// text (as the NFO editor would, every other byte kept) or to its marks.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk
{

enum class BulkAction {
    AddGenre,
    RemoveGenre,
    AddActor,
    RemoveActor,
    RenameActor, // value -> newValue, wherever value stands
    SetSeries,
    ClearSeries,
    Favourite,
    Unfavourite,
    Watched,
    Unwatched,
};

struct BulkEdit {
    BulkEdit() = default;
    BulkEdit(BulkAction a, std::string v = {}, std::string n = {})
        : action(a), value(std::move(v)), newValue(std::move(n))
    {
    }
    BulkAction action = BulkAction::AddGenre;
    std::string value;
    std::string newValue; // RenameActor only
};

// True for the edits that change the .nfo file (not only the row's marks).
bool editsNfo(BulkAction action);
bool editsNfo(const std::vector<BulkEdit> &edits);
// True for the edits that may take something out of a file: the person sees
// how many titles and files change before they run.
bool removesSomething(const std::vector<BulkEdit> &edits);

// Empty when the edit can be made; else why not (a name that is empty, not
// UTF-8, holds "/" which separates the catalogue's lists, or characters an
// XML file cannot hold).
std::string bulkEditRefusal(const BulkEdit &edit);

// The .nfo text after the edits, in order. An addition never removes
// anything and adds nothing that stands already; a removal or rename of
// something absent leaves the text as it is (byte for byte). Genres follow
// the editor's rule, so <tag> elements change only when they were a copy of
// the genres. The text must be valid UTF-8.
std::string applyBulkEdits(std::string_view text, const std::vector<BulkEdit> &edits);

} // namespace vesk
