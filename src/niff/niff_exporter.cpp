/*
 * Builds the form for one file in a fixed order: state is reset, staves are counted per instrument
 * when grouping is on, the setup section is written, then the pages, systems and staves of each
 * score part. The grouping pass has to come first, because the part chunks in the setup and the
 * part ids in the staff headers are both computed from its counts. The row cursor of the score is
 * shared by all these steps, so methods that move it select their position again before going on.
 * Vertical room for filler staves is carried in m_yOffset, which grows down a page.
 */
#include "niff/niff_exporter.h"

#include <algorithm>
#include <new>

#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "model/staff_tables.h"
#include "model/tempo_mark_cursor.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace niff {

namespace {

// A staff-layout distance of 0 still leaves room between a filler and the staff below it.
constexpr int kMinFillerDistance = 10;
// Dots per inch taken when the score's page format gives none, as readers assume.
constexpr int kDefaultResolution = 300;

}  // namespace

// A null argument is replaced by the member whose methods do nothing, so later calls through
// m_hooks need no null check.
CNiffExporter::CNiffExporter(NiffExportHooks* hooks) : m_hooks(hooks ? hooks : &m_nullHooks) { Reset(); }

// Clears what belongs to one file. The options, failAllocationAfter and the spare arena survive,
// which lets one exporter write several parts in a row.
void CNiffExporter::Reset() {
    m_score = nullptr;
    if (m_form) Recycle(std::move(m_form));
    m_strings = nullptr;
    // newId increments before it returns, so -1 makes 0 the first id.
    m_nextId = -1;
    for (auto* map : {&m_beams, &m_hairpins, &m_ties, &m_tuplets, &m_slurs, &m_trills, &m_octaves, &m_glissandos,
                      &m_arpeggios})
        map->clear();
    m_pedals.clear();
    for (auto* list : {&m_pendingSlurs, &m_pendingTrills, &m_pendingAccel, &m_pendingRit, &m_pendingSfz})
        list->clear();
    for (TimeCounter& c : m_clocks) c.Reset();
    m_clock = &m_clocks[0];
    m_keyInForce.fill(false);
    m_verseIds.fill(-1);
    m_verseContinues.fill(0);
    m_slotKeys.clear();
    m_partGroups.clear();
    m_yOffset = 0;
    m_systemHeight = 0;
    m_tempoWritten = false;
    m_staffList = nullptr;
    lastError.clear();
}

// Answers null on failure and leaves the unfinished form in m_form, where the next Reset recycles
// it. On success ownership passes to the caller, who can hand the storage back through Recycle.
std::unique_ptr<CNiffForm> CNiffExporter::Build(model::ScoreModel* score, int row, NiffVariant variant, int part) {
    Reset();
    m_score = score;
    m_variant = variant;
    wholeScore = variant == NiffVariant::Ffin;
    if (!score || !score->GetContext()) return nullptr;
    try {
        m_form = createNiffForm(variant, std::move(m_spareArena));
        if (!m_form) return nullptr;
        m_form->failAllocationAfter(failAllocationAfter);
        const bool optionA = groupStavesByInstrument || completeSystems;
        if (optionA) {
            // The counting pass needs a selected part, and ExportScorePart has not selected one
            // yet. Part -1 is raised to 0 here, so a whole-score build takes its counts from the
            // first part.
            score->ReleaseCursorToLevel(row, store::kLevelScore);
            if (!score->SelectRowPart(row, std::max(part, 0)) || !BuildPartGroups(row)) return nullptr;
        }
        if (!WriteNiffSetup(row, part)) return nullptr;
        // The passes before this may have left the cursor deep inside a part; the export starts
        // again from score level.
        score->ReleaseCursorToLevel(row, store::kLevelScore);
        if (part < 0) {
            const int count = store::ScorePartCount(*score->GetContext(), row);
            for (int i = 0; i < count; ++i)
                if (!ExportScorePart(row, i, count > 1)) return nullptr;
        } else if (!ExportScorePart(row, part, false)) {
            return nullptr;
        }
        m_partGroups.clear();
        if (m_form->error()) return nullptr;
        return std::move(m_form);
    } catch (const std::bad_alloc&) {
        // Containers and strings used along the way can throw, and that ends the build like a
        // false from an emitter.
        return nullptr;
    }
}

int CNiffExporter::Export(model::ScoreModel* score, int row, const std::filesystem::path& path, NiffVariant variant,
                          int part) {
    std::unique_ptr<CNiffForm> form = Build(score, row, variant, part);
    if (!form) {
        if (lastError.empty()) lastError = "the NIFF file could not be built";
        return kExportBuildFailed;
    }
    std::string error;
    const bool written = writeNiffFile(*form, path, &error);
    // The storage goes back whether or not the write succeeded, so the next Build can take it
    // over.
    Recycle(std::move(form));
    if (!written) {
        lastError = error;
        return kExportFileError;
    }
    return kExportWritten;
}

void CNiffExporter::Recycle(std::unique_ptr<CNiffForm> form) {
    if (form) m_spareArena = CNiffForm::Recycle(std::move(form));
}

// ---- part groups (option A) ----

std::int32_t CNiffExporter::InstrumentKeyOfStaff(int row, int staff) {
    // Finds the instrument in two steps: first the staff name entry for the staff's part
    // reference, then, if that gives no index, the first voice of the layout entry at the staff's
    // position in the system. The index becomes the identifier of the part table entry; -1 means
    // neither step led to a valid entry.
    store::ScoreContext& ctx = *m_score->GetContext();
    const model::PartTable parts = m_score->GetPartTable();
    const int n = m_score->GetStaffPartRef(row, staff);
    int index = -1;
    const store::ScorePartBlockRef block = store::CurrentScorePartBlock(ctx, row);
    if (block && n >= 0 && n < store::StaffLayoutRef::kMaxEntries) index = block.staffName(n).partEntry();
    if (index < 0) {
        const store::StaffLayoutRef layout = store::EffectiveStaffLayout(ctx, row);
        if (layout && staff >= 0 && staff < layout.count()) index = layout.entry(staff).voicePart(0);
    }
    // Part chunks carry the entry's identifier; staves name their entry by index.
    if (index >= 0 && index < parts.size()) return parts.entry(index).id();
    return -1;
}

// Counts the staves of each instrument in every system and keeps the largest count. An instrument
// with one staff in the first system and two in the second ends with maxStaves 2. Along the way
// m_slotKeys records which instrument sits on each staff slot, which is what option B later uses
// to decide on fillers.
bool CNiffExporter::BuildPartGroups(int row) {
    m_partGroups.clear();
    const model::StaffLayoutTable own = m_score->GetPartStaffLayout(row);
    // -1 marks a slot on which no instrument has been found; such slots get no filler. The layout
    // gives the starting size, and staves with a higher reference extend it, up to kSlots.
    m_slotKeys.assign(std::size_t(std::clamp(own ? own.size() : 0, 0, kSlots)), -1);
    for (int p = 0; m_score->SelectRowPage(row, p); ++p) {
        for (int s = 0; m_score->SelectRowSystem(row, s); ++s) {
            for (PartGroupEntry& e : m_partGroups) e.used = 0;
            for (int st = 0; m_score->SelectRowStaff(row, st); ++st) {
                const int n = m_score->GetStaffPartRef(row, st);
                const std::int32_t key = InstrumentKeyOfStaff(row, st);
                if (n >= 0 && n < kSlots) {
                    if (std::size_t(n) >= m_slotKeys.size()) m_slotKeys.resize(std::size_t(n) + 1, -1);
                    m_slotKeys[std::size_t(n)] = key;
                }
                if (key < 0) continue;
                // The list stays sorted by key. The binary search relies on that order, and
                // AllocateGroupIndex adds up its ranges in the same order.
                auto it = std::lower_bound(m_partGroups.begin(), m_partGroups.end(), key,
                                           [](const PartGroupEntry& e, std::int32_t k) { return e.key < k; });
                if (it == m_partGroups.end() || it->key != key) it = m_partGroups.insert(it, {key, 1, 0});
                ++it->used;
            }
            for (PartGroupEntry& e : m_partGroups) e.maxStaves = std::max(e.maxStaves, e.used);
        }
    }
    // During the scan `used` was a per-system count; from here on it is the number of indices
    // handed out, so it has to start at 0.
    for (PartGroupEntry& e : m_partGroups) e.used = 0;
    if (std::any_of(m_partGroups.begin(), m_partGroups.end(), [](const PartGroupEntry& e) { return e.maxStaves > 1; }))
        m_hooks->multiStaffInstruments();
    return true;
}

// Gives each instrument a run of maxStaves consecutive indices and hands out the next one on every
// call. With keys 3 (two staves) and 8 (one staff), key 3 yields 0 and then 1, and key 8 yields 2.
// Callers must zero `used` before each new round, or the results run into the next instrument's
// range. Without grouping the key itself is the index; with it, an unlisted key yields -1.
int CNiffExporter::AllocateGroupIndex(std::int32_t key) {
    if (!groupStavesByInstrument && !completeSystems) return key;
    int base = 0;
    for (PartGroupEntry& e : m_partGroups) {
        if (e.key == key) return base + e.used++;
        base += e.maxStaves;
    }
    return -1;
}

// ---- setup ----

bool CNiffExporter::WriteNiffSetup(int row, int part) {
    (void)row;
    store::ScoreContext& ctx = *m_score->GetContext();
    NiffSetupSpec spec;
    spec.variant = m_variant;
    const store::PageFormatRef format = ctx.scorePageFormat();
    // Every coordinate written is a page dot, and the page format's resolution counts dots per
    // inch whatever unit its page setup shows: inches are the file's units. (Centimetres of ten
    // or one times the resolution made readers scale the pages by 2.54 or 25.4.)
    const int resolution = format.resolution();
    spec.standardUnits = 1;
    spec.absoluteUnits = std::int16_t(resolution);
    // A score without a resolution still needs units a reader can scale by.
    if (spec.absoluteUnits <= 0) {
        spec.standardUnits = 1;
        spec.absoluteUnits = kDefaultResolution;
    }
    spec.scoreParts = part < 0 ? ctx.scorePartCount : 1;

    const bool optionA = groupStavesByInstrument || completeSystems;
    const model::PartTable parts = m_score->GetPartTable();
    for (int i = 0; i < parts.size(); ++i) {
        const store::PartEntryRef entry = parts.entry(i);
        int count = 1;
        if (optionA) {
            auto it = std::find_if(m_partGroups.begin(), m_partGroups.end(),
                                   [&](const PartGroupEntry& e) { return e.key == entry.id(); });
            // With grouping on, instruments that have no staff in the scanned part get no chunk.
            if (it == m_partGroups.end()) continue;
            count = it->maxStaves;
        }
        // Zeroing the counters for each entry makes its first chunk take the first index of its
        // range. For an instrument with two staves, option B then writes two chunks of one staff
        // with consecutive ids, while option A alone writes one chunk of two staves.
        for (PartGroupEntry& e : m_partGroups) e.used = 0;
        const int chunks = completeSystems && count > 1 ? count : 1;
        for (int c = 0; c < chunks; ++c) {
            NiffPartSpec p;
            p.id = std::int16_t(AllocateGroupIndex(entry.id()));
            if (!wholeScore) {
                p.name = parts.GetLongName(i);
                p.abbreviation = parts.GetShortName(i);
            }
            p.staves = std::uint8_t(chunks > 1 ? 1 : count);
            p.transpose = entry.transposition();
            spec.parts.push_back(std::move(p));
        }
    }
    for (PartGroupEntry& e : m_partGroups) e.used = 0;
    // Every staff names a part: staves whose instrument is missing from the table take the first
    // part chunk, made here when the table is empty.
    if (spec.parts.empty()) spec.parts.push_back(NiffPartSpec{});
    m_fallbackPartId = spec.parts.front().id;

    const model::CTextStyleTable& styles = m_score->m_TextStyles;
    for (int i = 0; i < styles.GetSize(); ++i) {
        const model::TextStyle& s = styles.GetAt(i);
        spec.fonts.push_back({s.faceName(), std::int16_t(s.height()), s.weight(), s.italic(), s.underline()});
    }
    spec.composer = m_score->GetComposer();
    spec.title = m_score->GetTitle();
    m_strings = writeNiffSetup(*m_form, spec);
    if (!m_strings) lastError = "the setup section could not be written (string offsets past 65534 or no memory)";
    return m_strings != nullptr;
}

// ---- the data section ----

bool CNiffExporter::ExportScorePart(int row, int index, bool tagParts) {
    // Writes one score part, with clocks, key state and tempo starting afresh. With option B, each
    // slot with a known instrument that a system lacks gets a filler staff, and everything below
    // it on the page moves down.
    m_score->ReleaseCursorToLevel(row, store::kLevelScore);
    if (!m_score->SelectRowPart(row, index)) return false;
    int pageTag = tagParts ? index : -1;
    for (TimeCounter& c : m_clocks) c.Reset();
    m_keyInForce.fill(false);
    m_tempoWritten = false;
    // Stays true until the first staff with content is finished. Fillers above that staff see it
    // too, so the tempo lands on whichever staff is written first, and m_tempoWritten stops a
    // second one.
    m_firstStaffOfPart = true;
    const bool optionB = completeSystems && !m_slotKeys.empty();
    for (int p = 0; m_score->SelectRowPage(row, p); ++p) {
        std::vector<int> systemHeights;
        int pageShift = 0;
        m_yOffset = 0;
        if (optionB) {
            // The page header comes before the systems but already needs the room their fillers
            // will take, so the page is measured beforehand. The offset holds that total just for
            // the header and then returns to 0.
            PrepassCompleteSystems(row, p, systemHeights, pageShift);
            m_yOffset = pageShift;
        }
        if (!WritePageHeader(row, pageTag)) return false;
        // Only the first page of a part carries the part tag.
        pageTag = -1;
        m_yOffset = 0;
        for (int s = 0; m_score->SelectRowSystem(row, s); ++s) {
            if (optionB && std::size_t(s) < systemHeights.size()) m_systemHeight = systemHeights[std::size_t(s)];
            // Part ids are allocated anew in every system, so the same instrument gets the same
            // ids each time.
            for (PartGroupEntry& e : m_partGroups) e.used = 0;
            if (!WriteSystemHeader(row)) return false;
            int nextSlot = 0;
            int lastStaff = -1;
            platform::Rect lastRect;
            for (int st = 0; m_score->SelectRowStaff(row, st); ++st) {
                // The reference indexes m_clocks, so it is forced into 0 to kSlots - 1.
                const int n = std::clamp(m_score->GetStaffPartRef(row, st), 0, kSlots - 1);
                platform::Rect rect;
                m_score->GetStaffRect(row, &rect);
                if (optionB) {
                    // Fillers for skipped slots take the place of the staff about to be written,
                    // which moves down once per filler. If slots 1 and 2 are lacking before a
                    // staff on slot 3, with height 80 and distance 20, the fillers sit at offsets
                    // 0 and 100 and the staff itself at 200. The offset is kept for the following
                    // systems of the page.
                    for (int i = nextSlot; i < n; ++i) {
                        if (std::size_t(i) >= m_slotKeys.size() || m_slotKeys[std::size_t(i)] < 0) continue;
                        if (!WriteFillerStaff(row, i, rect, st)) return false;
                        m_yOffset += rect.height() + StaffDistance(row, st);
                    }
                    nextSlot = n + 1;
                }
                // Writing a filler moves the cursor to read bar lines, so the staff is selected
                // again before its own records are read.
                m_score->SelectRowStaff(row, st);
                m_clock = &m_clocks[std::size_t(n)];
                m_staffRef = n;
                m_staffPosition = st;
                m_staffRect = rect;
                if (!WriteStaffHeader(row)) return false;
                if (!EmitScoreObject(row)) return false;
                m_firstStaffOfPart = false;
                lastStaff = st;
                lastRect = rect;
            }
            if (optionB && lastStaff >= 0) {
                // Slots the system lacks below its last staff: fillers placed under it, each one
                // staff height plus distance further down, with that staff's bar lines.
                for (int i = nextSlot; i < int(m_slotKeys.size()); ++i) {
                    if (m_slotKeys[std::size_t(i)] < 0) continue;
                    m_score->SelectRowStaff(row, lastStaff);
                    // Here the offset grows before the filler is written, since the filler lies
                    // under the last staff; in the loop above it grows afterwards, because the
                    // filler takes the present staff's place.
                    m_yOffset += lastRect.height() + StaffDistance(row, lastStaff);
                    if (!WriteFillerStaff(row, i, lastRect, lastStaff)) return false;
                }
            }
        }
    }
    return !m_form->error();
}

// Also answers the minimum when there is no layout or the staff lies outside it.
int CNiffExporter::StaffDistance(int row, int staff) {
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(*m_score->GetContext(), row);
    int d = 0;
    if (layout && staff >= 0 && staff < layout.count()) d = layout.entry(staff).distance();
    return d == 0 ? kMinFillerDistance : d;
}

// Measures a page without writing anything, and must apply the same slot rules as ExportScorePart
// or the heights will not match the fillers written. pageShift sums the fillers of all systems,
// while systemHeights holds fillers and present staves for each system. Staves on slots 0 and 2
// with slot 1 lacking, each 80 high with distance 20, give a shift of 100 and a height of 300.
void CNiffExporter::PrepassCompleteSystems(int row, int page, std::vector<int>& systemHeights, int& pageShift) {
    pageShift = 0;
    for (int s = 0; m_score->SelectRowSystem(row, s); ++s) {
        int height = 0;
        int nextSlot = 0;
        int lastStaff = -1;
        int lastAmount = 0;
        for (int st = 0; m_score->SelectRowStaff(row, st); ++st) {
            const int n = std::clamp(m_score->GetStaffPartRef(row, st), 0, kSlots - 1);
            platform::Rect rect;
            m_score->GetStaffRect(row, &rect);
            const int amount = rect.height() + StaffDistance(row, st);
            for (int i = nextSlot; i < n; ++i) {
                if (std::size_t(i) >= m_slotKeys.size() || m_slotKeys[std::size_t(i)] < 0) continue;
                pageShift += amount;
                height += amount;
            }
            nextSlot = n + 1;
            height += amount;
            lastStaff = st;
            lastAmount = amount;
        }
        if (lastStaff >= 0) {
            for (int i = nextSlot; i < int(m_slotKeys.size()); ++i) {
                if (m_slotKeys[std::size_t(i)] < 0) continue;
                pageShift += lastAmount;
                height += lastAmount;
            }
        }
        // A system without staves still adds an entry, 0, so that the list index stays equal to
        // the system number.
        systemHeights.push_back(height);
    }
    // The loop left the cursor among the systems; the caller goes on to write the header of this
    // page.
    m_score->SelectRowPage(row, page);
}

bool CNiffExporter::WritePageHeader(int row, int partIndex) {
    store::ScoreContext& ctx = *m_score->GetContext();
    CNiffListChunk* page = m_form->OpenPage();
    CNiffChunk* pghd = page ? m_form->CreatePageHeader(page) : nullptr;
    if (!pghd) return false;
    const store::PageFormatRef format = store::EffectivePageFormat(ctx, row);
    const int width = format ? format.pageWidth() : 0;
    const int height = format ? format.pageHeight() : 0;
    // m_yOffset holds the page's whole filler room at this point, so the page grows by as much as
    // its systems will be pushed down.
    if (!tagShort(pghd, 48, width) || !tagShort(pghd, 17, height + m_yOffset)) return false;
    if (partIndex >= 0) {
        std::int32_t name = -1;
        if (m_score->PartHasName(row) && !addString(m_score->GetPartName(row), &name)) return false;
        CNiffTag* t = is6b() ? m_form->AddPartInfoTag6b(pghd) : m_form->AddPartInfoTag6a(pghd);
        if (!t) return false;
        t->setWord(0, std::uint16_t(partIndex));
        // The name offset is a long in 6b and a word otherwise. A part without a name keeps -1,
        // which is stored as all bits set: 65535 in the word.
        if (is6b()) t->setLong(2, std::uint32_t(name));
        else t->setWord(2, std::uint16_t(name));
    }
    return true;
}

bool CNiffExporter::WriteSystemHeader(int row) {
    store::ScoreContext& ctx = *m_score->GetContext();
    CNiffListChunk* system = m_form->OpenSystem();
    CNiffChunk* syhd = system ? m_form->CreateSystemHeader(system) : nullptr;
    if (!syhd) return false;
    platform::Rect r;
    m_score->GetSystemRect(row, &r);
    if (!tagXY(syhd, 1, r.left, r.top + m_yOffset) || !tagShort(syhd, 48, r.width()) ||
        !tagShort(syhd, 17, completeSystems && !m_slotKeys.empty() ? m_systemHeight : r.height()))
        return false;
    // Completed systems get the measured height above and no grouping list.
    if (completeSystems && !m_slotKeys.empty()) return true;
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(ctx, row);
    if (!layout) return true;
    const int count = std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries);
    bool any = false;
    // Looks ahead so that the list is not created for a layout without any of these grouping bits.
    for (int i = 0; i < count; ++i) any = any || (layout.entry(i).grouping() & 0x770);
    if (!any) return true;
    CNiffListChunk* groups = m_form->CreateGroupingsList(system);
    if (!groups) return false;
    int braceStart = 0, grandStart = 0;
    for (int i = 0; i < count; ++i) {
        const int g = layout.entry(i).grouping() & 0x777;
        const auto group = [&](int type, int first) {
            CNiffChunk* c = m_form->CreateStaffGrouping(groups);
            if (!c) return false;
            c->setByte(0, std::uint8_t(type));
            c->setWord(1, std::uint16_t(first));
            c->setWord(3, std::uint16_t(i));
            return true;
        };
        // A begin bit remembers its staff and the matching end bit writes the group from there to
        // the current staff: begin on 1 and end on 3 gives 1 to 3. Braces and grand staves have
        // separate starts, so one may enclose the other. Begin is tested before end, which lets a
        // single entry form a group of one staff.
        if (g & model::grouping::kBraceBegin) braceStart = i;
        if ((g & model::grouping::kBraceEnd) && !group(3, braceStart)) return false;
        if (g & model::grouping::kGrandBegin) grandStart = i;
        if ((g & model::grouping::kGrandEnd) && !group(2, grandStart)) return false;
    }
    return true;
}

// A hidden score tempo (stored negative) is written too, marked invisible: left out, the import
// would give the score its default tempo with a visible mark.
bool CNiffExporter::WriteScoreTempo(CNiffListChunk* staff) {
    store::ScoreContext& ctx = *m_score->GetContext();
    // Both staff writers call this while the first staff of a part is pending; the flag keeps it
    // to one tempo chunk per score part.
    if (m_tempoWritten) return true;
    m_tempoWritten = true;
    model::CTempoMarkCursor mark;
    if (!mark.CreateDetached()) return false;
    const int bpm = mark.SetQuarterTempo(ctx.tempo, ctx.tempoBeatUnit);
    const auto [num, den] = mark.GetBeatUnitFraction();
    CNiffChunk* c = is6b() ? m_form->CreateTempo6b(staff) : m_form->CreateTempo6a(staff);
    if (!c) return false;
    setStringOffset(c, 0, -1);
    // The numbers follow the string offset field, which takes four bytes in 6b and two otherwise.
    const std::size_t at = is6b() ? 4 : 2;
    c->setWord(at, std::uint16_t(num));
    c->setWord(at + 2, std::uint16_t(den));
    c->setWord(at + 4, std::uint16_t(bpm));
    return ctx.tempo >= 0 || tagEmpty(c, 19);
}

bool CNiffExporter::WriteStaffHeader(int row) {
    store::ScoreContext& ctx = *m_score->GetContext();
    m_staffList = m_form->OpenStaff();
    CNiffChunk* sthd = m_staffList ? m_form->CreateStaffHeader(m_staffList) : nullptr;
    if (!sthd) return false;
    const platform::Rect& r = m_staffRect;
    // Each call uses up one index of the instrument, so it must be made exactly once per staff. An
    // instrument without an index falls back to the first part chunk of the setup, so the header
    // always names an existing part.
    int partId = AllocateGroupIndex(InstrumentKeyOfStaff(row, m_staffPosition));
    if (partId < 0) partId = m_fallbackPartId;
    if (!tagFourcc(sthd, fourcc("pghd")) || !tagXY(sthd, 1, r.left, r.top + m_yOffset) ||
        !tagShort(sthd, 48, r.width()) || !tagShort(sthd, 17, r.height()) || !tagShort(sthd, 32, partId) ||
        !tagShort(sthd, 18, m_staffRef))
        return false;
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, row);
    const std::string name =
        part ? model::GetPartStaffName(m_staffRef, m_score->GetPartTable(), part.staffArea()) : std::string();
    std::int32_t offset = -1;
    CNiffChunk* text = is6b() ? m_form->CreateText6b(m_staffList) : m_form->CreateText6a(m_staffList);
    // The text chunk is written even when the part block is absent; the name is then an empty
    // string.
    if (!text || !addString(name, &offset)) return false;
    setStringOffset(text, 0, offset);
    if (!tagEmpty(text, 41)) return false;
    if (m_firstStaffOfPart && !WriteScoreTempo(m_staffList)) return false;
    return true;
}

// Writes a staff header for a slot the system lacks, using the rectangle of a present staff moved
// by m_yOffset, and then that staff's bar lines. m_clock is left on the filler's slot, so the
// caller sets it again before the next present staff.
bool CNiffExporter::WriteFillerStaff(int row, int slot, const platform::Rect& rect, int presentStaff) {
    m_clock = &m_clocks[std::size_t(slot)];
    m_staffList = m_form->OpenStaff();
    CNiffChunk* sthd = m_staffList ? m_form->CreateStaffHeader(m_staffList) : nullptr;
    if (!sthd) return false;
    if (!tagFourcc(sthd, fourcc("pghd")) || !tagXY(sthd, 1, rect.left, rect.top + m_yOffset) ||
        !tagShort(sthd, 48, rect.width()) || !tagShort(sthd, 17, rect.height()) ||
        !tagShort(sthd, 32, AllocateGroupIndex(m_slotKeys[std::size_t(slot)])) || !tagShort(sthd, 18, slot))
        return false;
    if (m_firstStaffOfPart && !WriteScoreTempo(m_staffList)) return false;
    m_score->SelectRowStaff(row, presentStaff);
    Walk w;
    // If no records can be loaded for the present staff, the filler stays a bare header, which
    // still counts as success.
    if (!LoadWalk(row, w)) return true;
    return EmitBarlinesOnly(row, w, w.height);
}

}  // namespace niff
