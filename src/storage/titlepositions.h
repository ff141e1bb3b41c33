#pragma once
// Where the person stopped in each video file: one row per library, title
// key and file in the table play_positions, beside the library tables. The
// player writes it while it plays; the continue-watching view and resuming
// read it. The table is made on the first write, so a catalogue that never
// saw a position has none and reads as empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk
{

class CatalogueDb;

// A position counts for resuming from this many seconds on ...
inline constexpr double kResumeMinimumSeconds = 30.0;
// ... up to this share of the file's duration; past it the file counts as
// finished and its position is cleared.
inline constexpr double kResumeMaximumShare = 0.95;
// A resumed file starts this many seconds before where it was left.
inline constexpr double kResumeLeadSeconds = 5.0;

// What a stored position may hold: a duration from 1 s up to 7 days and a
// position from 0 to the duration. A reading outside it (an endless or a
// negative number, a day count no file has) is refused, never stored. A
// position up to 1 s past the duration is a decoder's overshoot at the end
// and counts as the end.
inline constexpr double kShortestPositionDuration = 1.0;
inline constexpr double kLongestPositionDuration = 7 * 24 * 3600.0;
inline constexpr double kPositionOvershootSeconds = 1.0;
[[nodiscard]] bool isStorablePosition(double position, double duration);
// The popup text of a position refused so.
inline constexpr const char *kPositionOutOfRange = "播放位置无效";

[[nodiscard]] bool isResumable(double position, double duration);
[[nodiscard]] bool isFinished(double position, double duration);
// Where a resumed file starts: a little before the stored position.
[[nodiscard]] double resumeStart(double position);

struct FilePosition {
    std::string title; // the title folder's only_code
    std::string file;  // the video file's full path, bytes as the file system has them
    double position = 0;
    double duration = 0;
    int64_t stamp = 0; // grows with every write: the last written is the last watched
};

// What storeFilePosition did.
enum class PositionWrite { Stored, Cleared, Failed };

// Stores the position of one file as the player does: a file played into its
// last 5 % is finished and its row is deleted instead. Values that are not
// storable (isStorablePosition) store nothing (Failed, with
// kPositionOutOfRange). *error gets the popup text of a write the catalogue
// refused.
PositionWrite storeFilePosition(CatalogueDb &db, const std::string &library,
                                const std::string &title, const std::string &file,
                                double position, double duration, std::string *error = nullptr);

// The stored position of one file, if any.
std::optional<FilePosition> filePosition(CatalogueDb &db, const std::string &library,
                                         const std::string &title, const std::string &file);
// Every stored position of one title, by file.
std::vector<FilePosition> titlePositions(CatalogueDb &db, const std::string &library,
                                         const std::string &title);
// Every stored position of a library, the last written first.
std::vector<FilePosition> libraryPositions(CatalogueDb &db, const std::string &library);

// Forgets the position of one file, as a file played to its end is. False
// when the catalogue refused the write.
bool clearFilePosition(CatalogueDb &db, const std::string &library, const std::string &title,
                       const std::string &file, std::string *error = nullptr);
// Forgets the positions of one title (all its files). False when the
// catalogue refused the write.
bool clearTitlePositions(CatalogueDb &db, const std::string &library, const std::string &title,
                         std::string *error = nullptr);

// A library's positions follow it when it is renamed and go when it is removed.
void renameLibraryPositions(CatalogueDb &db, const std::string &from, const std::string &to);
void removeLibraryPositions(CatalogueDb &db, const std::string &library);

} // namespace vesk
