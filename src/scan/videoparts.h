#pragma once
// The parts of a title: the video files directly in its folder, in the
// order a person numbers them.

#include <string>
#include <vector>

namespace vesk
{

// The video files directly in folder, in natural name order ("CD2" before
// "CD10") whatever order the file system lists them in: the parts the player
// goes through one after another.
std::vector<std::string> videoParts(const std::string &folder);

} // namespace vesk
