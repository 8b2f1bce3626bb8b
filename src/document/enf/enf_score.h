// Writing a whole score as an ENF file and reading one back.
//
// After the header (enf_format.h) the file holds the block tree in walk order:
//
//   score part: U8 x 4 (bytes 0-3), PAGEFMT, [before 276: STAFFLAYOUT, dropped], STAFFLAYOUT,
//               per staff: BE16 part index, STR(128) name, STR(16) abbreviation,
//               voice settings (36 staves x 4 voices x 10 bytes; 32 staves in 276-287, none
//               before), BE16 word 7164 and U8 7166 (from 282), U8 7167 (from 283),
//               STR(128) name, STR(16) abbreviation, BE16 page count, the pages
//   page:       U8, U8, PAGEFMT, STR(256) image path, BE16 image index, BE16 system count
//   system:     U8, U8, STAFFLAYOUT, RECT, BE16 staff count
//   staff:      U8, U8, RECT, BE16 16 (from 279), BE16 18, BE16 20, BE16 size, free, end,
//               'send' offset, [271-272: BE16 n, n bytes], BE16 string-area length (from 266),
//               the records ('sbeg' to 'send'), the string area
//
// The reader checks every count, length and offset against the limits of the score before it
// uses it; a file that fails is refused and the context it filled is for the caller to drop.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "document/enf/enf_format.h"
#include "document/enf/enf_io.h"
#include "document/enf/record_codec.h"
#include "document/enf/symbol_defaults.h"
#include "model/text_styles.h"
#include "store/score_header.h"

namespace document::enf {

// One section of the automatic drum track: a style over measures start to value (the last one).
struct DrumSection {
    std::int32_t startMeasure = 0;
    std::int32_t value = 0;
    std::string styleName;  // Windows-1252 bytes
    bool operator==(const DrumSection&) const = default;
};

// What the file carries besides the store's score: the score's text styles and the document's
// drum-track sections.
struct EnfSideTables {
    model::CTextStyleTable textStyles;
    std::vector<DrumSection> drumSections;
};

struct EnfWriteOptions {
    // Told of every record whose tag the format does not know; its bytes went into the file raw.
    // Empty: warning 33 names the tag.
    std::function<void(store::TagWord)> unknownChunkSaved;
    // Asked when a progress step answers 0: true when the user has cancelled, which stops the
    // write. Empty: the write never stops.
    std::function<bool()> cancelled;
};

struct EnfWriteResult {
    bool ok = false;
    bool cancelled = false;  // the user stopped the write; nothing to report
    std::string error;
    explicit operator bool() const { return ok; }
};

// Writes the score of `ctx` (its tree read directly; no cursor row moves) with the side tables.
// Steps the progress bar once per staff. Fails only on a score that the store itself would not
// accept (a staff block whose header or stream is inconsistent, an extra-data block shorter
// than its length): nothing can be read back from such a file.
EnfWriteResult writeEnf(store::ScoreContext& ctx, const EnfSideTables& side, EnfOutput& out,
                        const EnfWriteOptions& options = {});

enum class EnfReadStatus {
    Ok,
    CannotOpen,   // the file could not be read at all
    BadMagic,     // message 34
    BadVersion,   // message 35
    Corrupted,    // message 162: a count, length or offset the score cannot hold
    Truncated,    // the file ends inside a field
    StaffFull,    // message 121: a staff outgrew the largest staff block
    Refused,      // the user stopped: at an unknown record (message 32) or with Cancel
    OutOfMemory,  // the store has reported it
};

struct EnfReadOptions {
    // The text styles the score has before reading (its defaults): files before 298 keep some.
    model::CTextStyleTable currentStyles;
    EnfSymbolDefaults defaults;
    CurvePointsFn curvePoints;
    // Asked at every record whose tag the format does not know: true drops the record and reads
    // on, false stops the read. Empty: question 32 names the tag.
    std::function<bool(store::TagWord)> continueAfterUnknownChunk;
    // Asked when a progress step answers 0: true when the user has cancelled, which stops the
    // read (Refused). Empty: the read never stops.
    std::function<bool()> cancelled;
};

struct EnfReadResult {
    EnfReadStatus status = EnfReadStatus::CannotOpen;
    std::string detail;  // where and what, for the failures of the file's content
    int version = 0;
    EnfSideTables tables;
    bool hasDrumSections = false;  // files from 292
    int largestLinkId = 0;
    explicit operator bool() const { return status == EnfReadStatus::Ok; }
};

// Reads a whole file into `ctx`, which must be a new, empty context (InitNewScore). Sets the
// load progress after each staff. On failure `ctx` holds what was read so far.
EnfReadResult readEnf(std::span<const std::uint8_t> file, store::ScoreContext& ctx, const EnfReadOptions& options);

}  // namespace document::enf
