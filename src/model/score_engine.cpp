// Construction, binding and the cursor-row wrappers of the score engine.
#include "model/score_engine.h"
#include "model/field_text.h"
#include "model/model_registry.h"

#include <cstring>

#include "store/staff_records.h"
#include "store/structure_edits.h"

namespace model {
namespace {

// Store results given in the low 16 bits, sign-extended: 0xFFFF arrives as -1.
int signExtend16(int v) { return std::int16_t(v); }

}  // namespace

// Both pointers are set in the initialiser list, before the hooks run, so the tempo buffer is
// created from an engine that is already bound to its header and context.
ScoreEngine::ScoreEngine(store::ScoreHeader* header, store::ScoreContext* context)
    : m_pHeader(header), m_pContext(context) {
    m_Pane = modelHooks().CreateControllerPane();
    m_pTempoBuffer = modelHooks().CreateTempoBuffer(*this);
    // The pane may be null, so its uses here are guarded. It learns its engine only after the
    // tempo buffer exists.
    if (m_Pane) m_Pane->SetEngine(this);
    // The controller settings apply: the buffer was bound to the score as it was made and the
    // new pane has nothing to commit, so only the colours are to be given.
    GiveControllerColours();
}

ScoreEngine::~ScoreEngine() {
    // A model leaves the living ones here: its own destructor is the implicit one.
    UnregisterScoreEngine(this);
    // Pending edits are committed first, while the tempo buffer, the header and the context are
    // all still in place.
    if (m_Pane) m_Pane->CommitEdits();
    // The explicit resets let the buffer go before the pane; left to the implicit member
    // destruction, the pane would go first, as it is declared later.
    m_pTempoBuffer.reset();
    m_Pane.reset();
}

store::ScoreContext* ScoreEngine::current() const {
    // The header is made current even when the context is null, so a caller that takes its
    // fallback value has still switched the process-wide score.
    store::SetCurrentScoreHeader(m_pHeader);
    return m_pContext;
}

void ScoreEngine::AfterStructureEdit() {
    // The buffer is attached to the edited score before the pane commits, so the commit meets a
    // buffer that is already bound again.
    if (m_pTempoBuffer) m_pTempoBuffer->AttachToScore(this, true);
    if (m_Pane) m_Pane->CommitEdits();
}

void ScoreEngine::AttachScoreContext(store::ScoreContext* context) {
    store::SetCurrentScoreHeader(m_pHeader);
    // The previous context is only forgotten, not freed, since the engine does not own it. The
    // tempo buffer is not attached again here.
    m_pContext = context;
}

store::ScoreContext* ScoreEngine::GetContext() { return current(); }

// Each wrapper: the header made current, the store function on the engine's context.
#define QV_ROW_CALL(fn, fallback, ...)                  \
    store::ScoreContext* c = current();                 \
    return c ? signExtend16(fn(*c, __VA_ARGS__)) : (fallback)

// The macro declares a local and returns, so it has to be the whole body of each wrapper. Without
// a context the store function is not called and the fallback is returned.
int ScoreEngine::SelectRowPart(int row, int index) { QV_ROW_CALL(store::SelectScorePart, 0, row, index); }
int ScoreEngine::SelectRowPage(int row, int index) { QV_ROW_CALL(store::SelectPage, 0, row, index); }
int ScoreEngine::SelectRowSystem(int row, int index) { QV_ROW_CALL(store::SelectSystem, 0, row, index); }
int ScoreEngine::SelectRowStaff(int row, int index) { QV_ROW_CALL(store::SelectStaff, 0, row, index); }
// The fallback is -1 and not 0 here, because the result is a stream offset and -1 stands for none.
int ScoreEngine::SelectRowRecord(int row, int offset) { QV_ROW_CALL(store::SetRecordOffset, -1, row, offset); }
int ScoreEngine::GetRowPartIndex(int row) { QV_ROW_CALL(store::CurrentScorePartIndex, -1, row); }
int ScoreEngine::GetRowPageIndex(int row) { QV_ROW_CALL(store::CurrentPageIndex, -1, row); }
int ScoreEngine::GetRowSystemIndex(int row) { QV_ROW_CALL(store::CurrentSystemIndex, -1, row); }
int ScoreEngine::GetRowStaffIndex(int row) { QV_ROW_CALL(store::CurrentStaffIndex, -1, row); }
int ScoreEngine::GetRowPageCount(int row) { QV_ROW_CALL(store::PageCount, -1, row); }
int ScoreEngine::GetRowSystemCount(int row) { QV_ROW_CALL(store::SystemCount, -1, row); }
int ScoreEngine::GetRowStaffCount(int row) { QV_ROW_CALL(store::StaffCount, -1, row); }
int ScoreEngine::SetRowPageImageIndex(int row, int index) { QV_ROW_CALL(store::SetPageImageIndex, 0, row, index); }

#undef QV_ROW_CALL

PartTable ScoreEngine::GetPartTable() {
    store::ScoreContext* c = current();
    return c ? PartTable(c->partTable()) : PartTable();
}

StaffSizeTable ScoreEngine::GetStaffSizeTable() {
    store::ScoreContext* c = current();
    return c ? StaffSizeTable(c->staffSizes()) : StaffSizeTable();
}

StaffLayoutTable ScoreEngine::GetRowStaffLayout(int row) {
    store::ScoreContext* c = current();
    return c ? StaffLayoutTable(store::EffectiveStaffLayout(*c, row)) : StaffLayoutTable();
}

store::PageFormatRef ScoreEngine::GetRowPageFormat(int row) {
    store::ScoreContext* c = current();
    return c ? store::EffectivePageFormat(*c, row) : store::PageFormatRef();
}

const char* ScoreEngine::GetRowPageImagePath(int row) {
    store::ScoreContext* c = current();
    return c ? store::PageImagePath(*c, row) : nullptr;
}

// The block getters read m_pContext directly instead of through current(), so they leave the
// process-wide header as it was.
store::PageBlockRef ScoreEngine::GetRowPageBlock(int row) {
    return m_pContext ? store::CurrentPageBlock(*m_pContext, row) : store::PageBlockRef();
}

store::SystemBlockRef ScoreEngine::GetRowSystemBlock(int row) {
    return m_pContext ? store::CurrentSystemBlock(*m_pContext, row) : store::SystemBlockRef();
}

store::StaffBlockRef ScoreEngine::GetRowStaffBlock(int row) {
    return m_pContext ? store::CurrentStaffBlock(*m_pContext, row) : store::StaffBlockRef();
}

std::uint8_t* ScoreEngine::GetRowRecords(int row) {
    // A missing context arrives here as an empty reference, so the one test covers both that case
    // and a row without a staff block.
    store::StaffBlockRef b = GetRowStaffBlock(row);
    return b ? b.records() : nullptr;
}

std::string ScoreEngine::GetTitle() const {
    // The sizeof gives the field's capacity only while title is an array inside the context; it
    // would give a pointer's size if the field became a pointer.
    return m_pContext ? fieldText(m_pContext->title, sizeof m_pContext->title) : std::string();
}

std::string ScoreEngine::GetComposer() const {
    return m_pContext ? fieldText(m_pContext->composer, sizeof m_pContext->composer) : std::string();
}

std::string ScoreEngine::GetPartName(int row) const {
    if (!m_pContext) return {};
    // The name comes back from a call and not as an array member, so its capacity is passed as a
    // constant.
    return fieldText(store::CurrentScorePartName(*m_pContext, row), store::ScorePartBlockRef::kLongNameSize);
}

double ConvertUnits(double value, int fromUnit, int toUnit, int dotsPerUnit) {
    constexpr int kDots = 0, kInches = 1, kMetres = 2;
    constexpr double kMetresPerInch = 0.0254;
    constexpr double kInchesPerMetre = 39.37007874015748;
    const auto known = [](int unit) { return unit >= kDots && unit <= kMetres; };
    // Units are checked before they are compared, so converting unit 7 to unit 7 gives 0 and not
    // the value.
    if (!known(fromUnit) || !known(toUnit)) return 0;
    // Equal units return before the resolution is looked at, so dots to dots works even with a
    // resolution of 0.
    if (fromUnit == toUnit) return value;
    if (fromUnit == kInches && toUnit == kMetres) return value * kMetresPerInch;
    if (fromUnit == kMetres && toUnit == kInches) return value * kInchesPerMetre;
    // A resolution of 0 (an unset or hostile page format) gives 0 rather than a division by it.
    if (dotsPerUnit <= 0) return 0;
    // Exactly one side is dots by now, and dotsPerUnit must be per the other side's unit: 300 dots
    // at 150 per inch give 2 inches, and 0.5 metres at 4000 per metre give 2000 dots. The result
    // is not rounded.
    return fromUnit == kDots ? value / dotsPerUnit : value * dotsPerUnit;
}

}  // namespace model
