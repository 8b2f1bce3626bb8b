/*
 * Converts tempos between units and lets the tempo and position bars drive the current MIDI
 * document. A tempo read as microseconds per quarter becomes quarter beats per minute, then beats
 * of the time signature's denominator, which is what m_tempo holds; the display factor is applied
 * only when a value is shown and divided out when one is set. The scroll handlers change the
 * value, pass it to the output, document and player, and report through changed().
 * LoadTimingControls supplies the limits and m_power that those handlers then rely on.
 */
#include "playback_ui/console/console_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_texts.h"
#include "midi/player/midi_player.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

constexpr std::int64_t kMicrosecondsPerMinute = 60'000'000;
// Used in both directions: 1920 ticks per whole at 500,000 µs per quarter give 1920 × 250,000 /
// 500,000 = 960 ticks per second.
constexpr std::int64_t kQuarterTicksScale = 250'000;  // µs per quarter × ticks per whole / 4 / 10^6 scale
constexpr int kTempoPageStep = 10;
constexpr int kPositionPageMeasures = 8;


}  // namespace

// The static lives outside any ConsoleTiming, so a pending skip outlasts the object that set it.
int& PositionSkipCounter() {
    static int counter = 0;
    return counter;
}

// Adding half the divisor rounds to the nearest beat: 700,000 µs gives 60,350,000 / 700,000 = 86,
// not 85. Tempos slower than that rounding can show come out as 1.
int QuarterBeatsOfMicroseconds(std::int64_t microseconds) {
    if (microseconds <= 0) microseconds = kDefaultMicrosecondsPerQuarter;
    return std::max<int>(1, static_cast<int>((microseconds / 2 + kMicrosecondsPerMinute) / microseconds));
}

// Raising the argument to 1 keeps the division defined and the result at or below 60,000,000,
// which fits 32 bits.
std::int32_t MicrosecondsOfQuarterBeats(int quarterBeats) {
    const std::int64_t q = std::max(quarterBeats, 1);
    return static_cast<std::int32_t>((q / 2 + kMicrosecondsPerMinute) / q);
}

// The power is the denominator's exponent, so 2 is a quarter: 120 quarters are 240 eighths at
// power 3 and 60 halves at power 1. The shift stops at 8 places.
int DenominatorBeatsOfQuarterBeats(int quarterBeats, int power) {
    return power >= 2 ? quarterBeats << std::min(power - 2, 8) : quarterBeats >> std::min(2 - power, 8);
}

// Not an exact inverse, as a right shift drops the remainder: 125 eighths give 62 quarters, which
// convert back to 124.
int QuarterBeatsOfDenominatorBeats(int beats, int power) {
    return power >= 2 ? beats >> std::min(power - 2, 8) : beats << std::min(2 - power, 8);
}

// In 2/2 m_tempo counts halves, so 60 is shown as 120, the quarter tempo. Only numerator 2 with
// power 1 qualifies.
double ConsoleTiming::TempoDisplayFactor(const midi::CMidDoc& doc) {
    if (!doc.IsScoreLinked()) return 1.0;
    auto& d = const_cast<midi::CMidDoc&>(doc);
    const bool running = !d.GetPlayer().IsStopped();
    const int numerator = running ? doc.GetNumerator() : doc.GetInitialNumerator();
    const int power = running ? doc.GetPower() : doc.GetInitialPower();
    return numerator == 2 && power == 1 ? 2.0 : 1.0;
}

std::string ConsoleTiming::TempoText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", m_tempoShown);
    return text;
}

void ConsoleTiming::showTempo() {
    // The timing controls show the current MIDI document: the console keeps none and follows it.
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    const double factor = doc ? TempoDisplayFactor(*doc) : 1.0;
    // Adding a half before truncating rounds to the nearest whole, as tempos here are positive.
    m_tempoShown = static_cast<int>(std::trunc(factor * m_tempo + 0.5));
    changed();
}

void ConsoleTiming::showPosition(std::int32_t tick) {
    m_positionText = midi::FormatMidiTime(tick, 3);
    changed();
}

void ConsoleTiming::LoadTimingControls(bool storeOpening) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const std::int32_t start = doc->GetPlayRangeStart();
    const std::int32_t end = doc->GetPlayRangeEnd();
    m_positionMin = start == midi::kNoTime ? 0 : start;
    m_positionMax = end == midi::kNoTime ? doc->GetSequence().GetEndTime() : end;
    // An end before the start would break the clamp below, which needs min <= max.
    m_positionMax = std::max(m_positionMax, m_positionMin);
    const std::int32_t play = doc->GetPlayPosition();
    m_position = std::clamp(play == midi::kNoTime ? m_positionMin : play, m_positionMin, m_positionMax);
    m_positionText = midi::FormatMidiTime(m_position, 3);
    // The power must be read before the tempo is converted, because the conversion shifts by it.
    m_power = doc->GetSequence().GetTimeSignatureAt(m_position).power;
    const int q = QuarterBeatsOfMicroseconds(doc->GetSequence().GetTempoAt(m_position));
    m_tempo = DenominatorBeatsOfQuarterBeats(q, m_power);
    if (storeOpening) m_openingTempo = static_cast<int>(m_tempo);
    showTempo();
}

void ConsoleTiming::LoadTempo() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const std::int64_t rate = doc->GetTickRate();
    if (rate <= 0) return;  // no timing to show
    // Solves the tick rate formula for the tempo, rounded to nearest; this is why a rate of zero
    // has to leave first.
    const std::int64_t us = (std::int64_t{doc->GetTicksPerWhole()} * kQuarterTicksScale + rate / 2) / rate;
    const int q = QuarterBeatsOfMicroseconds(us);
    m_power = doc->GetPower();
    // Dividing instead of shifting keeps the half: 121 quarters at power 1 become 60.5, which a
    // factor of 2 shows as 121 again.
    m_tempo = m_power >= 2 ? double(q << std::min(m_power - 2, 8)) : double(q) / double(1 << std::min(2 - m_power, 8));
    showTempo();
}

void ConsoleTiming::SetTempo(double shown) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    // The shown value carries the display factor: divide it out, so showing and setting are
    // inverses in 2/2 with a score too.
    const double factor = TempoDisplayFactor(*doc);
    m_tempo = shown / factor;
    const int n = static_cast<int>(std::trunc(m_tempo + 0.5));
    const int q = std::max(1, QuarterBeatsOfDenominatorBeats(n, m_power));
    const std::int32_t us = MicrosecondsOfQuarterBeats(q);
    midi::CMidiPlayer& player = doc->GetPlayer();
    std::uint32_t where = 0xFFFFFFFFu;
    if (!player.IsPlaying()) {
        // The tick comes from the play position, else the start of the play range, else 0; the
        // play offset is added only when one of the first two exists.
        std::int64_t tick = doc->GetPlayPosition() != midi::kNoTime ? doc->GetPlayPosition()
                            : doc->GetPlayRangeStart() != midi::kNoTime ? doc->GetPlayRangeStart() : -1;
        tick = tick < 0 ? 0 : tick + player.GetPlayOffset();
        where = 0x80000000u | (static_cast<std::uint32_t>(tick) & 0x7FFFFFFFu);
    }
    // The tempo travels in the low 24 bits of the message. While playing, `where` stays all ones;
    // otherwise it is the top bit plus the tick.
    doc->GetOutput().MidiMessage(0x89000000u | (static_cast<std::uint32_t>(us) & 0xFFFFFF), where);
    if (doc->IsSmpteTiming()) {
        // With SMPTE timing the tick rate is fixed and the resolution gives way; otherwise the
        // resolution is fixed and the rate changes.
        const int resolution = static_cast<int>((std::int64_t{doc->GetTickRate()} * us + 125'000) / kQuarterTicksScale);
        doc->SetCurrentTiming(std::max(resolution, 1), doc->GetTickRate());
    } else {
        const int rate = static_cast<int>((std::int64_t{doc->GetTicksPerWhole()} * kQuarterTicksScale + us / 2) / us);
        doc->SetCurrentTiming(doc->GetTicksPerWhole(), std::max(rate, 1));
    }
    showTempo();
}

void ConsoleTiming::OnTempoScroll(int code, int position) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    // Remembered before anything is changed, so that a linked score's document that was unmodified
    // can be marked so again at the end.
    const bool wasModified = doc->IsModified();
    const double factor = TempoDisplayFactor(*doc);
    int value = static_cast<int>(std::trunc(factor * m_tempo + 0.5));
    switch (code) {
        case SB_LINEUP: value -= 1; break;
        case SB_LINEDOWN: value += 1; break;
        case SB_PAGEUP: value -= kTempoPageStep; break;
        case SB_PAGEDOWN: value += kTempoPageStep; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: value = position; break;
        case SB_TOP: value = kTempoMin; break;
        case SB_BOTTOM: value = kTempoMax; break;
        default: break;
    }
    value = std::clamp(value, kTempoMin, kTempoMax);
    SetTempo(value);
    // Tracking the thumb is only heard; the other codes also write the tempo into the sequence.
    if (code != SB_THUMBTRACK) {
        const int n = static_cast<int>(std::trunc(m_tempo + 0.5));
        const int q = QuarterBeatsOfDenominatorBeats(n, m_power);
        // The shift can drop the whole value, such as 20 beats at power 7 (20 >> 5), and then
        // nothing is stored.
        if (q != 0) {
            doc->GetSequence().InsertTempo(MicrosecondsOfQuarterBeats(q), 0, true, true, midi::kOpenKey, 0);
            if (doc->GetPlayer().IsStopped() && doc->IsScoreLinked()) consoleScoreHooks().SetScoreTempo(*doc, q);
        }
    }
    if (doc->IsScoreLinked() && !wasModified) doc->SetModifiedFlag(false);
}

void ConsoleTiming::OnPositionScroll(int code, int position) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const bool wasModified = doc->IsModified();
    const midi::CMeasureMap& map = doc->GetMeasureMap();
    const int m = map.FindMeasure(m_position, 0);
    // A line step is the length of the measure at the current position, at least one tick; outside
    // the map it is a whole note.
    const std::int64_t length = m >= 0 ? std::max<std::int64_t>(map.GetMeasureLength(m), 1) : doc->GetTicksPerWhole();
    std::int64_t cur = m_position;
    switch (code) {
        case SB_LINEUP: cur -= length; break;
        case SB_LINEDOWN: cur += length; break;
        case SB_PAGEUP: cur -= kPositionPageMeasures * length; break;
        case SB_PAGEDOWN: cur += kPositionPageMeasures * length; break;
        case SB_THUMBPOSITION: cur = position; break;
        case SB_TOP: cur = m_positionMin; break;
        case SB_BOTTOM: cur = m_positionMax; break;
        case SB_THUMBTRACK:
            // Dragging changes only the read-out: m_position and the player wait for
            // SB_THUMBPOSITION, and UpdatePosition holds off meanwhile.
            m_thumbTracking = true;
            showPosition(static_cast<std::int32_t>(std::clamp<std::int64_t>(position, m_positionMin, m_positionMax)));
            return;
        default: return;
    }
    m_position = static_cast<std::int32_t>(std::clamp<std::int64_t>(cur, m_positionMin, m_positionMax));
    showPosition(m_position);
    midi::CMidiPlayer& player = doc->GetPlayer();
    if (player.IsStopped()) {
        doc->SetPlayPosition(m_position);
        doc->PlayFrom(0, true, false);
    }
    if (player.HasCursor()) player.Seek(m_position);
    if (code == SB_THUMBPOSITION) m_thumbTracking = false;
    if (doc->IsScoreLinked() && !wasModified) doc->SetModifiedFlag(false);
}

// Each call during a drag rearms the counter, so after release two updates are swallowed and the
// third moves the bar again.
void ConsoleTiming::UpdatePosition() {
    int& skip = PositionSkipCounter();
    if (m_thumbTracking) {
        skip = kPositionUpdatesSkipped;
        return;
    }
    if (skip > 0) {
        --skip;
        return;
    }
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const std::int32_t play = doc->GetPlayPosition();
    m_position = std::clamp(play == midi::kNoTime ? m_positionMin : play, m_positionMin, std::max(m_positionMin, m_positionMax));
    showPosition(m_position);
}

}  // namespace playback_ui
