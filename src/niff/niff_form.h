// The "RIFX" form: root of a NIFF or FFIN file tree, with the factories that create, attach and
// hand back every chunk and tag, and the page/system/staff cursor of the data section.
//
// Factories answer a non-owning pointer valid until the form dies, or null when memory ran out
// (the error flag is then set and the tree is left as it was). A null parent given to a chunk
// factory means the staff list opened last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "niff/chunk_kinds.h"
#include "niff/niff_chunk.h"

namespace niff {

class CNiffForm : public CNiffListChunk {
public:
    static constexpr std::uint32_t kRifxId = 0x52494658;  // "RIFX"
    static constexpr std::uint32_t kNiffType = 0x4E494646;  // "NIFF"
    static constexpr std::uint32_t kFfinType = 0x4646494E;  // "FFIN"

    // `storage`: an arena left by an earlier form (see Recycle), or null for a new one.
    explicit CNiffForm(std::uint32_t formType = kNiffType, std::unique_ptr<NiffArena> storage = nullptr);
    // Destroys the form and hands back its arena, emptied, for the next form.
    static std::unique_ptr<NiffArena> Recycle(std::unique_ptr<CNiffForm> form);

    bool error() const { return m_error; }
    CNiffListChunk* setupList() const { return m_setup; }
    CNiffListChunk* dataList() const { return m_data; }
    int currentPage() const { return m_curPage; }
    int currentSystem() const { return m_curSystem; }
    int currentStaff() const { return m_curStaff; }
    int pageCount() const { return int(m_pages.size()); }
    int systemCount(int page) const { return int(m_pages[page].systems.size()); }
    int staffCount(int page, int system) const {
        return int(m_pages[page].systems[system].staves.size());
    }

    // The whole file, written depth-first in one pass.
    std::vector<std::uint8_t> bytes() const;
    // The same into `file`, whose capacity is reused.
    void writeTo(std::vector<std::uint8_t>& file) const;

    // Generic factories: every named one below is one of these.
    CNiffChunk* createChunk(CNiffListChunk* parent, std::uint32_t id, std::uint32_t fixedLength);
    CNiffTag* addTag(CNiffChunk* chunk, std::uint8_t id, std::uint8_t length);
    CNiffListChunk* CreateList(CNiffListChunk* parent, std::uint32_t listType);

    CNiffListChunk* CreatePartsList() { return CreateList(m_setup, fourcc("prts")); }
    CNiffListChunk* CreateInfoList() { return CreateList(m_setup, fourcc("INFO")); }
    CNiffListChunk* CreateFontsList() { return CreateList(m_setup, fourcc("fnts")); }
    CNiffListChunk* CreateGroupingsList(CNiffListChunk* parent) { return CreateList(parent, fourcc("grup")); }
    CNiffListChunk* OpenPage();
    CNiffListChunk* OpenSystem(int page = -1);
    CNiffListChunk* OpenStaff(int system = -1, int page = -1);

    CNiffChunkLengthTable* CreateChunkLengthTable6a() { return createLengthTable(false); }
    CNiffChunkLengthTable* CreateChunkLengthTable6b() { return createLengthTable(true); }
    CNiffStringTable* CreateStringTable();
    CNiffInfoItem* CreateInfoIART(CNiffListChunk* info) { return createInfo(info, fourcc("IART")); }
    CNiffInfoItem* CreateInfoICOP(CNiffListChunk* info) { return createInfo(info, fourcc("ICOP")); }
    CNiffInfoItem* CreateInfoIENG(CNiffListChunk* info) { return createInfo(info, fourcc("IENG")); }
    CNiffInfoItem* CreateInfoINAM(CNiffListChunk* info) { return createInfo(info, fourcc("INAM")); }
    CNiffInfoItem* CreateInfoISFT(CNiffListChunk* info) { return createInfo(info, fourcc("ISFT")); }
    CNiffChunk* CreateNiffInfo() { return createChunk(m_setup, fourcc("nnfo"), 14); }

#define QV_NIFF_CHUNK(name, id, len) \
    CNiffChunk* name(CNiffListChunk* parent) { return createChunk(parent, fourcc(id), len); }
    QV_NIFF_CHUNK(CreateFontDescription6a, "fntd", 9)
    QV_NIFF_CHUNK(CreateFontDescription6b, "fntd", 11)
    QV_NIFF_CHUNK(CreatePart6a, "part", 10)
    QV_NIFF_CHUNK(CreatePart6b, "part", 14)
    QV_NIFF_CHUNK(CreateStaffGrouping, "stfg", 5)
    QV_NIFF_CHUNK(CreatePageHeader, "pghd", 0)
    QV_NIFF_CHUNK(CreateStaffHeader, "sthd", 0)
    QV_NIFF_CHUNK(CreateSystemHeader, "syhd", 0)
    QV_NIFF_CHUNK(CreateTimeSlice, "tmsl", 5)
    QV_NIFF_CHUNK(CreateAccidental, "acdl", 1)
    QV_NIFF_CHUNK(CreateAltEnding6a, "altg", 3)
    QV_NIFF_CHUNK(CreateAltEnding6b, "altg", 5)
    QV_NIFF_CHUNK(CreateArticulation, "artc", 2)
    QV_NIFF_CHUNK(CreateAugDot, "augd", 0)
    QV_NIFF_CHUNK(CreateBarline, "barl", 4)
    QV_NIFF_CHUNK(CreateBeam, "beam", 2)
    QV_NIFF_CHUNK(CreateClef, "clef", 3)
    QV_NIFF_CHUNK(CreateDynamic, "dynm", 1)
    QV_NIFF_CHUNK(CreateFingering, "fing", 1)
    QV_NIFF_CHUNK(CreateHairpin, "hrpn", 1)
    QV_NIFF_CHUNK(CreateArpeggio, "arpg", 1)
    QV_NIFF_CHUNK(CreateGlissando, "glis", 0)
    QV_NIFF_CHUNK(CreateKeySignature, "keys", 1)
    QV_NIFF_CHUNK(CreateLyric6a, "lyrc", 3)
    QV_NIFF_CHUNK(CreateLyric6b, "lyrc", 5)
    QV_NIFF_CHUNK(CreateNoteHead, "note", 6)
    QV_NIFF_CHUNK(CreateOctaveSign6a, "octv", 5)
    QV_NIFF_CHUNK(CreateOctaveSign6b, "octv", 7)
    QV_NIFF_CHUNK(CreateOrnament, "ornm", 2)
    QV_NIFF_CHUNK(CreateParenthesis, "pren", 1)
    QV_NIFF_CHUNK(CreatePedal, "pdlp", 1)
    QV_NIFF_CHUNK(CreateRepeatSign, "rept", 3)
    QV_NIFF_CHUNK(CreateRest, "rest", 6)
    QV_NIFF_CHUNK(CreateSlur, "slur", 0)
    QV_NIFF_CHUNK(CreateStem, "stem", 0)
    QV_NIFF_CHUNK(CreateTempo6a, "tmpo", 8)
    QV_NIFF_CHUNK(CreateTempo6b, "tmpo", 10)
    QV_NIFF_CHUNK(CreateText6a, "text", 2)
    QV_NIFF_CHUNK(CreateText6b, "text", 4)
    QV_NIFF_CHUNK(CreateTie, "tie ", 0)
    QV_NIFF_CHUNK(CreateTimeSignature, "time", 2)
    QV_NIFF_CHUNK(CreateTremolo, "tmlo", 2)
    QV_NIFF_CHUNK(CreateTuplet, "tupl", 0)
#undef QV_NIFF_CHUNK

#define QV_NIFF_TAG(name, id, len) \
    CNiffTag* name(CNiffChunk* chunk) { return addTag(chunk, id, len); }
    QV_NIFF_TAG(AddAbsPlacementTag, 1, 4)
    QV_NIFF_TAG(AddAltEndingTag, 2, 1)
    QV_NIFF_TAG(AddAnchorOverrideTag, 3, 4)
    QV_NIFF_TAG(AddBezierInTag, 5, 4)
    QV_NIFF_TAG(AddBezierOutTag, 6, 4)
    QV_NIFF_TAG(AddFontIdTag, 13, 2)
    QV_NIFF_TAG(AddGraceNoteTag, 14, 4)
    QV_NIFF_TAG(AddHeightTag, 17, 2)
    QV_NIFF_TAG(AddIdTag, 18, 2)
    QV_NIFF_TAG(AddInvisibleTag, 19, 0)
    QV_NIFF_TAG(AddPlacementTag, 22, 3)
    QV_NIFF_TAG(AddVerseOffsetTag, 23, 3)
    QV_NIFF_TAG(AddEndOfSystemTag, 25, 0)
    QV_NIFF_TAG(AddStartOfSystemTag, 26, 0)
    QV_NIFF_TAG(AddFlagCountTag, 27, 1)
    QV_NIFF_TAG(AddNodeCountTag, 28, 2)
    QV_NIFF_TAG(AddPartIdTag, 32, 2)
    QV_NIFF_TAG(AddRefPointTag, 33, 4)
    QV_NIFF_TAG(AddRestNumeralTag, 35, 2)
    QV_NIFF_TAG(AddSlashedStemTag, 37, 0)
    QV_NIFF_TAG(AddSmallSizeTag, 38, 0)
    QV_NIFF_TAG(AddStaffNameTag, 41, 0)
    QV_NIFF_TAG(AddTieDirectionTag, 44, 1)
    QV_NIFF_TAG(AddTupletTag, 45, 10)
    QV_NIFF_TAG(AddVoiceIdTag, 47, 2)
    QV_NIFF_TAG(AddWidthTag, 48, 2)
    QV_NIFF_TAG(AddPartCountTag, 160, 2)
    QV_NIFF_TAG(AddPartInfoTag6a, 161, 4)
    QV_NIFF_TAG(AddPartInfoTag6b, 161, 6)
#undef QV_NIFF_TAG

    // Tests make the n-th allocation from now fail (0 = never) to exercise the failure paths.
    void failAllocationAfter(int n) { m_failCountdown = n; }

private:
    struct SystemEntry {
        CNiffListChunk* list;
        std::vector<CNiffListChunk*> staves;
    };
    struct PageEntry {
        CNiffListChunk* list;
        std::vector<SystemEntry> systems;
    };

    void checkAllocation();
    CNiffListChunk* resolveParent(CNiffListChunk* parent) const;
    // Zero-filled arena storage for one node and its data. Nodes built there are never
    // destroyed one by one: they own nothing but arena storage.
    std::uint8_t* allocateNode(std::size_t n);
    CNiffChunkLengthTable* createLengthTable(bool is6b);
    CNiffInfoItem* createInfo(CNiffListChunk* info, std::uint32_t id);

    std::unique_ptr<NiffArena> m_arena;
    // The nodes that own heap texts (string table, INFO items), destroyed with the form.
    std::vector<std::unique_ptr<CNiffChunk>> m_owned;
    std::vector<PageEntry> m_pages;
    CNiffListChunk* m_setup = nullptr;
    CNiffListChunk* m_data = nullptr;
    int m_curPage = -1;
    int m_curSystem = -1;
    int m_curStaff = -1;
    bool m_error = false;
    int m_failCountdown = 0;
};

// Writes the form to `target` through a temporary file renamed on success: on any failure the
// previous file stays as it was and no partial file is left. False with `error` on failure.
bool writeNiffFile(const CNiffForm& form, const std::filesystem::path& target, std::string* error);

}  // namespace niff
