#pragma once
// What a play leaves in the catalogue: the watched mark and time when a
// request is accepted, and how long the player was open and where it stood
// when it closes. Keys and values are bound, never pasted into SQL.

#include "library/titlerow.h"

#include <cstdint>
#include <string>

namespace vesk
{

class CatalogueDb;

// state_已看 := "真", state_观看 := now, for the title key of library.
MarkResult recordPlayStart(CatalogueDb &db, const std::string &library, const std::string &key);

// state_时长 := whole seconds the player was open, state_进度 := the position
// in whole seconds (truncated), in one statement.
MarkResult recordPlayEnd(CatalogueDb &db, const std::string &library, const std::string &key,
                         int64_t secondsOpen, double position);

} // namespace vesk
