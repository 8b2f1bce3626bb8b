// The small value dialogs that commands of the score and MIDI windows open (Go To, the play range,
// the starting measure), behind one interface so that the commands run headless in tests with
// scripted answers. The user-interface layer installs the dialogs on screen; until then (and in
// tests) every dialog answers Cancel.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace framework {

// Measures as displayed. In: the measures that exist and the current range (from < first
// measure: no range). Out on OK: Play All, or from..to within the measures; the loop choice.
struct PlayRangeRequest {
    int firstMeasure = 1;
    int lastMeasure = 1;
    int from = 0;
    int to = 0;
    bool playAll = false;
    bool loop = false;
};

// Kinds 0 score part (never offered), 1 page, 2 measure; each with its range and current value.
// Out on OK: the chosen kind, its value (within its range) and whether to open a new view.
struct GoToRequest {
    static constexpr int kKinds = 3;
    int minimum[kKinds] = {1, 1, 1};
    int maximum[kKinds] = {1, 1, 1};
    int value[kKinds] = {1, 1, 1};
    bool newViewAllowed = true;
    bool openInNewView = false;
    int kind = 1;  // out
};

// The score header: title, composer and the first score part's name, whether each is shown, and
// the title's and composer's text styles (132-byte records: font and colour).
struct ScoreHeaderRequest {
    static constexpr int kTitleLength = 47;
    static constexpr int kPartNameLength = 127;
    QString title;
    QString composer;
    QString partName;
    bool showTitle = false;
    bool showComposer = false;
    bool showPartName = true;
    std::array<std::uint8_t, 132> titleStyle{};
    std::array<std::uint8_t, 132> composerStyle{};
};

// A tempo: the beat unit word (low byte the duration code, high byte the dots: 5 eighth, 4 quarter,
// 260 dotted quarter, 3 half), beats per minute (30-200) and whether the mark shows (1, 0; -1 shown
// and not to be changed).
struct TempoRequest {
    int unitWord = 4;
    int bpm = 120;
    int visibility = 1;
};

class ValueDialogs {
public:
    virtual ~ValueDialogs() = default;
    virtual bool askPlayRange(PlayRangeRequest& r) = 0;
    virtual bool askGoTo(GoToRequest& r) = 0;
    // The number the score's first measure shows, -10000..10000.
    virtual bool askStartingMeasure(int& number) = 0;
    virtual bool askScoreHeader(ScoreHeaderRequest&) { return false; }
    virtual bool askTempo(TempoRequest&) { return false; }
    // The program's colour dialog on a colour (0x00BBGGRR), which receives the choice.
    virtual bool askColour(std::uint32_t& colour) {
        (void)colour;
        return false;
    }
    // The chosen MIDI devices: bit d of each mask is device d (outputs: 0 the synthesiser).
    virtual bool askMidiDevices(std::uint32_t& inputMask, std::uint32_t& outputMask) {
        (void)inputMask;
        (void)outputMask;
        return false;
    }
};

ValueDialogs& valueDialogs();
// Installs an implementation (not owned; null restores the one that cancels) and answers the
// previous one.
ValueDialogs* installValueDialogs(ValueDialogs* dialogs);

}  // namespace framework
