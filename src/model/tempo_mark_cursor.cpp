#include "model/tempo_mark_cursor.h"

#include <cstdlib>
#include <cstring>

#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/sign_records.h"

namespace model {

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
    return int((p < 0) != (c < 0) ? -q : q);
}

int BeatUnitDuration(int unitWord) {
    if (unitWord == 4) return 16384;
    int u = unitWord & 0xFF;
    if (u == 0) u = 4;
    const int dots = (unitWord >> 8) & 0x0F;
    int c = 16384;
    if (u >= 5) c = u - 4 < 15 ? 16384 >> (u - 4) : 0;
    else if (u >= 1 && u <= 3) c = 16384 << (4 - u);
    int result = c;
    for (int i = 1; i <= dots; ++i) result += c >> i;
    return result;
}

int QuarterTempoOf(int bpm, int unitWord) { return MulDivRound(bpm, BeatUnitDuration(unitWord), 16384); }

int PlaceTempoMark(ScoreModel& model, int row, int offset, int x, bool xIsBlock) {
    CRecordCursor c(&model, row, offset);
    std::uint8_t* r = c.GetDataIf(store::tagWord("temk"), CTempoMarkCursor::kSize);
    if (offset < 0 || !r) return -1;
    const int s = ComputeStaffMetrics(model, row, nullptr).lineSpacing;
    if (!xIsBlock) x = c.ToBlockPoint(x, 0).x - 4 * s;
    c.SetRect({x, -4 * s, x + 8 * s, -s}, 0);
    return offset;
}

int CTempoMarkCursor::Paste(CRecordCursor& source, CopiedData) {
    std::uint8_t* to = GetData();
    const std::uint8_t* from = source.GetData();
    if (!IsBound() || IsDetached() || !to || !from) return kSize;
    std::memmove(to, from, kSize);
    platform::Rect box;
    GetRect(box);
    PlaceTempoMark(*m_pModel, m_nRow, m_nOffset, box.left, true);
    return kSize;
}

int CTempoMarkCursor::Insert(const platform::Rect& scoreRect, int unitWord, int bpm) {
    const int offset = InsertAt(scoreRect, GetTag(), kSize);
    if (offset > 0) {
        store::TempoMarkRec r(GetData());
        r.setUnitWord(std::uint16_t(unitWord <= 0 ? 4 : unitWord));
        r.setBeatsPerMinute(std::uint16_t(bpm <= 0 ? 120 : bpm));
    }
    return offset;
}

int CTempoMarkCursor::FindAtPoint(platform::Point scorePoint) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindAt(p.x, p.y, GetTag());
}

int CTempoMarkCursor::GetQuarterTempo() const {
    std::uint8_t* p = record();
    if (!p) return -1;
    store::TempoMarkRec r(p);
    const int bpm = r.beatsPerMinute() ? r.beatsPerMinute() : 120;
    return QuarterTempoOf(bpm, r.unitWord());
}

int CTempoMarkCursor::SetQuarterTempo(int quarterTempo, int unitWord) {
    std::uint8_t* p = record();
    if (!p) return -1;
    store::TempoMarkRec r(p);
    const int word = (unitWord & 0xFF) == 0 ? 4 : unitWord & 0xFFFF;
    const int bpm = MulDivRound(std::abs(quarterTempo), 16384, BeatUnitDuration(word));
    r.setUnitWord(std::uint16_t(word));
    r.setBeatsPerMinute(std::uint16_t(bpm));
    return bpm;
}

std::pair<int, int> CTempoMarkCursor::GetBeatUnitFraction() const {
    const std::uint8_t* p = record();
    if (!p) return {0, 1};
    // Codes and dots from files are bounded so that the powers stay inside an int.
    const int u = p[16] > 16 ? 16 : p[16];
    const int k = p[17] > 14 ? 14 : p[17];
    int numerator = (1 << (k + 1)) - 1;
    int denominator = 1 << k;
    if (u >= 2) denominator <<= (u - 2);
    else numerator <<= (2 - u);
    return {numerator, denominator};
}

}  // namespace model
