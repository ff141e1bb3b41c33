#pragma once
// Checks that nothing on disk was lost or left half-made, shared by every
// test that writes the catalogue or a user's file through another process.

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

// Names under dir (recursively) that are temporaries of ours (isSaveTemporary).
std::vector<std::string> strayTemporaries(const std::filesystem::path &dir);
// The first row of PRAGMA integrity_check on the file ("ok" when sound).
std::string integrityCheck(const std::filesystem::path &database);

} // namespace vesk::test
