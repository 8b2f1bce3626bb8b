// Clefs at the start of every stave and clef changes after bar lines. Three shape scores compete:
// each cuts its own candidates out of a column profile of the zone and rates each with the fuzzy
// classifier of its clef, whose result in [0, 1] is the candidate's score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recognition/signs/signatures/sign_profiles.h"

namespace recognition::signs {

inline constexpr int kClefTreble = 1;
inline constexpr int kClefBass = 2;
inline constexpr int kClefCSecondLine = 3;
inline constexpr int kClefCMiddleLine = 4;
inline constexpr int kClefCFourthLine = 5;
// A treble or bass clef with a small 8 over it sounds an octave higher, with the 8 under it an
// octave lower (the tenor part of vocal scores is the common case).
inline constexpr int kClefTrebleOctaveUp = 6;
inline constexpr int kClefTrebleOctaveDown = 7;
inline constexpr int kClefBassOctaveUp = 8;
inline constexpr int kClefBassOctaveDown = 9;
inline constexpr int kClefChange = 0x80;  // a clef found after a bar line

// Acceptance levels of the three scores at a stave start: 0.64 keeps a treble away from the
// bass clef's hook and the C clef's bows, which score about 0.5 as trebles.
inline constexpr double kTrebleLevel = 0.64;
inline constexpr double kBassLevel = 0.66;
inline constexpr double kCClefLevel = 0.55;
// After a bar line only a clear shape is a clef change: a stem, a rest or a head beside the bar
// reaches 0.8 on one of the scores.
inline constexpr double kClefChangeLevel = 0.86;

struct ClefCandidate {
    double score = -1;  // -1 when no candidate was rated
    Rect box;
    int code = 0;       // the C clef's line code
};

struct ClefMatch {
    int code = 0;  // 0 none
    Rect box;
    Rect octaveMark;  // the small 8 of an octave clef, taken into `box`; empty for none
    double score = -1;  // of the accepted candidate
    ClefCandidate treble, bass, c;
};

// The clef of a stave start from the three best candidates: treble beats an equal bass, bass an
// equal C clef.
ClefMatch decideClef(const ClefCandidate& treble, const ClefCandidate& bass, const ClefCandidate& c);

// A candidate of a column profile (ProfileSegment): from `start` (count above b) left while counts
// exceed b and right through strong and weak columns. first/last inclusive.
struct Segment {
    int first = 0, last = -1;
    int peak = 0, peakAt = 0;
};
Segment profileSegment(const Profile& p, int start, int b);

// The fuzzy classifiers; they narrow `box` to the glyph they found. atStart: at a stave start.
// `cutoff` (when not negative): a candidate whose score can no longer exceed it is left as soon as
// that is known, with a score of 0 and its box as given.
double trebleClefFeatures(Rect& box, bool atStart, const SignPage& page, double cutoff = -1);
double bassClefFeatures(Rect& box, bool atStart, const SignPage& page, const page::StaveGeometry& stave,
                        double cutoff = -1);
double cClefFeatures(Rect& box, const SignPage& page);

// The best candidate of each clef in a zone between the stave's lines; atStart at a stave start,
// else before a bar line.
ClefCandidate bestTrebleClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart);
ClefCandidate bestBassClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart);
ClefCandidate bestCClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart);

// The treble or bass clef `code` (kClefChange kept) turned into its octave form when a small 8
// stands centred under or over `box` outside the stave's lines (an 8 drawn across the lines, as
// some engravers put it under a bass clef, is not read); the box then takes the 8 in. Any other
// clef is returned as it is.
// `mark`, when given, gets the 8's box.
int withOctaveMark(int code, Rect& box, const page::StaveGeometry& stave, const SignPage& page, Rect* mark = nullptr);

// An octave clef is printed with its 8 at the start of every system of its part, but thin or
// blurred print breaks the 8's hairlines until its loops no longer read. Whether the clef `clef`
// (read plain) of `stave` shows ink like the 8 `refMark` of the same clef `refClef` on `refStave`:
// where the 8 stands from its clef and its stave's outer line, ink of about as much, stretching
// down most of the 8's height, and nothing beside it. `mark` gets where it stands.
bool showsOctaveMarkLike(const Rect& clef, const page::StaveGeometry& stave, const Rect& refClef, const Rect& refMark,
                         const page::StaveGeometry& refStave, const SignPage& page, Rect& mark);

// The clef whose accidental steps a key beside `code` is read with: an octave mark moves no
// accidental of the key, so the octave forms read as their plain clef (kClefChange dropped).
int keyReadingClef(int code);

// Column of a stave start's zone profile where the clef begins: past a bracket or bar line that
// stands apart from it (0 when nothing is skipped).
int clefZoneStart(const Profile& p, int staveHeight);

// Ratings of clef candidates made on one page, while its runs and staves stay as they are. The
// zones of neighbouring boxes overlap, so a scan of many zones rates the same candidates again; a
// rating depends only on the candidate's box (and for the bass clef its stave).
class ClefRatings {
public:
    // `clearOnly`: the zones rated through these ratings are asked only for their clear clefs
    // (over kClefChangeLevel), so a candidate that cannot be clear is dropped unrated and the
    // zones' best candidates (ClefMatch::treble, bass, c) are the best clear ones.
    explicit ClefRatings(bool clearOnly = false) : m_clearOnly(clearOnly) {}
    bool clearOnly() const { return m_clearOnly; }

    // The score of shape `kind` (kClefTreble, kClefBass or kClefCMiddleLine) rated on `box`, which
    // is narrowed as `rate` (double(Rect&)) narrows it; `rate` runs only the first time.
    template <class Rate>
    double rated(int kind, bool atStart, const page::StaveGeometry* stave, Rect& box, Rate&& rate) {
        const Key key{kind, atStart, stave, box};
        const std::uint32_t hash = hashOf(key);
        if (const Rating* kept = find(key, hash)) {
            box = kept->box;
            return kept->score;
        }
        const double score = rate(box);
        keep(key, hash, Rating{score, box});
        return score;
    }

private:
    struct Key {
        int kind;
        bool atStart;
        const page::StaveGeometry* stave;
        Rect box;
        bool operator==(const Key&) const = default;
    };
    struct Rating {
        double score;
        Rect box;
    };
    static std::uint32_t hashOf(const Key& k);
    const Rating* find(const Key& key, std::uint32_t hash) const;
    void keep(const Key& key, std::uint32_t hash, const Rating& rating);

    bool m_clearOnly;
    // The ratings in the order made, found through an open table of (hash, place + 1) with room
    // for twice as many (a page rates some ten thousand candidates).
    std::vector<std::pair<Key, Rating>> m_ratings;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_table;
};

// The clef at the stave's start.
ClefMatch matchClef(const page::StaveGeometry& stave, const SignPage& page);
// Clef changes in the zone right of a bar line box: each accepted one (code with kClefChange).
std::vector<ClefMatch> matchClefAfterBarline(const Rect& bar, const page::StaveGeometry& stave, const SignPage& page);
// The clear clefs of a zone between the stave's top and bottom lines (codes with kClefChange).
// `ratings`: the page's ratings already made, kept up to date (none when null).
std::vector<ClefMatch> matchClefsInZone(Rect zone, const page::StaveGeometry& stave, const SignPage& page,
                                        ClefRatings* ratings = nullptr);

std::string clefName(int code);
std::string dump(const ClefMatch& m);

}  // namespace recognition::signs
