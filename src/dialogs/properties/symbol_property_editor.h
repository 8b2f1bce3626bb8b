// Properties mode's side in the dialogs: the record a click found is read into its property
// dialog, and on OK the values go back into that record (with its partner), or into every record
// of its kind, in one undo step; the defaults for future files are kept in the document settings.
// The modal dialogs come through a runner, so the whole exchange runs headless with scripted
// answers.
#pragma once

#include <cstdint>

#include "dialogs/properties/slider_settings_dialog.h"
#include "dialogs/properties/stem_properties_dialog.h"
#include "platform/app_settings.h"

class QWidget;

namespace model {
class ScoreModel;
}

namespace dialogs {

// The record kinds with properties, in the order of the view's own list.
enum class SymbolProperty {
    kNone,
    kMetronomeMark,  // 'temk'
    kTrill,          // 'tril'
    kStem,           // 'vrte' (its first stem) or 'stem'
    kArpeggio,       // 'arpg'
    kHairpin,        // 'dyna' with its 'dyn-'
    kTextCrescendo,  // 'cres' with its 'cre^'
    kAccelerando,    // 'acct' with its 'acc^'
    kRitenuto,       // 'ritt' with its 'rit^'
    kTempoWord,      // 'temp'
    kDynamic,        // 'dyns'
    kSlur,           // 'slur' with its 'slu-'
    kTuplet,         // 'tupl': the Rhythmic Groups dialog
};

// The modal dialogs Properties mode opens; each answers true for OK with its arguments holding
// what the user chose.
class PropertyDialogRunner {
public:
    virtual ~PropertyDialogRunner() = default;
    virtual bool slider(SliderSettings& settings) = 0;
    // The dialog's OK has already run presenter.accept().
    virtual bool stem(StemPropertiesPresenter& presenter) = 0;
    virtual bool arpeggio(std::uint8_t& value, bool& toAll) = 0;
    virtual bool trill(std::uint8_t& byte19, bool& toAll) = 0;
    // The beat-unit word and beats per minute of a metronome mark.
    virtual bool metronomeMark(int& unitWord, int& bpm) = 0;
    // A tuplet's count and the count of normal notes it stands for.
    virtual bool rhythmicGroup(int& count, int& normal) = 0;
};

// The program's own dialogs; the metronome mark and the rhythmic group go to the view's dialogs
// (`metronome`, `group`), or are left unchanged without them.
class QtPropertyDialogRunner : public PropertyDialogRunner {
public:
    using PairEditor = bool (*)(int& first, int& second);
    explicit QtPropertyDialogRunner(QWidget* parent = nullptr, PairEditor metronome = nullptr,
                                    PairEditor group = nullptr)
        : m_parent(parent), m_metronome(metronome), m_group(group) {}
    bool slider(SliderSettings& settings) override;
    bool stem(StemPropertiesPresenter& presenter) override;
    bool arpeggio(std::uint8_t& value, bool& toAll) override;
    bool trill(std::uint8_t& byte19, bool& toAll) override;
    bool metronomeMark(int& unitWord, int& bpm) override;
    bool rhythmicGroup(int& count, int& normal) override;

private:
    QWidget* m_parent;
    PairEditor m_metronome;
    PairEditor m_group;
};

class SymbolPropertyEditor {
public:
    // Answers of Edit, as the view's click results.
    static constexpr int kNothing = 0;   // Cancel, or no record with properties
    static constexpr int kOne = 1;       // the record (and its partner) changed
    static constexpr int kAll = 4;       // every record of the kind changed

    // Offsets of the stored defaults in the document settings.
    struct Defaults {
        static constexpr std::size_t kHairpinCrescendo = 49;    // start, end
        static constexpr std::size_t kHairpinDecrescendo = 51;  // end, start
        static constexpr std::size_t kTextCrescendo = 53;       // start, end
        static constexpr std::size_t kTextDecrescendo = 55;     // end, start
        static constexpr std::size_t kAccelerando = 90;         // words: start, end
        static constexpr std::size_t kDecelerando = 94;
        static constexpr std::size_t kTrill = 98;
        static constexpr std::size_t kSlur = 99;                // bit 7: none
        static constexpr std::size_t kRitenuto = 100;
        static constexpr std::size_t kArpeggio = 109;
    };

    SymbolPropertyEditor(PropertyDialogRunner& runner, platform::EnfDocumentSettings& defaults)
        : m_runner(runner), m_defaults(defaults) {}

    // The record at `offset` of row 0's staff: its dialog, and on OK its values written back.
    int Edit(SymbolProperty kind, model::ScoreModel& model, int offset);

private:
    int EditSliderKind(SymbolProperty kind, model::ScoreModel& model, int offset);
    int EditStem(model::ScoreModel& model, int offset);
    int EditArpeggio(model::ScoreModel& model, int offset);
    int EditTrill(model::ScoreModel& model, int offset);
    int EditMetronomeMark(model::ScoreModel& model, int offset);
    int EditTuplet(model::ScoreModel& model, int offset);

    PropertyDialogRunner& m_runner;
    platform::EnfDocumentSettings& m_defaults;
};

}  // namespace dialogs
