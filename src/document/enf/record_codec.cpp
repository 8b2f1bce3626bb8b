/*
 * Translates records between their bytes in memory and the big-endian bytes of an ENF file, driven
 * by one table of field lists by tag. A fast route, made from that table at compile time, handles
 * kinds whose data has a constant size; a general route goes field by field and copes with
 * strings, older versions and short input. readFixedRecord takes nothing from the input when it
 * answers 0, so readRecordHeader and then readRecordData can read the same record from the same
 * place. encodeFixedRecord and writeRecord pair up in the same way for writing. What outlasts a
 * record, such as the largest link id, gathers in the RecordReadContext.
 */
#include "document/enf/record_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "document/enf/enf_format.h"
#include "store/record_groups.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_view.h"
#include "store/sign_records.h"

namespace document::enf {

using store::loadI16;
using store::loadU16;
using store::loadU32;
using store::storeU16;
using store::storeU32;
using store::tagWord;
using store::TagWord;

namespace {

using K = FieldKind;

// A record's header in a file of version 285 or later: the offsets of the record's own header
// (store/record_view.h), with the words big-endian and the selected flag not kept.
struct FileRecordHeader {
    // Taken off by afterTag: the length at 4 becomes 0, the flags at 5 become 1 and the anchor at
    // 6 becomes 2.
    static constexpr int kTagSize = 4;
    static constexpr int kLength = 4;    // U8
    static constexpr int kFlags = 5;     // U8
    static constexpr int kAnchorDx = 6;  // BE16, then a full record's box (RECT)
    // The offset among the bytes after the tag, for a header whose tag was read on its own.
    static constexpr int afterTag(int offset) { return offset - kTagSize; }
};
using H = FileRecordHeader;

// The flags a file keeps: the selection is not saved.
inline std::uint8_t savedFlags(const std::uint8_t* r) {
    // The cast only satisfies RecordView, which wants a writable pointer; the record is not
    // changed.
    return std::uint8_t(store::RecordView(const_cast<std::uint8_t*>(r)).flags() & ~store::RecordView::kSelected);
}

// The link id of a record of a kind countsLinkId names.
inline std::uint16_t linkIdOf(int type, std::uint8_t* r) {
    // Has to cover the same kinds as countsLinkId. A kind named only there would give 0 here and
    // never raise the largest id.
    switch (type) {
        case store::kTypeArpeggio: return store::ArpeggioRec(r).linkId();
        case store::kTypeTuplet: return store::TupletRec(r).linkId();
        case store::kTypeBeam: return store::BeamRec(r).linkId();
        case store::kTypeTie:
        case store::kTypeTieCont:
        case store::kTypeSlur:
        case store::kTypeSlurCont: return store::CurveRec(r).linkId();
        case store::kTypeRepeatSpan: return store::RepeatSpanRec(r).linkId();
        case store::kTypeHairpin: return store::HairpinRec(r).linkId();
        case store::kTypeTrill: return store::TrillRec(r).linkId();
        default: return 0;
    }
}

// Type data in file order. A field with a `since` version is missing from older files, or held
// there in an older shape, as its fill says.
using F = FieldFill;
// Each entry gives the offset in the record, the kind and a name, then where needed the first
// version, the fill and a string's size. The order of the entries is the order in the file, so
// moving one changes the format even though the offsets stay the same.
constexpr RecordField kCodePair[] = {{16, K::U8, "code"}, {17, K::U8, "b17"}};
// The code has to come before the velocity: for files before 290 the velocity is worked out from
// the code already in the record.
constexpr RecordField kDynamic[] = {{16, K::U8, "code"}, {17, K::U8, "velocity", 290, F::DynamicVelocity}};
constexpr RecordField kMark[] = {{16, K::U8, "code"}};
constexpr RecordField kColumn[] = {
    {18, K::U32, "tick"}, {16, K::U8, "stems"}, {17, K::U8, "pasteMarks"}, {22, K::I16, "textKey", 266}};
// Stems before 273 are read by readOldStem.
constexpr RecordField kStem[] = {
    {16, K::U8, "duration"},    {17, K::U8, "dots"},        {18, K::U8, "flags"},
    {19, K::U8, "voice"},       {20, K::U8, "beams"},       {21, K::U8, "articulations"},
    {22, K::U8, "mordent"},     {23, K::U8, "invMordent"},  {24, K::U8, "turn"},
    {25, K::U8, "fermataBowing"}, {26, K::U8, "tremolo"},   {27, K::U8, "arpeggio", 289},
    {28, K::U8, "glissando", 289}, {30, K::U8, "b30", 289}, {29, K::U8, "b29"},
    {31, K::U8, "beamCut", 293},
    {32, K::U8, "staccatoAmount", 296, F::StemAmount}, {33, K::U8, "tenutoAmount", 296, F::StemAmount},
    {34, K::U8, "fermataAmount", 296, F::StemAmount},  {35, K::U8, "accentAmount", 296, F::StemAmount}};
// The file order differs from the record's here: the word at 16 is stored ahead of the bytes at 14
// and 15. Before 290 that word was a single byte.
constexpr RecordField kNote[] = {{8, K::U8, "b8"},          {9, K::U8, "step"},       {10, K::U8, "placement"},
                                 {11, K::U8, "ties"},       {12, K::U8, "accidental"},
                                 {16, K::I16, "accidentalOffset", 290, F::AsByte},
                                 {14, K::U8, "velocity", 274, F::NoteVelocity}, {15, K::U8, "tone", 274}};
constexpr RecordField kBeam[] = {{16, K::U16, "link"}, {18, K::U8, "stems"}, {19, K::U8, "levelSlope"},
                                 {20, K::I16, "leftHeight", 280}, {22, K::I16, "rightHeight", 280}};
constexpr RecordField kBeamCont[] = {{8, K::U16, "link"}, {10, K::U8, "stems"}, {11, K::U8, "index"}};
constexpr RecordField kTuplet[] = {{16, K::U16, "link"},       {18, K::U8, "stems"},        {19, K::U8, "slope"},
                                   {20, K::I16, "leftHeight", 280}, {22, K::I16, "rightHeight", 280},
                                   {24, K::U8, "shown"},
                                   {25, K::U8, "inTimeOf"},    {26, K::U8, "b26"},          {27, K::U8, "b27"},
                                   {28, K::U8, "b28"},         {29, K::U8, "placement"}};
constexpr RecordField kTupletCont[] = {{8, K::U16, "link"},  {10, K::U8, "stems"},    {11, K::U8, "index"},
                                       {12, K::U8, "shown"}, {13, K::U8, "inTimeOf"}, {14, K::U8, "b14"},
                                       {15, K::U8, "b15"}};
// Bytes of the record that no entry covers are neither read nor written. Here the entries cover 18
// to 25 of 32 bytes, so the rest keeps what the caller's buffer held.
constexpr RecordField kBarLine[] = {{18, K::I16, "x"},     {20, K::I16, "measure"}, {22, K::U8, "style"},
                                    {23, K::U8, "b23"},    {24, K::U8, "endings"},  {25, K::U8, "endingCount"}};
constexpr RecordField kTimeSig[] = {{16, K::I16, "insertX"}, {18, K::U8, "numerator"}, {19, K::U8, "denominator"}};
constexpr RecordField kKeySig[] = {{16, K::I16, "insertX"}, {18, K::U8, "previousKind"}, {19, K::U8, "naturals"},
                                   {20, K::U8, "kind"},     {21, K::U8, "count"},        {22, K::U8, "clef"}};
constexpr RecordField kArpeggio[] = {{16, K::U16, "link"}, {18, K::U8, "firstStaff"}, {19, K::U8, "lastStaff"},
                                     {20, K::U8, "direction"}, {22, K::U8, "spread", 299, F::Arpeggio}};
// The bpm of files before 290 is looked up by the code, which therefore has to be read first.
constexpr RecordField kTempoWord[] = {{16, K::U8, "code"}, {17, K::U8, "b17"},
                                      {18, K::U32, "bpm", 290, F::TempoWordBpm}};
constexpr RecordField kTempoMark[] = {{16, K::U16, "unit"}, {18, K::U16, "bpm"}};
constexpr RecordField kText[] = {{16, K::I16, "textKey"}, {18, K::U16, "fitFlags"}};
// valueCount must precede the values, since reading and writing them both take their number from
// the record.
constexpr RecordField kGuitarChord[] = {
    {16, K::U8, "root"},     {17, K::U8, "bass"},      {18, K::Str, "text1", 0, F::Zero, kGuitarChordText1},
    {22, K::Str, "text2", 0, F::Zero, kGuitarChordText2}, {28, K::Str, "text3", 0, F::Zero, kGuitarChordText3},
    {38, K::U8, "valueCount"}, {39, K::U8, "b39"},     {40, K::ChordValues, "values"}};
constexpr RecordField kPedalLine[] = {{16, K::U16, "link"}, {18, K::U16, "segments", 275, F::AsByte},
                                      {20, K::U8, "style"}};
constexpr RecordField kPedalEnd[] = {{8, K::U16, "xOffset"}, {10, K::U16, "link"}, {12, K::U16, "segment"},
                                     {14, K::U8, "style"}};
constexpr RecordField kTrill[] = {{16, K::U16, "link"}, {18, K::U8, "style"}, {19, K::U8, "playback", 292, F::Trill},
                                  {20, K::I16, "voice", 291, F::MinusOne}};
constexpr RecordField kTrillCont[] = {{16, K::U16, "link"}, {18, K::U8, "style"},
                                      {20, K::I16, "voice", 291, F::MinusOne}};
// The direction comes before the amount because the amount's fill for files before 290 depends on
// it.
constexpr RecordField kHairpin[] = {{16, K::U16, "link"}, {18, K::U8, "direction"},
                                    {19, K::U8, "amount", 290, F::HairpinStart}, {20, K::I16, "voice", 291, F::MinusOne}};
constexpr RecordField kHairpinCont[] = {{16, K::U16, "link"}, {18, K::U8, "direction"},
                                        {19, K::U8, "amount", 290, F::HairpinEnd},
                                        {20, K::I16, "voice", 291, F::MinusOne}};
constexpr RecordField kRepeatSpan[] = {{16, K::U16, "link"}, {18, K::U8, "value"}};
// The two rectangles hold four points: 0 and 1 at 22, 2 and 3 at 30. The voice stands last in the
// file though its offset is 20.
constexpr RecordField kTie[] = {{16, K::U16, "link"},  {18, K::U8, "style"},  {22, K::Rect, "points01"},
                                {30, K::Rect, "points23"}, {38, K::I16, "w38"}, {40, K::I16, "w40"},
                                {20, K::I16, "voice", 294, F::MinusOne}};
constexpr RecordField kSlur[] = {{16, K::U16, "link"},  {18, K::U8, "style"},  {22, K::Rect, "points01"},
                                 {30, K::Rect, "points23"}, {38, K::I16, "w38"}, {40, K::I16, "w40"},
                                 {20, K::I16, "voice", 291, F::MinusOne}, {19, K::U8, "playback", 295, F::Slur}};
// The kind precedes the start value, whose fill reads it.
constexpr RecordField kCrescendo[] = {{16, K::U16, "link"}, {18, K::U16, "segments"},
                                      {20, K::U16, "kind", 278, F::AsByte},
                                      {22, K::I16, "start", 290, F::TextCrescendoStart},
                                      {24, K::I16, "voice", 291, F::MinusOne}};
constexpr RecordField kAccelerando[] = {{16, K::U16, "link"}, {18, K::U16, "segments"},
                                        {20, K::U16, "kind", 278, F::AsByte},
                                        {22, K::I16, "start", 290, F::AccelerandoStart}};
constexpr RecordField kRitardando[] = {{16, K::U16, "link"}, {18, K::U16, "segments"},
                                       {20, K::U16, "kind", 278, F::AsByte},
                                       {22, K::I16, "start", 297, F::RitardandoStart}};
constexpr RecordField kOttava[] = {{16, K::U16, "link"}, {18, K::U16, "segments"},
                                   {20, K::U16, "kind", 278, F::AsByte}, {24, K::I16, "voice", 291, F::MinusOne}};
// Before 278 the segment word was followed by one more byte, which the reader drops.
constexpr RecordField kCrescendoEnd[] = {{8, K::U16, "xOffset"}, {10, K::U16, "link"},
                                         {12, K::U16, "segment", 278, F::FollowedByByte},
                                         {14, K::U16, "kind", 284},
                                         {16, K::I16, "end", 290, F::TextCrescendoEnd},
                                         {18, K::I16, "voice", 291, F::MinusOne}};
constexpr RecordField kAccelerandoEnd[] = {{8, K::U16, "xOffset"}, {10, K::U16, "link"},
                                           {12, K::U16, "segment", 278, F::FollowedByByte},
                                           {14, K::U16, "kind", 284}, {16, K::I16, "end", 290, F::AccelerandoEnd}};
constexpr RecordField kRitardandoEnd[] = {{8, K::U16, "xOffset"}, {10, K::U16, "link"},
                                          {12, K::U16, "segment", 278, F::FollowedByByte},
                                          {14, K::U16, "kind", 284}, {16, K::I16, "end", 297, F::RitardandoEnd}};
constexpr RecordField kOttavaEnd[] = {{8, K::U16, "xOffset"}, {10, K::U16, "link"},
                                      {12, K::U16, "segment", 278, F::FollowedByByte}, {14, K::U16, "kind", 284},
                                      {18, K::I16, "voice", 291, F::MinusOne}};

// For kinds that have nothing after the header that the file needs to hold.
constexpr std::span<const RecordField> kNoFields{};

// Tag, length in memory and field list. An entry's place here is also the template argument of its
// decoder and encoder, so the function tables below follow any change of order by themselves. Each
// tag has to be a known record type, because LayoutIndex uses the type as an array index without
// testing it.
constexpr RecordLayout kLayouts[] = {
    {tagWord("sbeg"), 18, kNoFields},      {tagWord("send"), 18, kNoFields},
    {tagWord("stdr"), 16, kNoFields},      {tagWord("clef"), 18, kCodePair},
    {tagWord("repe"), 18, kCodePair},      {tagWord("dyns"), 18, kDynamic},
    {tagWord("bowg"), 18, kMark},          {tagWord("brth"), 18, kMark},
    {tagWord("pedl"), 18, kMark},          {tagWord("fing"), 18, kMark},
    {tagWord("vrte"), 24, kColumn},        {tagWord("grcn"), 24, kColumn},
    {tagWord("stem"), 36, kStem},          {tagWord("not~"), 18, kNote},
    {tagWord("beam"), 24, kBeam},          {tagWord("bea~"), 12, kBeamCont},
    {tagWord("tupl"), 30, kTuplet},        {tagWord("tup~"), 16, kTupletCont},
    {tagWord("barl"), 32, kBarLine},       {tagWord("tmsg"), 20, kTimeSig},
    {tagWord("kysg"), 24, kKeySig},        {tagWord("arpg"), 24, kArpeggio},
    {tagWord("temp"), 22, kTempoWord},     {tagWord("temk"), 20, kTempoMark},
    {tagWord("text"), 20, kText},          {tagWord("guch"), 72, kGuitarChord},
    {tagWord("pedd"), 22, kPedalLine},     {tagWord("ped^"), 16, kPedalEnd},
    {tagWord("tril"), 22, kTrill},         {tagWord("tri-"), 22, kTrillCont},
    {tagWord("dyna"), 22, kHairpin},       {tagWord("dyn-"), 22, kHairpinCont},
    {tagWord("rept"), 20, kRepeatSpan},    {tagWord("rep-"), 20, kRepeatSpan},
    {tagWord("tieb"), 42, kTie},           {tagWord("tie-"), 42, kTie},
    {tagWord("slur"), 42, kSlur},          {tagWord("slu-"), 42, kSlur},
    {tagWord("cres"), 26, kCrescendo},     {tagWord("acct"), 26, kAccelerando},
    {tagWord("all8"), 26, kOttava},        {tagWord("ritt"), 26, kRitardando},
    {tagWord("cre^"), 20, kCrescendoEnd},  {tagWord("acc^"), 20, kAccelerandoEnd},
    {tagWord("all^"), 20, kOttavaEnd},     {tagWord("rit^"), 20, kRitardandoEnd},
};

// The type data of a layout without strings or chord values, in a file that holds every field as
// it is now: a fixed number of bytes, each going to one byte of the record (big-endian words
// reversed). Such records, nearly all of a score, are decoded from one checked span, by code made
// for the layout from runs of those bytes: a record's fields take a few word moves instead of a
// loop over a table byte by byte. The writer writes them by the same runs.
using FixedDecoder = void (*)(const std::uint8_t* file, std::uint8_t* record);

struct FixedDecode {
    std::uint8_t fileBytes = 0;  // 0: the layout has no fixed form
    // The largest since of the fields; an older version goes through the field rules instead.
    std::uint16_t since = 0;     // the first version that holds all its fields as now
    FixedDecoder decode = nullptr;
};

// One stretch of bytes that moves in a single step. It serves both directions: from is the place
// in the file data and to the place in the record, also when writing.
struct ByteRun {
    enum Kind : std::uint8_t { Copy, Swap16, Swap32 };
    std::uint8_t from = 0;   // in the file bytes
    std::uint8_t to = 0;     // record offset
    std::uint8_t count = 0;  // bytes, a multiple of the word size
    Kind kind = Copy;        // bytes in order, or big-endian words of 2 or 4 bytes reversed
};

struct ByteRuns {
    // The data of the longest fixed record, without its header. It limits the bytes and so also
    // the runs, as a run has at least one byte.
    static constexpr int kMax = kMaxFixedRecordBytes - store::kFullHeaderSize;
    std::array<ByteRun, kMax> runs{};
    int count = 0;
    int bytes = 0;  // in the file
    // Stays false for a layout given up halfway, which is how the function tables know to hold
    // null.
    bool fixed = false;
};

// Neighbouring fields of one kind, next to each other in the record as in the file, make one run.
constexpr ByteRuns runsOf(std::span<const RecordField> fields) {
    // Example with 'beam': the word at 16 is a run of 2, the bytes at 18 and 19 a copied run of 2,
    // and the words at 20 and 22 a run of 4. That is three runs and 8 bytes in the file.
    ByteRuns d;
    int n = 0;
    const auto add = [&](int to, int count, ByteRun::Kind kind) {
        if (d.count) {
            ByteRun& last = d.runs[std::size_t(d.count - 1)];
            // Only the record side needs testing: fields follow each other in the file by
            // construction, so n is the end of the last run.
            if (last.kind == kind && last.to + last.count == to) {
                last.count = std::uint8_t(last.count + count);
                n += count;
                return;
            }
        }
        d.runs[std::size_t(d.count++)] = {std::uint8_t(n), std::uint8_t(to), std::uint8_t(count), kind};
        n += count;
    };
    for (const RecordField& f : fields) {
        // 8 is the largest step a field can take, a rectangle, so this test before the field is
        // enough for every kind.
        if (n + 8 > ByteRuns::kMax) return {};
        switch (f.kind) {
            case K::U8: add(f.offset, 1, ByteRun::Copy); break;
            case K::I16:
            case K::U16: add(f.offset, 2, ByteRun::Swap16); break;
            case K::U32: add(f.offset, 4, ByteRun::Swap32); break;
            // Four 16-bit words, so it can join neighbouring word fields: in 'tieb' both
            // rectangles and the words at 38 and 40 form one run of 20 bytes from offset 22.
            case K::Rect: add(f.offset, 8, ByteRun::Swap16); break;
            case K::Str:
            // Their size in the file depends on the content, so the layout has no fixed form.
            case K::ChordValues: return {};
        }
    }
    d.fixed = true;
    d.bytes = n;
    return d;
}

template <ByteRun R>
inline void decodeRun(const std::uint8_t* p, std::uint8_t* r) {
    // The run is a template argument, so kind and count are constants and the copy or loop can be
    // reduced to a few moves.
    if constexpr (R.kind == ByteRun::Copy) {
        std::memcpy(r + R.to, p + R.from, R.count);
    } else if constexpr (R.kind == ByteRun::Swap16) {
        // The file word is read as big-endian and stored in the record's own order, through byte
        // pointers that need no alignment.
        for (int k = 0; k < R.count; k += 2) storeU16(r + R.to + k, platform::loadU16be(p + R.from + k));
    } else {
        for (int k = 0; k < R.count; k += 4) storeU32(r + R.to + k, platform::loadU32be(p + R.from + k));
    }
}

template <std::size_t Layout>
void decodeFixed(const std::uint8_t* p, std::uint8_t* r) {
    // Computed once while compiling; p must point at the type data, just after the header, while r
    // is the start of the record.
    static constexpr ByteRuns kRuns = runsOf(kLayouts[Layout].fields);
    // Unfolds into one decodeRun call for each used run, in file order; the unused rest of the
    // array is left alone.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (decodeRun<kRuns.runs[I]>(p, r), ...);
    }(std::make_index_sequence<std::size_t(kRuns.count)>{});
}

template <std::size_t... Layout>
constexpr std::array<FixedDecoder, sizeof...(Layout)> fixedDecoders(std::index_sequence<Layout...>) {
    // Null marks a layout with strings or chord values, and callers test for it before the call.
    return {(runsOf(kLayouts[Layout].fields).fixed ? &decodeFixed<Layout> : nullptr)...};
}
constexpr auto kFixedDecoders = fixedDecoders(std::make_index_sequence<std::size(kLayouts)>{});

// A whole record of a fixed layout, header and type data, as readRecordHeader and readRecordData
// read them, answering the bytes it read: the header's shape is the layout's, so no test of it is
// left for the reading, and the count is a constant of the code the caller's indirect call
// predicted, so the step to the next record need not wait for a table lookup.
using WholeFixedDecoder = int (*)(const std::uint8_t* file, std::uint8_t* record);

template <std::size_t Layout>
int decodeWholeFixed(const std::uint8_t* p, std::uint8_t* r) {
    constexpr int kHeader = store::headerSize(kLayouts[Layout].tag);
    // Tag, length and flags are single bytes in the same order on both sides, so the first six go
    // over unchanged.
    std::memcpy(r, p, H::kAnchorDx);
    // The anchor and, with a full header, the box behind it are all 16-bit words, so one swapped
    // run covers either header.
    decodeRun<ByteRun{H::kAnchorDx, H::kAnchorDx, kHeader - H::kAnchorDx, ByteRun::Swap16}>(p, r);
    decodeFixed<Layout>(p + kHeader, r);
    // The number of bytes taken from the file, not the record's length: 'barl' has 8 bytes of data
    // behind its header but is 32 long in memory.
    return kHeader + runsOf(kLayouts[Layout].fields).bytes;
}

template <std::size_t... Layout>
constexpr std::array<WholeFixedDecoder, sizeof...(Layout)> wholeFixedDecoders(std::index_sequence<Layout...>) {
    return {(runsOf(kLayouts[Layout].fields).fixed ? &decodeWholeFixed<Layout> : nullptr)...};
}
constexpr auto kWholeFixedDecoders = wholeFixedDecoders(std::make_index_sequence<std::size(kLayouts)>{});

// The writer's side of the same runs: the whole record, header and type data, as writeRecord
// writes it (the selected flag cleared), answering the bytes written.
using WholeFixedEncoder = std::size_t (*)(std::uint8_t* file, const std::uint8_t* record);

template <ByteRun R>
inline void encodeRun(const std::uint8_t* r, std::uint8_t* p) {
    // The reverse of decodeRun with the same run, so a change to the runs alters reading and
    // writing together.
    if constexpr (R.kind == ByteRun::Copy) {
        std::memcpy(p + R.from, r + R.to, R.count);
    } else if constexpr (R.kind == ByteRun::Swap16) {
        for (int k = 0; k < R.count; k += 2) platform::storeU16be(p + R.from + k, loadU16(r + R.to + k));
    } else {
        for (int k = 0; k < R.count; k += 4) platform::storeU32be(p + R.from + k, loadU32(r + R.to + k));
    }
}

template <std::size_t Layout>
std::size_t encodeWholeFixed(std::uint8_t* p, const std::uint8_t* r) {
    constexpr int kHeader = store::headerSize(kLayouts[Layout].tag);
    static constexpr ByteRuns kRuns = runsOf(kLayouts[Layout].fields);
    // Stops short of the flags, which the next step writes without the selection.
    std::memcpy(p, r, H::kFlags);
    p[H::kFlags] = savedFlags(r);
    encodeRun<ByteRun{H::kAnchorDx, H::kAnchorDx, kHeader - H::kAnchorDx, ByteRun::Swap16}>(r, p);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (encodeRun<kRuns.runs[I]>(r, p + kHeader), ...);
    }(std::make_index_sequence<std::size_t(kRuns.count)>{});
    // Bytes written, by which the caller moves its buffer on.
    return std::size_t(kHeader + kRuns.bytes);
}

template <std::size_t... Layout>
constexpr std::array<WholeFixedEncoder, sizeof...(Layout)> wholeFixedEncoders(std::index_sequence<Layout...>) {
    return {(runsOf(kLayouts[Layout].fields).fixed ? &encodeWholeFixed<Layout> : nullptr)...};
}
constexpr auto kWholeFixedEncoders = wholeFixedEncoders(std::make_index_sequence<std::size(kLayouts)>{});

// Must count bytes exactly as runsOf does: readRecordData takes fileBytes from the input and hands
// them to a decoder made from the runs.
FixedDecode fixedDecodeOf(const RecordLayout& l) {
    FixedDecode d;
    int n = 0;
    for (const RecordField& f : l.fields) {
        if (n + 8 > int(kMaxFixedRecordBytes - store::kFullHeaderSize)) return {};
        // For 'dyna', with fields from 290 and 291, this gives 291.
        d.since = std::max(d.since, f.since);
        switch (f.kind) {
            case K::U8: n += 1; break;
            case K::I16:
            case K::U16: n += 2; break;
            case K::U32: n += 4; break;
            case K::Rect: n += 8; break;
            case K::Str:
            case K::ChordValues: return {};
        }
    }
    // A layout without fields ends up with 0 here, which LayoutIndex reads as having no fixed
    // form.
    d.fileBytes = std::uint8_t(n);
    return d;
}

// What readFixedRecord needs of a kind, in 16 bytes: one load for most records.
struct WholeFixed {
    // Copied from the layout and the tables above, so that one entry answers every question of the
    // fast path.
    WholeFixedDecoder decode = nullptr;  // null: the kind has no fixed form
    std::uint16_t since = 0;
    std::uint8_t length = 0;     // in memory, which the file's length byte must give
    std::uint8_t room = 0;       // the least room in the block the reading takes
    bool fills = false;          // fields no file holds are filled in (fillUnstoredFields)
    bool countsLinkId = false;
};

// Tag to layout through the record type of the tag: every layout's tag is a record type.
struct LayoutIndex {
    // Null for a record type without a layout.
    const RecordLayout* byType[store::kRecordTypeCount] = {};
    FixedDecode fixed[store::kRecordTypeCount];
    WholeFixed whole[store::kRecordTypeCount];
    WholeFixedEncoder encode[store::kRecordTypeCount] = {};  // null: written field by field
    LayoutIndex();
};

const LayoutIndex& layoutIndex();

constexpr bool isTie(TagWord t) { return t == tagWord("tieb") || t == tagWord("tie-"); }
constexpr bool isSlur(TagWord t) { return t == tagWord("slur") || t == tagWord("slu-"); }

// Link ids that the reader follows: the counter of a loaded score starts above the largest.
constexpr bool countsLinkId(TagWord t) {
    // For hairpins, trills and repeat spans only the starting record counts, not its continuation;
    // for ties and slurs both do. Pedal, ottava and text lines are left out.
    return t == tagWord("arpg") || t == tagWord("tupl") || t == tagWord("beam") || isTie(t) || isSlur(t) ||
           t == tagWord("rept") || t == tagWord("dyna") || t == tagWord("tril");
}
// The same by type, for the fast path that has the type already: one load instead of ten compares.
constexpr auto kCountsLinkIdOfType = [] {
    std::array<bool, store::kRecordTypeCount> counts{};
    // Made from the tag test above, so the two can't drift apart.
    for (int i = 0; i < store::kRecordTypeCount; ++i)
        counts[std::size_t(i)] = countsLinkId(store::tagOfType(store::RecordTypeTable[std::size_t(i)]));
    return counts;
}();

// A note's working velocity starts at its stored one.
inline void startWorkingVelocity(std::uint8_t* r) {
    // The velocity must already be in the record, read or filled in.
    const store::NoteRec note(r);
    note.setWorkingVelocity(note.velocity());
}

// Fields no file holds.
void fillUnstoredFields(int type, std::uint8_t* r, RecordReadContext& c) {
    // Runs after the stored fields are in place, since the voice of a stem and the working
    // velocity of a note come from them.
    switch (type) {
        case store::kTypeStem: store::AssignRecordVoice(c.staff, r, store::StemRec(r).voiceByte()); break;
        case store::kTypeNote: startWorkingVelocity(r); break;
        case store::kTypeTie:
        // A slur's playback byte is in the file from 295 on; a tie has no such entry and takes the
        // slur default in every version.
        case store::kTypeTieCont: store::TieRec(r).setPlaybackByte(c.defaults.slur); break;
        case store::kTypeAccelerando:
        // The word at 24 is a voice in the crescendo and ottava tables, which the file does hold.
        // These two kinds have no entry for it and get -1.
        case store::kTypeRitardando: store::ValueLineStartRec(r).setValue24(-1); break;
        case store::kTypeAccelerandoEnd:
        // The same for the end records, where the word is at 18.
        case store::kTypeRitardandoEnd: store::ValueLineEndRec(r).setValue18(-1); break;
        default: break;
    }
}

// The kinds fillUnstoredFields changes.
constexpr bool fillsUnstoredFields(int type) {
    // Has to name the kinds of fillUnstoredFields exactly. One added only there would be filled on
    // the general path but skipped by readFixedRecord.
    switch (type) {
        case store::kTypeStem:
        case store::kTypeNote:
        case store::kTypeTie:
        case store::kTypeTieCont:
        case store::kTypeAccelerando:
        case store::kTypeRitardando:
        case store::kTypeAccelerandoEnd:
        case store::kTypeRitardandoEnd: return true;
        default: return false;
    }
}

LayoutIndex::LayoutIndex() {
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        const RecordLayout& l = kLayouts[i];
        // Layouts are stored by type from here on; i is needed only to fetch the functions made
        // for this place in kLayouts.
        const int type = store::RecordTypeIndexOfTag(l.tag);
        byType[type] = &l;
        fixed[type] = fixedDecodeOf(l);
        // Kinds with strings, and those without any fields such as 'sbeg', keep null functions and
        // take the general path for reading and writing.
        if (!fixed[type].fileBytes) continue;
        fixed[type].decode = kFixedDecoders[i];
        encode[type] = kWholeFixedEncoders[i];
        // The room is never below a full header: 'bea~' is 12 bytes long but asks for 16.
        whole[type] = {kWholeFixedDecoders[i],
                       fixed[type].since,
                       l.length,
                       std::uint8_t(std::max<int>(l.length, store::kFullHeaderSize)),
                       fillsUnstoredFields(type),
                       kCountsLinkIdOfType[std::size_t(type)]};
    }
}

// Built before main from constant tables, so that a lookup per record pays no guard.
const LayoutIndex kLayoutIndex;

// The object is set up by a constructor at start-up, so the codec must not be called from the
// static initialisers of other source files, whose order against this one is not fixed.
const LayoutIndex& layoutIndex() { return kLayoutIndex; }

// How an older file holds one field of the current layout.
struct FieldRule {
    // InFile reads the field as it is now, AsU8 widens one file byte to a word, and Absent takes
    // nothing from the file.
    enum Kind { InFile, AsU8, Absent } kind = InFile;
    int fill = 0;          // Absent: the value the field takes
    int skipAfter = 0;     // bytes of the file to drop after the field
};

// The value a field missing from an older file takes.
int fillValue(const RecordField& f, std::uint8_t* r, const EnfSymbolDefaults& d) {
    // The record already holds the fields that come earlier in file order, and several cases
    // choose by them. A field may therefore depend only on entries before it in its table.
    switch (f.fill) {
        case F::Zero: return 0;
        case F::MinusOne: return -1;
        case F::NoteVelocity: return 85;
        case F::DynamicVelocity: return d.velocityOfDynamic(store::DynamicRec(r).code());
        // The four amounts lie at 32 to 35, so the one at 34 takes stemAmounts[2].
        case F::StemAmount: return d.stemAmounts[std::size_t(f.offset - 32)];
        case F::Arpeggio: return d.arpeggio;
        case F::TempoWordBpm: return d.bpmOfTempoWord(store::TempoWordRec(r).code());
        case F::Trill: return d.trill;
        case F::HairpinStart: return store::HairpinRec(r).direction() & 1 ? d.hairpinCrescStart : d.hairpinDecrescStart;
        case F::HairpinEnd: return store::HairpinContRec(r).direction() & 1 ? d.hairpinCrescEnd : d.hairpinDecrescEnd;
        case F::Slur: return d.slur;
        case F::TextCrescendoStart: return store::CrescendoRec(r).kind() & 1 ? d.textCrescStart : d.textDecrescStart;
        case F::AccelerandoStart:
            // Compares the whole low byte with 8, whereas the end record's case tests just that
            // bit.
            return (store::AccelerandoRec(r).kind() & 0xFF) == 8 ? d.decelStart : d.accelStart;
        case F::RitardandoStart: return d.ritStart;
        case F::TextCrescendoEnd: return store::CrescendoEndRec(r).kind() & 1 ? d.textCrescEnd : d.textDecrescEnd;
        case F::AccelerandoEnd: return store::AccelerandoEndRec(r).kind() & 8 ? d.decelEnd : d.accelEnd;
        case F::RitardandoEnd: return d.ritEnd;
        // ruleFor deals with these two before it asks for a value, as their data is in the file.
        case F::AsByte:
        case F::FollowedByByte: break;
    }
    return 0;
}

FieldRule ruleFor(const RecordField& f, int v, std::uint8_t* r, const RecordReadContext& c) {
    // The default rule: read in the present shape, with nothing to skip.
    if (v >= f.since) return {};
    switch (f.fill) {
        case F::AsByte: return {FieldRule::AsU8};
        // For the segment of 'cre^' in a file of version 277 the word is read and one byte dropped
        // after it.
        case F::FollowedByByte: return {FieldRule::InFile, 0, 1};
        default: return {FieldRule::Absent, fillValue(f, r, c.defaults), 0};
    }
}

// The value is cut to the field's width, so a fill of -1 becomes 0xFFFF in a word. Rectangles,
// strings and chord values are not filled.
void storeField(std::uint8_t* r, const RecordField& f, int value) {
    switch (f.kind) {
        case K::U8: r[f.offset] = std::uint8_t(value); break;
        case K::I16:
        case K::U16: storeU16(r + f.offset, std::uint16_t(value)); break;
        case K::U32: storeU32(r + f.offset, std::uint32_t(value)); break;
        default: break;
    }
}

// Reads the record itself, so when reading a file the count field must have been stored before.
int chordValueCount(const std::uint8_t* r) { return store::GuitarChordRec(const_cast<std::uint8_t*>(r)).valueCount(); }

void readField(EnfInput& in, std::uint8_t* r, const RecordField& f) {
    switch (f.kind) {
        case K::U8: r[f.offset] = in.ReadU8(); break;
        case K::I16:
        case K::U16: in.readField16(r + f.offset); break;
        case K::U32: in.readField32(r + f.offset); break;
        case K::Rect: in.ReadShortRect(r + f.offset); break;
        // The size is that of the field in the record, while the text in the file brings its own
        // length.
        case K::Str: in.ReadString(r + f.offset, f.size); break;
        case K::ChordValues:
            // The values go in as consecutive words from the field's offset: the third one of
            // 'guch' lands at 40 + 4 = 44.
            for (int i = 0; i < chordValueCount(r); ++i) in.readField16(r + f.offset + 2 * i);
            break;
    }
}

// A record's file bytes, gathered before one append: the file grows by whole records instead of
// a capacity check per byte. A record is at most 255 bytes; its strings add at most 3 bytes each
// and the chord values at most 30, so the buffer always holds it.
struct RecordBytes {
    std::uint8_t bytes[2048];
    // The next free place; each append moves it on, and nothing tests it against the array's end.
    std::size_t n = 0;

    void u8(std::uint8_t v) { bytes[n++] = v; }
    // High byte first: 0x1234 is appended as 0x12, 0x34.
    void be16(std::uint16_t v) {
        bytes[n++] = std::uint8_t(v >> 8);
        bytes[n++] = std::uint8_t(v);
    }
    void be32(std::uint32_t v) {
        be16(std::uint16_t(v >> 16));
        be16(std::uint16_t(v));
    }
    void field16(const std::uint8_t* p) { be16(store::loadU16(p)); }
    void rect(const std::uint8_t* p) {
        for (int i = 0; i < 4; ++i) field16(p + 2 * i);
    }
    void rect(const store::ShortRect& r) {
        for (const std::int16_t edge : {r.left, r.top, r.right, r.bottom}) be16(std::uint16_t(edge));
    }
    // As EnfOutput::WriteString.
    void string(const std::uint8_t* field, int size) {
        // The length counts the closing zero, which is written even if the field is full and has
        // none: "Am" becomes 0, 3, 'A', 'm', 0.
        const std::size_t length = store::fieldLength(field, std::size_t(size));
        be16(std::uint16_t(length + 1));
        std::memcpy(bytes + n, field, length);
        n += length;
        u8(0);
    }
    void field(const std::uint8_t* r, const RecordField& f) {
        switch (f.kind) {
            case K::U8: u8(r[f.offset]); break;
            case K::I16:
            case K::U16: field16(r + f.offset); break;
            case K::U32: be32(store::loadU32(r + f.offset)); break;
            case K::Rect: rect(r + f.offset); break;
            case K::Str: string(r + f.offset, f.size); break;
            case K::ChordValues:
                // No count is written with the values; it has gone out before as the field
                // valueCount.
                for (int i = 0; i < chordValueCount(r); ++i) field16(r + f.offset + 2 * i);
                break;
        }
    }
};

// Stems before 273: one byte packs the mordent placements, and 25 follows 26.
void readOldStem(EnfInput& in, std::uint8_t* r, const RecordReadContext& c) {
    // The order of the reads is the old file order and must not follow the record's offsets.
    // Fields not set here, such as the turn at 24, keep what the buffer held.
    const store::StemRec stem(r);
    stem.setDurationByte(in.ReadU8());
    stem.setDotsByte(in.ReadU8());
    stem.setStemFlags(in.ReadU8());
    stem.setVoiceByte(in.ReadU8());
    stem.setBeamLevels(in.ReadU8());
    stem.setArticulations(in.ReadU8());
    const std::uint8_t x = in.ReadU8();
    // The top two bits are the mordent and the next two the inverted one, moved up into the same
    // place. 0x90 gives 0x80 for the first and, after the shift and the cut to a byte, 0x40 for
    // the second.
    stem.setMordent(x & 0xC0);
    stem.setInvertedMordent(std::uint8_t((x & 0xF0) << 2));
    stem.setTremoloByte(in.ReadU8());
    stem.setFermataBowing(in.ReadU8());
    // These versions hold no amounts, so all four come from the defaults.
    stem.setStaccatoAmount(c.defaults.stemAmounts[0]);
    stem.setTenutoAmount(c.defaults.stemAmounts[1]);
    stem.setFermataAmount(c.defaults.stemAmounts[2]);
    stem.setAccentAmount(c.defaults.stemAmounts[3]);
}

// Pedal changes before 275, also under their first tag 'ped~'.
void readOldPedalEnd(EnfInput& in, std::uint8_t* r) {
    const store::PedalLineEndRec end(r);
    // Six bytes in all. The link comes first and the offset last, and the segment takes one byte
    // instead of a word.
    end.setLinkId(in.ReadBE16());
    end.setSegmentIndex(in.ReadU8());
    end.setStyle(in.ReadU8());
    end.setXOffset(in.ReadBE16());
    // 'ped~' has no layout of its own, so the record must carry the present tag for later lookups
    // to find one.
    end.setTag(tagWord("ped^"));
}

// Curves before 266 held only their ends, P at 30 and Q at 34.
void convertOldCurve(std::uint8_t* r, const RecordReadContext& c) {
    const store::CurveRec curve(r);
    // Points 2 and 3 lie at 30 and 34, where the old record kept its two ends.
    const int px = curve.pointX(2), py = curve.pointY(2), qx = curve.pointX(3), qy = curve.pointY(3);
    const int top = curve.box().top;
    // An end that touches the top of the box means that the curve hangs down from its ends.
    const bool below = qy == top || py == top;
    // The inner points start out on the ends, so without a curvePoints callback the curve is a
    // straight line.
    int c1[2] = {px, py}, c2[2] = {qx, qy};
    if (c.curvePoints) c.curvePoints(px, py, qx, qy, below, c1, c2, isTie(curve.tag()));
    // A curve below runs from P to Q; otherwise the four points are stored the other way round,
    // from Q to P.
    const int points[2][8] = {{px, py, c1[0], c1[1], c2[0], c2[1], qx, qy},
                              {qx, qy, c2[0], c2[1], c1[0], c1[1], px, py}};
    const int* xy = points[below ? 0 : 1];
    for (int i = 0; i < 4; ++i) curve.setPoint(i, std::int16_t(xy[2 * i]), std::int16_t(xy[2 * i + 1]));
}


bool isOldPedalEnd(TagWord tag, int version) {
    // The test on the version matters for 'ped^', which goes on being used with a newer data
    // order.
    return version < 275 && (tag == tagWord("ped~") || tag == tagWord("ped^"));
}

}  // namespace

const RecordLayout* findRecordLayout(TagWord tag) {
    // Negative for a tag that is no record type. Null can also mean a known type without a layout.
    const int type = store::RecordTypeIndexOfTag(tag);
    return type >= 0 ? layoutIndex().byType[type] : nullptr;
}

// Answers the bytes written, or 0 with nothing written if the kind has no fixed form or the tag is
// unknown; the record then has to go through writeRecord. The caller provides room for
// kMaxFixedRecordBytes.
std::size_t encodeFixedRecord(std::uint8_t* o, const std::uint8_t* r) {
    const int type = store::RecordTypeIndexOfTag(store::loadTag(r));
    if (type < 0) return 0;
    const WholeFixedEncoder encode = layoutIndex().encode[type];
    return encode ? encode(o, r) : 0;
}

bool writeRecord(EnfOutput& out, const std::uint8_t* r) {
    const TagWord tag = store::loadTag(r);
    const int header = store::headerSize(tag);
    const store::RecordView rec(const_cast<std::uint8_t*>(r));
    RecordBytes b;
    // The tag's four letters keep their order in memory; only words are turned round.
    std::memcpy(b.bytes, r, 4);
    b.n = 4;
    b.u8(rec.length());
    b.u8(savedFlags(r));
    b.be16(std::uint16_t(rec.anchorDx()));
    // A short header ends after the anchor and has no box.
    if (header == store::kFullHeaderSize) b.rect(rec.box());
    const RecordLayout* layout = findRecordLayout(tag);
    if (!layout) {
        out.WriteBytes({b.bytes, b.n});
        // Without a layout nobody knows where the words are, so the data goes out byte for byte as
        // it lies in memory. A record no longer than its header has none.
        if (rec.length() > header) out.WriteBytes({r + header, std::size_t(rec.length() - header)});
        return false;
    }
    for (const RecordField& f : layout->fields) b.field(r, f);
    out.WriteBytes({b.bytes, b.n});
    return true;
}

// Answers the size of the header in memory, which for versions before 285 is not the number of
// bytes taken from the file. storedLength gets the length the file gives, which may differ from
// the present length of the kind.
int readRecordHeader(EnfInput& in, std::uint8_t* r, int version, int& storedLength) {
    // The tag has to be in the record first, because it decides between the short and the full
    // header.
    in.ReadTag(r);
    const store::RecordView rec(r);
    const int header = store::headerSize(rec.tag());
    if (version >= 285 && in.remaining() >= std::size_t(header - 4)) {
        // The same fields as below from one checked span; a short file takes the field path,
        // which names the field it ends in.
        const std::uint8_t* p = in.ReadBytes(std::size_t(header - 4)).data();
        storedLength = p[H::afterTag(H::kLength)];
        rec.setLength(p[H::afterTag(H::kLength)]);
        rec.setFlags(p[H::afterTag(H::kFlags)]);
        constexpr int kDx = H::afterTag(H::kAnchorDx);
        // Ten bytes for the full header, the anchor and the four words of the box; the short one
        // below has just the anchor's two.
        static constexpr ByteRun kFull{kDx, H::kAnchorDx, store::kFullHeaderSize - H::kAnchorDx, ByteRun::Swap16};
        static constexpr ByteRun kShort{kDx, H::kAnchorDx, store::kShortHeaderSize - H::kAnchorDx, ByteRun::Swap16};
        if (header == store::kFullHeaderSize) decodeRun<kFull>(p, r);
        else decodeRun<kShort>(p, r);
        return header;
    }
    if (version >= 285) {
        storedLength = in.ReadU8();
        rec.setFlags(in.ReadU8());
        rec.setAnchorDx(std::int16_t(in.ReadBE16()));
    } else {
        // The top bit is not part of the length in these versions: 0x98 means 24.
        storedLength = in.ReadU8() & 0x7F;
        rec.setFlags(0);
        // A single byte here, so the anchor lies between 0 and 255.
        rec.setAnchorDx(in.ReadU8());
    }
    rec.setLength(std::uint8_t(storedLength));
    // The box is stored alike in all versions, right after the anchor.
    if (header == store::kFullHeaderSize) in.ReadShortRect(r + 8);
    return header;
}

// The whole length the record needs in memory, header included, so that a caller can make room
// before the data is read. 0 stands for a tag without a layout.
int recordDataLength(TagWord tag, int version) {
    if (isOldPedalEnd(tag, version)) return 16;
    const RecordLayout* layout = findRecordLayout(tag);
    return layout ? layout->length : 0;
}

// Expects the header in r already, and room for the length recordDataLength gives. Answers that
// length, or 0 for an unknown tag, in which case no data has been taken from the input and the
// caller has to deal with it.
int readRecordData(EnfInput& in, std::uint8_t* r, RecordReadContext& c) {
    const int v = c.version;
    const TagWord tag = store::loadTag(r);
    // Tested before the layout lookup, which would find nothing for 'ped~' and the wrong field
    // order for an old 'ped^'.
    if (isOldPedalEnd(tag, v)) {
        readOldPedalEnd(in, r);
        return 16;
    }
    const int type = store::RecordTypeIndexOfTag(tag);
    const RecordLayout* layout = type >= 0 ? layoutIndex().byType[type] : nullptr;
    if (!layout) return 0;
    const FixedDecode& fixed = layoutIndex().fixed[type];
    if (tag == tagWord("stem") && v < 273) {
        readOldStem(in, r, c);
    } else if (fixed.decode && v >= fixed.since && in.remaining() >= fixed.fileBytes) {
        // The remaining bytes were tested against the whole size, so the decoder needs no checks.
        // A shorter input takes the loop below and fails at the field where it ends.
        fixed.decode(in.ReadBytes(fixed.fileBytes).data(), r);
    } else {
        for (const RecordField& f : layout->fields) {
            // A current file has every field in its present shape, so no rule has to be worked
            // out.
            if (v >= kEnfVersion) {
                readField(in, r, f);
                continue;
            }
            const FieldRule rule = ruleFor(f, v, r, c);
            switch (rule.kind) {
                case FieldRule::InFile: readField(in, r, f); break;
                // The byte fills the low half of the word and the high half becomes 0.
                case FieldRule::AsU8: storeU16(r + f.offset, in.ReadU8()); break;
                case FieldRule::Absent: storeField(r, f, rule.fill); break;
            }
            if (rule.skipAfter) in.skip(std::size_t(rule.skipAfter));
        }
    }

    fillUnstoredFields(type, r, c);
    // Needs the box from the header and the two ends from the field loop, so it can't come
    // earlier.
    if (v < 266 && (isTie(tag) || isSlur(tag))) convertOldCurve(r, c);
    // Done last, when the link id is in the record.
    if (countsLinkId(tag)) c.largestLinkId = std::max<int>(c.largestLinkId, linkIdOf(type, r));
    return layout->length;
}

// Answers the record's length in memory, or 0 if the general path has to read it. The input moves
// only on success, so after a 0 the caller can begin again at the tag.
int readFixedRecord(EnfInput& in, std::uint8_t* r, RecordReadContext& c, int room) {
    // The longest possible record is asked for before the kind is known. The last records of an
    // input may therefore fall back to the general path although they are complete.
    constexpr std::size_t kLongest = store::kFullHeaderSize + kMaxFixedRecordBytes;
    const std::uint8_t* p = in.peek(kLongest);
    // Headers before 285 have another shape. This bound also rules out the old stems, pedal ends
    // and curves, which are all of earlier versions, so none of them is tested for here.
    if (!p || c.version < 285) return 0;
    const int type = store::RecordTypeIndexOfTag(store::loadTag(p));
    if (type < 0) return 0;
    const WholeFixed& w = layoutIndex().whole[type];
    // A record stored at another length, or one the block has no room for, takes the general
    // path, which grows the block or names the fault.
    if (!w.decode || c.version < w.since || p[H::kLength] != w.length || room < w.room) return 0;
    // The decoder's answer is the number of file bytes, so input and record move on by different
    // amounts.
    in.skipPeeked(std::size_t(w.decode(p, r)));
    if (type == store::kTypeNote) startWorkingVelocity(r);  // fillUnstoredFields, inline for the most common kind
    else if (w.fills) fillUnstoredFields(type, r, c);
    if (w.countsLinkId) c.largestLinkId = std::max<int>(c.largestLinkId, linkIdOf(type, r));
    // Set only when the record was read here, so after a 0 it still shows an earlier record's
    // type.
    c.fixedType = type;
    return w.length;
}

// Gives the fields as name=value in file order with a space between them, such as "code=3 b17=0".
// The text is empty for an unknown tag and for kinds without fields.
std::string describeRecordData(const std::uint8_t* r) {
    const RecordLayout* layout = findRecordLayout(store::loadTag(r));
    if (!layout) return {};
    std::string out;
    // Holds one field at a time; snprintf cuts a longer one to 95 characters.
    char s[96];
    for (const RecordField& f : layout->fields) {
        const std::uint8_t* p = r + f.offset;
        switch (f.kind) {
            case K::U8: std::snprintf(s, sizeof s, "%s=%u", f.name, *p); break;
            case K::I16: std::snprintf(s, sizeof s, "%s=%d", f.name, loadI16(p)); break;
            case K::U16: std::snprintf(s, sizeof s, "%s=%u", f.name, loadU16(p)); break;
            case K::U32: std::snprintf(s, sizeof s, "%s=%u", f.name, loadU32(p)); break;
            case K::Rect: {
                const store::ShortRect box = store::loadShortRect(p);
                std::snprintf(s, sizeof s, "%s=(%d,%d,%d,%d)", f.name, box.left, box.top, box.right, box.bottom);
                break;
            }
            case K::Str: {
                // A text may fill its field without a closing zero, so the length is bounded by
                // the field's size and passed to the format.
                const std::size_t n = strnlen(reinterpret_cast<const char*>(p), f.size);
                std::snprintf(s, sizeof s, "%s=\"%.*s\"", f.name, int(n), reinterpret_cast<const char*>(p));
                break;
            }
            case K::ChordValues: {
                std::string values;
                const store::GuitarChordRec chord(const_cast<std::uint8_t*>(r));
                for (int i = 0; i < chord.valueCount(); ++i) {
                    if (i) values += ',';
                    values += std::to_string(chord.value(i));
                }
                std::snprintf(s, sizeof s, "%s=[%s]", f.name, values.c_str());
                break;
            }
        }
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out;
}

}  // namespace document::enf
