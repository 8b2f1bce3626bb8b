// Record snapshots of a score version in temporary files: the undo history keeps the records of
// every version that is not current, and the whole score before and after large edits, this way.
//
// A snapshot is the raw image of every staff block of the version (each its allocated size) in
// score-part, page, system, staff order, behind a small header:
//
//   0  "QVSN"   4  u32le staff count   8  staff block images, back to back
//
// Files are created exclusively, with unique names "QVU<pid>-<unique>.TMP", in the private
// per-user temporary directory, and only that directory is ever cleaned.
//
// Loading reads and checks the whole file first (every image a valid staff block, the count
// that of the version's staves) and changes the version only when all of it is good.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/score_header.h"

namespace store {

// Writes the records of the context's version to a new file. On success the file's path goes
// into `path` and the file it named before is removed; on failure (no private directory, a full
// disk, a staff block whose header does not fit the block) nothing is left behind, `path` is
// unchanged and the answer is false. No cursor row moves.
bool SaveContextSnapshot(ScoreContext& ctx, std::string& path);

// Why a snapshot does not load. The file itself is never changed by a failed load, nor is the
// version.
enum class [[nodiscard]] SnapshotError {
    None,
    CannotOpen,      // missing, not a regular file, or not readable by this user
    CannotRead,      // a read failed part-way
    NotASnapshot,    // the file does not start with "QVSN"
    Damaged,         // a staff count, block size or record stream that does not hold
    OtherStructure,  // its staff count is not the version's
    NoMemory,        // a staff block could not grow to its image
};
// One line for the log or a message box: "the snapshot file cannot be opened".
std::string_view snapshotErrorMessage(SnapshotError error);

// A snapshot read into memory and checked.
struct SnapshotImage {
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> staves;  // into `bytes`
};
// Reads and checks a file; on failure the image is empty and `detail`, when given, says where
// (the path, the file's offset and what was wrong).
SnapshotError ReadContextSnapshot(const std::string& path, SnapshotImage& image, std::string* detail = nullptr);
// The same for the bytes of a file already read (taken over by the image).
SnapshotError ParseContextSnapshot(std::vector<std::uint8_t> bytes, SnapshotImage& image,
                                   std::string* detail = nullptr);
// Whether the image fits the version (one image per staff) and every block is at least its
// image's size, growing blocks as needed. Growing is the only change it may make, and harmless:
// the header words keep the size in use.
SnapshotError PrepareSnapshotLoad(ScoreContext& ctx, const SnapshotImage& image);
// Read and prepare: the image ready for ApplySnapshot, or the first error (logged with its file).
SnapshotError ReadSnapshotFor(ScoreContext& ctx, const std::string& path, SnapshotImage& image);
// Puts the images into the blocks; PrepareSnapshotLoad must have answered None.
void ApplySnapshot(ScoreContext& ctx, const SnapshotImage& image);
// Read, prepare and apply: 1, or 0 with the version unchanged.
int LoadContextSnapshot(ScoreContext& ctx, const std::string& path);

// Removes a file when it exists: 1 when one was removed.
int DeleteFileIfExists(const std::string& path);
// Removes the snapshot files that runs which ended abnormally left in the private directory
// (files of processes still running are kept); answers how many.
int PurgeTempFiles();

}  // namespace store
