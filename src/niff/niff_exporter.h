// CNiffExporter: turns the score of one document into NIFF or FFIN files. It walks the score
// part by part, page by page, system by system and staff by staff, writes the page, system and
// staff headers, keeps one musical clock per staff slot and hands each record of a staff to the
// emitter of its kind. The whole file is built as one CNiffForm tree and written at the end.
//
// Every emitter answers true on success (also when it writes nothing) and false when the writer
// failed; the first false abandons the file.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/staff_text_store.h"
#include "niff/niff_form.h"
#include "platform/geometry.h"
#include "niff/niff_setup.h"
#include "niff/time_counter.h"
#include "store/column_records.h"

namespace model {
class ScoreModel;
}

namespace niff {

// Results of the export entry points.
inline constexpr int kExportWritten = 0;
inline constexpr int kExportBuildFailed = 1;
inline constexpr int kExportFileError = 2;

// The messages the export shows, behind a small interface so that tests and tools answer them.
class NiffExportHooks {
public:
    virtual ~NiffExportHooks() = default;
    // String 61492: an instrument has more than one staff per system (option A).
    virtual void multiStaffInstruments() {}
};

struct PartGroupEntry {
    std::int32_t key = -1;
    std::int32_t maxStaves = 0;
    std::int32_t used = 0;
};

class CNiffExporter {
public:
    static constexpr int kSlots = 36;

    explicit CNiffExporter(NiffExportHooks* hooks = nullptr);

    // Before every file: no score, no form, IDs from 0, every map and list emptied, clocks reset.
    void Reset();
    // part -1: every score part in one file (FFIN). 0 written, 1 building failed, 2 file error.
    int Export(model::ScoreModel* score, int row, const std::filesystem::path& path, NiffVariant variant, int part);
    // Builds the form without writing it (benchmarks, tests); null when building failed.
    std::unique_ptr<CNiffForm> Build(model::ScoreModel* score, int row, NiffVariant variant, int part);
    // Takes back a built form's storage for the next Build (the parts of one export reuse it).
    void Recycle(std::unique_ptr<CNiffForm> form);

    bool groupStavesByInstrument = false;  // option A
    bool completeSystems = false;          // option B
    bool separateSyllables = false;        // option C
    bool wholeScore = false;

    // Tests make the writer's n-th allocation of the next form fail.
    int failAllocationAfter = 0;
    // Why the last export failed, for the messages of callers.
    std::string lastError;

private:
    // --- driver ---
    bool BuildPartGroups(int row);
    int AllocateGroupIndex(std::int32_t key);
    bool WriteNiffSetup(int row, int part);
    bool ExportScorePart(int row, int index, bool tagParts);
    bool WritePageHeader(int row, int partIndex);
    bool WriteSystemHeader(int row);
    bool WriteStaffHeader(int row);
    bool WriteScoreTempo(CNiffListChunk* staff);
    std::int32_t InstrumentKeyOfStaff(int row, int staff);
    void PrepassCompleteSystems(int row, int page, std::vector<int>& systemHeights, int& pageShift);
    bool WriteFillerStaff(int row, int slot, const platform::Rect& rect, int presentStaff);
    int StaffDistance(int row, int staff);

    // --- one staff ---
    struct GraceGroup {
        int open = 0;
        int mainX = 0;
        bool ownPlace = false;
        Fraction scale{0, 1};
        Fraction offset{0, 1};
    };
    struct Walk {
        std::uint8_t* base = nullptr;  // the staff's stream ('sbeg' at 0)
        std::vector<int> offsets;      // every record after 'sbeg', 'send' last
        std::size_t index = 0;         // of the record being written
        int height = 0;
        int staffIndex = 0;
        int staffOriginX = 0, staffOriginY = 0;
        int sliceOriginX = 0, sliceOriginY = 0;
        int currentStem = -1;
        int currentNote = -1;
        int currentArpeggio = -1;
        int stemIndex = 0;
        int noteIndex = 0;
        GraceGroup grace;
        // The clef in force at the record being written, and the clefs of the staves above and
        // below ({page x, code} in staff order), read only when a head of this staff is drawn there.
        int clef = 1;
        std::vector<std::pair<int, int>> neighbourClefs[2];
        // The kind of the last chunk written for the current note among acdl, pren, augd, glis.
        std::uint32_t lastNoteChunk = 0;
        // The staff's syllables are looked up column by column: the string area's chain is
        // walked on from the last one found (the export changes nothing in the block).
        model::TextChainMark textMark;
        std::uint8_t* at(int offset) const { return base + offset; }
    };
    bool LoadWalk(int row, Walk& w);
    void LoadNeighbourClefs(int row, Walk& w);
    int CrossStaffStep(const Walk& w, const std::uint8_t* stem, const std::uint8_t* note) const;
    platform::Point StemAttachPoint(const Walk& w, int stemOffset) const;
    bool EmitScoreObject(int row);
    bool EmitBarlinesOnly(int row, const Walk& source, int height);
    bool EmitRecord(int row, Walk& w);

    // Bar lines and time slices.
    bool WriteBarline(int row, Walk& w, int offset, bool first);
    bool WriteTimeSlice(int type, const Fraction& start, int x, int y, int ending);

    // Notes, rests and their marks.
    bool BeginColumn(int row, Walk& w, int offset);
    void MarkArpeggioStems(Walk& w, std::size_t columnIndex);
    bool WriteGraceSlice(Walk& w, int offset);
    void ScanGraceGroup(Walk& w, std::size_t from);
    bool WriteStem(Walk& w, int offset);
    bool WriteStemMarks(CNiffChunk*& last, store::StemRec stem);
    bool WriteRest(Walk& w, store::StemRec stem);
    bool WriteNote(Walk& w, int offset);
    bool WriteBeam(Walk& w, int offset);
    bool WriteTuplet(Walk& w, int offset);
    bool WriteTie(Walk& w, int offset);
    bool WriteSlur(Walk& w, int offset);
    bool WritePendingSlurs(Walk& w);
    bool WriteFingering(Walk& w, int offset);
    bool WriteBowing(Walk& w, int offset);
    bool WriteBreathMark(Walk& w, int offset);

    // Signatures, lines and texts.
    bool WriteClef(Walk& w, int offset);
    bool WriteKeySignature(Walk& w, int offset);
    bool WriteKeyCancel(Walk& w, int clefRight);
    bool WriteTimeSignature(Walk& w, int offset);
    bool WriteTempoMark(int row, Walk& w, int offset);
    bool WriteTempoWord(Walk& w, int offset);
    bool WriteLineWord(Walk& w, int offset, bool deferrable);
    bool WritePendingLines(Walk& w);
    bool WriteDynamic(Walk& w, int offset);
    bool WriteCrescendoLine(Walk& w, int offset);
    bool WriteHairpin(Walk& w, int offset);
    bool WritePedalMark(Walk& w, int offset);
    bool WritePedalLine(Walk& w, int offset);
    bool WriteOttava(Walk& w, int offset);
    bool WriteTrill(Walk& w, int offset);
    bool WriteTrillEnd(Walk& w, int offset);
    bool WritePendingTrills(Walk& w);
    bool WriteTrillOrnament(Walk& w, int offset);
    bool WriteNavigationMark(Walk& w, int offset);
    bool WriteText(int row, Walk& w, int offset);
    bool WriteColumnLyrics(int row, Walk& w, int offset);

    // Searches of the staff.
    int NextColumnX(const Walk& w) const;
    int NextNotedStem(const Walk& w, std::size_t from) const;

    // --- writer helpers ---
    CNiffChunk* chunk(CNiffChunk* (CNiffForm::*create)(CNiffListChunk*));
    bool tagXY(CNiffChunk* c, std::uint8_t id, int x, int y);
    bool tagShort(CNiffChunk* c, std::uint8_t id, int value);
    bool tagBytes3(CNiffChunk* c, std::uint8_t id, int a, int b, int d);
    bool tagFourcc(CNiffChunk* c, std::uint32_t kind);
    bool tagEmpty(CNiffChunk* c, std::uint8_t id);
    bool tagRational(CNiffChunk* c, std::uint8_t id, const Fraction& f);
    bool hiddenTag(CNiffChunk* c, const store::RecordView& record);
    bool hiddenTag(CNiffChunk* c, const std::uint8_t* record) {
        return hiddenTag(c, store::RecordView(const_cast<std::uint8_t*>(record)));
    }
    // The offset of a string for a STROFFSET field; false when it would not fit.
    bool addString(const std::string& text, std::int32_t* offset);
    void setStringOffset(CNiffChunk* c, std::size_t pos, std::int32_t offset);
    bool is6b() const { return m_variant == NiffVariant::Niff6b; }
    std::int16_t newId() { return ++m_nextId; }

    NiffExportHooks* m_hooks;
    NiffExportHooks m_nullHooks;
    model::ScoreModel* m_score = nullptr;
    std::unique_ptr<CNiffForm> m_form;
    std::unique_ptr<NiffArena> m_spareArena;
    CNiffStringTable* m_strings = nullptr;
    NiffVariant m_variant = NiffVariant::Niff6b;
    std::int16_t m_nextId = -1;

    std::unordered_map<std::uint16_t, std::int16_t> m_beams, m_hairpins, m_ties, m_tuplets, m_slurs, m_trills,
        m_octaves, m_glissandos, m_arpeggios;
    struct PedalEntry {
        int x = 0;
        int y = 0;
        int remaining = 0;
        std::int16_t id = -1;
    };
    std::unordered_map<std::uint16_t, PedalEntry> m_pedals;
    std::deque<int> m_pendingSlurs, m_pendingTrills, m_pendingAccel, m_pendingRit, m_pendingSfz;

    std::array<TimeCounter, kSlots> m_clocks;
    TimeCounter* m_clock = &m_clocks[0];
    // Whether a key signature with accidentals is in force on each staff slot.
    std::array<bool, kSlots> m_keyInForce{};

    std::array<std::int16_t, 8> m_verseIds{};
    std::array<std::uint8_t, 8> m_verseContinues{};

    std::vector<std::int32_t> m_slotKeys;
    std::vector<PartGroupEntry> m_partGroups;
    int m_yOffset = 0;
    int m_systemHeight = 0;
    bool m_tempoWritten = false;
    // The staff list being written.
    CNiffListChunk* m_staffList = nullptr;
    // The rectangle and the part-staff reference of the staff being written.
    platform::Rect m_staffRect;
    int m_staffRef = 0;
    std::int16_t m_fallbackPartId = 0;
    int m_staffPosition = 0;
    bool m_firstStaffOfPart = false;
};

}  // namespace niff
