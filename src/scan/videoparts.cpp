/*
 * Lists the video files directly in a title folder, then sorts them by natural name order so
 * numbered parts play in sequence.
 */
#include "scan/videoparts.h"

#include "core/datafolder.h"
#include "core/text.h"
#include "scan/folderwalker.h"

#include <algorithm>

namespace vesk
{

std::vector<std::string> videoParts(const std::string &folder)
{
    std::vector<std::string> parts;
    walkFolder(folder, kVideoExtensionText, false, parts);
    std::sort(parts.begin(), parts.end(), naturalLess);
    return parts;
}

} // namespace vesk
