// The Options and View switches of the score window: each flips bits of the process-wide document
// settings, which the layout and drawing read, and redraws where the look changes at once.
#include <cstdint>

#include "document/score_document.h"
#include "framework/value_dialogs.h"
#include "platform/app_settings.h"
#include "model/score_model.h"
#include "store/score_header.h"

namespace document {
namespace {

platform::EnfDocumentSettings& settings() { return platform::programSettings().enfDocument; }

// Byte offsets of the option words in the document settings.
constexpr int kAccidentalOrderByte = 36;
constexpr int kViewOptionWord = 38;    // 16-bit: triplet angle, dynamics scope, cross-staff line, break bar lines
constexpr int kLayoutOptionWord = 44;  // 32-bit: overlap, lyric alignment, melisma, playback switches

constexpr int kRedrawAll = 1;

bool bit16(int offset, std::uint16_t mask) { return (settings().u16(offset) & mask) != 0; }
void setBit16(int offset, std::uint16_t mask, bool on) {
    const std::uint16_t v = settings().u16(offset);
    settings().setU16(offset, std::uint16_t(on ? v | mask : v & ~mask));
}
bool bit32(int offset, std::uint32_t mask) { return (settings().u32(offset) & mask) != 0; }
void setBit32(int offset, std::uint32_t mask, bool on) {
    const std::uint32_t v = settings().u32(offset);
    settings().setU32(offset, on ? v | mask : v & ~mask);
}

struct Toggle {
    int command;
    int offset;
    std::uint32_t mask;
    bool redraw;
};

// Check-marked switches: the item shows the bit.
constexpr Toggle kToggles[] = {
    {32916, kLayoutOptionWord, 0x08, false},  // Overlap Notes
    {33178, kLayoutOptionWord, 0x100, false},  // Overlap Accidentals
    {33130, kLayoutOptionWord, 0x20, false},   // Align Lyrics to the Left
    {33177, kLayoutOptionWord, 0x10, false},   // Align Joined Voices
    {32796, kViewOptionWord, 0x100, true},     // Break Barlines
    {32790, kViewOptionWord, 0x80, false},     // Sound tone when inserting notes
};

// Pairs of radio items over one bit: the first clears it, the second sets it.
struct RadioPair {
    int clearCommand;
    int setCommand;
    int offset;
    std::uint32_t mask;
    int redrawHint;  // -1 none
};

constexpr RadioPair kRadioPairs[] = {
    {32786, 32785, kViewOptionWord, 0x10, -1},        // dynamics apply to the staff line / the system
    {32788, 32787, kViewOptionWord, 0x20, kRedrawAll},  // cross-staff voicing dotted / solid
    {32886, 32887, kLayoutOptionWord, 0x80, 0},       // melisma dash / underline
};

bool readBit(int offset, std::uint32_t mask) {
    return offset == kViewOptionWord ? bit16(offset, std::uint16_t(mask)) : bit32(offset, mask);
}
void writeBit(int offset, std::uint32_t mask, bool on) {
    if (offset == kViewOptionWord) setBit16(offset, std::uint16_t(mask), on);
    else setBit32(offset, mask, on);
}

constexpr int kTripletAngleFirst = 32781;
constexpr std::uint8_t kTripletAngleValues[] = {0, 1, 2, 4};  // none, round, flat, beamed
constexpr int kAccidentalOrderFirst = 32772;
constexpr int kAccidentalOrderLast = 32780;
constexpr int kNumberFirstMeasure = 32795;
constexpr int kPartLinking = 32939;
constexpr int kStartingMeasure = 33170;
constexpr int kScoreHeader = 32888;
constexpr int kTempo = 32889;

}  // namespace

void CEMFDoc::registerOptionCommands() {
    for (const Toggle& t : kToggles) {
        commands().on(
            t.command,
            [this, t] {
                writeBit(t.offset, t.mask, !readBit(t.offset, t.mask));
                if (t.redraw) updateAllViews(nullptr, kRedrawAll);
            },
            [t](framework::CommandUpdate& u) {
                u.enable();
                u.setCheck(readBit(t.offset, t.mask));
            });
    }
    for (const RadioPair& p : kRadioPairs) {
        for (const bool set : {false, true}) {
            commands().on(
                set ? p.setCommand : p.clearCommand,
                [this, p, set] {
                    writeBit(p.offset, p.mask, set);
                    if (p.redrawHint >= 0) updateAllViews(nullptr, p.redrawHint);
                },
                [p, set](framework::CommandUpdate& u) {
                    u.enable();
                    u.setRadio(readBit(p.offset, p.mask) == set);
                });
        }
    }
    commands().onRange(
        kTripletAngleFirst, kTripletAngleFirst + 3,
        [this](int id) {
            const std::uint16_t v = settings().u16(kViewOptionWord);
            settings().setU16(kViewOptionWord, std::uint16_t((v & ~0x07) | kTripletAngleValues[id - kTripletAngleFirst]));
            updateAllViews(nullptr, kRedrawAll);
        },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio((settings().u16(kViewOptionWord) & 0x07) == kTripletAngleValues[u.id - kTripletAngleFirst]);
        });
    commands().onRange(
        kAccidentalOrderFirst, kAccidentalOrderLast,
        [](int id) { settings().setU8(kAccidentalOrderByte, std::uint8_t(id - kAccidentalOrderFirst)); },
        [](framework::CommandUpdate& u) {
            u.enable();
            u.setRadio(settings().u8(kAccidentalOrderByte) == u.id - kAccidentalOrderFirst);
        });
    // The first measure's number shows or not: a displayed offset of -1 hides it.
    commands().on(
        kNumberFirstMeasure,
        [this] {
            store::ScoreContext* context = m_scoreModel ? m_scoreModel->GetContext() : nullptr;
            if (!context) return;
            context->firstMeasureOffset = std::int16_t(context->firstMeasureOffset >= 0 ? -1 : 0);
            setModifiedFlag();
            updateAllViews(nullptr, kRedrawAll);
        },
        [this](framework::CommandUpdate& u) {
            store::ScoreContext* context = m_scoreModel ? m_scoreModel->GetContext() : nullptr;
            u.enable(context != nullptr);
            u.setCheck(context && context->firstMeasureOffset >= 0);
        });
    commands().on(
        kStartingMeasure,
        [this] {
            store::ScoreContext* context = m_scoreModel ? m_scoreModel->GetContext() : nullptr;
            if (!context) return;
            int number = context->firstMeasureOffset + 1;
            if (!framework::valueDialogs().askStartingMeasure(number)) return;
            context->firstMeasureOffset = std::int16_t(number - 1);
            setModifiedFlag();
            updateAllViews(nullptr, kRedrawAll);
        },
        [this](framework::CommandUpdate& u) { u.enable(m_scoreModel && m_scoreModel->GetContext()); });
    commands().on(kPartLinking, [] {});
    commands().on(kTempo, [this] { OnEditTempo(); },
                  [this](framework::CommandUpdate& u) { u.enable(m_scoreModel && m_scoreModel->GetContext()); });
    commands().on(kScoreHeader, [this] { OnEditScoreHeader(); },
                  [this](framework::CommandUpdate& u) { u.enable(m_scoreModel && m_scoreModel->GetContext()); });
}

}  // namespace document
