/*
 * Sorts bulk edits by what they touch and applies them to .nfo text. editsNfo and removesSomething
 * tell callers whether files will be written and whether something may be taken out, and
 * bulkEditRefusal checks the names before a batch starts. applyBulkEdits then runs the edits in
 * order. Each edit reads the genres or actors back from the text the previous edit left and hands
 * the result to the rewrite helpers.
 */
#include "bulk/bulkedit.h"

#include "detail/nforewrite.h"
#include "storage/settingsfile.h"

#include <algorithm>

namespace vesk
{

bool editsNfo(BulkAction action)
{
    // Any action not listed among these four mark-only actions counts as a file edit. A new action
    // therefore reaches the .nfo by default.
    switch (action) {
    case BulkAction::Favourite:
    case BulkAction::Unfavourite:
    case BulkAction::Watched:
    case BulkAction::Unwatched:
        return false;
    default:
        return true;
    }
}

bool editsNfo(const std::vector<BulkEdit> &edits)
{
    return std::any_of(edits.begin(), edits.end(),
                       [](const BulkEdit &e) { return editsNfo(e.action); });
}

bool removesSomething(const std::vector<BulkEdit> &edits)
{
    return std::any_of(edits.begin(), edits.end(), [](const BulkEdit &e) {
        // RenameActor counts because the old name leaves every place it stood. ClearSeries counts
        // because it empties the series.
        return e.action == BulkAction::RemoveGenre || e.action == BulkAction::RemoveActor ||
               e.action == BulkAction::RenameActor || e.action == BulkAction::ClearSeries;
    });
}

namespace
{

std::string nameRefusal(const std::string &name, bool list)
{
    // A name made only of spaces and tabs is refused as empty: for " \t" find_first_not_of finds
    // no other character and returns npos.
    if (name.find_first_not_of(" \t") == std::string::npos)
        return "名称不能为空";
    if (!isValidUtf8(name))
        return "名称不是UTF-8编码";
    if (!isXmlSafeText(name) || name.find_first_of("\r\n") != std::string::npos)
        return "名称含有控制字符";
    // The slash is refused only for list entries (genres and actors), because it separates the
    // catalogue's lists. A series name may hold one.
    if (list && name.find('/') != std::string::npos)
        return "名称不能含有\"/\"";
    return {};
}

// Adds name to the list of the file's entries, or removes it (every time it
// stands), through the list's rewrite; text as it is when nothing changes.
std::string listEdit(const std::string &text, std::vector<std::string> list,
                     const std::string &name, bool add,
                     std::string (*rewrite)(std::string_view, const std::vector<std::string> &,
                                            bool))
{
    // list is a copy, so the caller's list is never changed. there == add means adding a name
    // already present or removing one that is absent, and both cases return the text unchanged,
    // byte for byte.
    const bool there = std::find(list.begin(), list.end(), name) != list.end();
    if (there == add)
        return text;
    if (add)
        list.push_back(name);
    else
        list.erase(std::remove(list.begin(), list.end(), name), list.end());
    return rewrite(text, list, true);
}

} // namespace

std::string bulkEditRefusal(const BulkEdit &e)
{
    switch (e.action) {
    case BulkAction::AddGenre:
    case BulkAction::RemoveGenre:
    case BulkAction::AddActor:
    case BulkAction::RemoveActor:
        return nameRefusal(e.value, true);
    case BulkAction::RenameActor: {
        std::string refusal = nameRefusal(e.value, true);
        // The old name is checked first, so its refusal is the one returned when both names are
        // refused.
        return refusal.empty() ? nameRefusal(e.newValue, true) : refusal;
    }
    case BulkAction::SetSeries:
        return nameRefusal(e.value, false);
    default:
        return {};
    }
}

std::string applyBulkEdits(std::string_view input, const std::vector<BulkEdit> &edits)
{
    std::string text(input);
    // Each case re-reads the list from the text as the previous edit left it. For example, adding
    // X and then removing X starts the removal from a list that already holds X.
    for (const BulkEdit &e : edits) {
        switch (e.action) {
        case BulkAction::AddGenre:
        case BulkAction::RemoveGenre:
            text = listEdit(text, genresOf(text), e.value, e.action == BulkAction::AddGenre,
                            rewriteGenres);
            break;
        case BulkAction::AddActor:
        case BulkAction::RemoveActor:
            text = listEdit(text, actorNamesOf(text), e.value, e.action == BulkAction::AddActor,
                            rewriteActors);
            break;
        case BulkAction::RenameActor:
            text = renameActor(text, e.value, e.newValue);
            break;
        case BulkAction::SetSeries:
            text = setSeries(text, e.value, true);
            break;
        case BulkAction::ClearSeries:
            text = clearSeries(text);
            break;
        default:
            break; // marks live in the catalogue only
        }
    }
    return text;
}

} // namespace vesk
