/*
 * Reads the playback values of one score record, lets the runner show them in a modal dialog, and
 * writes the answer back after OK. Edit picks the method for the record's kind, and each method
 * keeps the same order: check that the record is long enough, read it, ask, open an undo step,
 * write, close the step. Record pointers do not survive the opening of the step, so offsets, link
 * ids and direction bits are what is carried across it. Cancel returns before a record is written.
 * Every method except the metronome mark's closes a successful edit through finish.
 */
#include "dialogs/properties/symbol_property_editor.h"

#include "dialogs/properties/arpeggio_trill_dialogs.h"
#include "model/apply_to_all.h"
#include "model/cursor_guards.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "model/tag_cursors.h"
#include "platform/strings.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/store_hooks.h"
#include "store/symbol_records.h"

namespace dialogs {
namespace {

using store::tagWord;

// The undo scope for edits that are not applied to all; those that are use store::kLevelScorePart
// instead.
constexpr int kUndoStaffBlock = 512;
constexpr int kMidiProgressText = 256;
// The bytes of a stem the Note Properties dialog reads and writes (through byte 35).
constexpr int kStemBytes = 36;
constexpr int kArpeggioBytes = 24;

// How a two-slider kind finds its partner: the later record of `partnerTag` whose link id in
// `partnerField` is the start's, holding at least `partnerBytes` bytes. Hairpins keep
// their value in a byte of both records, the value lines in a word of each.
struct LineKind {
    // Zero, as in a value-initialized LineKind, means that the kind has no partner record; tempo
    // words and dynamics leave it so.
    store::TagWord partnerTag;
    store::LinkField partnerField;
    int partnerBytes;
    // True for values held as 16-bit words, false for single bytes. It selects the accessors in
    // the four helpers below and the stricter length check in EditSliderKind.
    bool valueLine;
};

// Looks the record up afresh in the edit row's current staff block, so it can be called again
// whenever a pointer may have gone stale. It gives null without a block, for a negative offset
// such as the -1 of a missing partner, and for an offset beyond sendOffset.
std::uint8_t* recordAt(model::ScoreModel& model, int offset) {
    store::StaffBlockRef b = model.GetRowStaffBlock(store::kEditRow);
    return b && offset >= 0 && offset <= b.sendOffset() ? b.record(offset) : nullptr;
}

// The values are read as unsigned, as the sliders show them.
int startValue(std::uint8_t* r, bool valueLine) {
    // The word passes through uint16 before it widens to int: a stored 0xFFFF reads as 65535,
    // where a signed reading would give -1.
    return valueLine ? std::uint16_t(store::ValueLineStartRec(r).startValue()) : store::HairpinRec(r).amount();
}
int endValue(std::uint8_t* r, bool valueLine) {
    return valueLine ? std::uint16_t(store::ValueLineEndRec(r).endValue()) : store::HairpinContRec(r).amount();
}
// The counterpart of startValue. The casts cut the value to 16 or 8 bits, which loses nothing
// within the ranges set in EditSliderKind: at most 400 for the word lines and 127 for hairpins.
void setStartValue(std::uint8_t* r, bool valueLine, int v) {
    if (valueLine) store::ValueLineStartRec(r).setStartValue(std::int16_t(std::uint16_t(v)));
    else store::HairpinRec(r).setAmount(std::uint8_t(v));
}
void setEndValue(std::uint8_t* r, bool valueLine, int v) {
    if (valueLine) store::ValueLineEndRec(r).setEndValue(std::int16_t(std::uint16_t(v)));
    else store::HairpinContRec(r).setAmount(std::uint8_t(v));
}

// The partner's offset in row 0's staff, or -1. Every start keeps its link id where a line's does.
int partnerOffset(model::ScoreModel& model, int offset, const LineKind& k) {
    model::CRecordCursor c(&model, store::kEditRow, offset);
    // The link id is read from the start record, so 18 bytes of it must be present before the
    // search begins.
    std::uint8_t* const r = c.GetDataSized(18);
    if (!r) return -1;
    const int found = c.FindNextLinked(k.partnerTag, k.partnerField, store::LineStartRec(r).linkId());
    // The partner's value must lie inside it.
    return found >= 0 && c.GetDataSized(k.partnerBytes) ? found : -1;
}

// The playback array follows the order of StemPropertiesPresenter::Kind (staccato, tenuto,
// fermata, accents), so a kind's number is also its index. writeStem must keep the same order, or
// the marks would exchange their values.
StemProperties readStem(store::StemRec r) {
    StemProperties s;
    s.beams = r.beamLevels();
    s.marks = r.articulations();
    s.fermata = std::uint8_t(r.fermata());
    s.playback = {r.staccatoAmount(), r.tenutoAmount(), r.fermataAmount(), r.accentAmount()};
    return s;
}

void writeStem(store::StemRec r, const StemProperties& s) {
    r.setBeamLevels(s.beams);
    r.setArticulations(s.marks);
    // The fermata shares its byte with other data, so only bits 0-1 are replaced. With 0x0D stored
    // and a fermata of 2, 0x0D & ~0x03 gives 0x0C, and the byte written is 0x0E.
    r.setFermataBowing(std::uint8_t((r.fermataBowing() & ~0x03) | (s.fermata & 0x03)));
    r.setStaccatoAmount(s.playback[0]);
    r.setTenutoAmount(s.playback[1]);
    r.setFermataAmount(s.playback[2]);
    r.setAccentAmount(s.playback[3]);
}

QString text(std::uint32_t id) { return platform::loadQString(id); }

// Closes an undo step opened by the edit: the whole score's MIDI again after a change of every
// record, and the controller windows of the staff go (they show values the edit replaced).
int finish(model::ScoreModel& model, int result) {
    // The argument 1 closes a step whose change was made; EditSliderKind passes 0 when it gives up
    // after opening one. The result is handed through so that callers can return finish directly.
    model.EndUndoStep(1);
    if (result == SymbolPropertyEditor::kAll)
        if (store::ScoreContext* ctx = model.GetContext())
            store::storeHooks().CreateMidiOfScore(*ctx, store::kEditRow, kMidiProgressText);
    model.RemoveControllersAt(store::kEditRow, 1);
    return result;
}

}  // namespace

bool QtPropertyDialogRunner::slider(SliderSettings& settings) { return RunSliderSettingsDialog(settings, m_parent); }
bool QtPropertyDialogRunner::stem(StemPropertiesPresenter& presenter) {
    return RunStemPropertiesDialog(presenter, m_parent);
}
bool QtPropertyDialogRunner::arpeggio(std::uint8_t& value, bool& toAll) {
    return RunArpeggioPropertiesDialog(value, toAll, m_parent);
}
bool QtPropertyDialogRunner::trill(std::uint8_t& byte19, bool& toAll) {
    return RunTrillPropertiesDialog(byte19, toAll, m_parent);
}
// Without an editor function this answers false, which the caller treats like Cancel, so the mark
// stays as it was. The null test must come first, since the pointer is called right after it.
bool QtPropertyDialogRunner::metronomeMark(int& unitWord, int& bpm) {
    return m_metronome && m_metronome(unitWord, bpm);
}
bool QtPropertyDialogRunner::rhythmicGroup(int& count, int& normal) { return m_group && m_group(count, normal); }

// The context and the record are checked once here for all kinds. Each method still checks the
// length itself, because the bytes it needs differ by kind.
int SymbolPropertyEditor::Edit(SymbolProperty kind, model::ScoreModel& model, int offset) {
    if (!model.GetContext() || !recordAt(model, offset)) return kNothing;
    switch (kind) {
        case SymbolProperty::kMetronomeMark: return EditMetronomeMark(model, offset);
        case SymbolProperty::kTrill: return EditTrill(model, offset);
        case SymbolProperty::kStem: return EditStem(model, offset);
        case SymbolProperty::kArpeggio: return EditArpeggio(model, offset);
        case SymbolProperty::kHairpin:
        case SymbolProperty::kTextCrescendo:
        case SymbolProperty::kAccelerando:
        case SymbolProperty::kRitenuto:
        case SymbolProperty::kTempoWord:
        case SymbolProperty::kDynamic:
        case SymbolProperty::kSlur: return EditSliderKind(kind, model, offset);
        case SymbolProperty::kTuplet: return EditTuplet(model, offset);
        case SymbolProperty::kNone: break;
    }
    return kNothing;
}

// Handles the kinds that fit the two-slider dialog. The first switch fills in the texts, ranges,
// factory values and default locations, and for tempo words, dynamics and slurs also the current
// values; lines get theirs after the partner is found. After OK the defaults are stored first,
// then either every record of the kind or just this one with its partner is changed.
int SymbolPropertyEditor::EditSliderKind(SymbolProperty kind, model::ScoreModel& model, int offset) {
    std::uint8_t* const r = recordAt(model, offset);
    if (!r || store::RecordView(r).length() < 20) return kNothing;
    SliderSettings s;
    LineKind line{};
    // Where the stored defaults of the record's kind and direction live: two bytes or two words
    // (start first), or none for the kinds whose defaults are run-time tables.
    std::size_t startDefault = 0, endDefault = 0;
    bool wordDefaults = false;
    // Tempo words and dynamics: the code their stored defaults belong to.
    const int code = kind == SymbolProperty::kTempoWord ? store::TempoWordRec(r).code() : store::DynamicRec(r).code();
    switch (kind) {
        case SymbolProperty::kHairpin: {
            // Bit 0 set means the hairpin grows. A growing one starts at 50 and ends at 105 after
            // a reset, a shrinking one the reverse, and the flag set below matches that direction.
            const bool up = (store::HairpinRec(r).direction() & 0x01) != 0;
            line = {tagWord("dyn-"), store::LinkField::FullRecord, 20, false};
            s.title = text(61450);
            s.applyAllCaption = text(61447);
            s.rangeMinimum = 10, s.rangeMaximum = 127;
            s.resetFirst = up ? 50 : 105, s.resetSecond = up ? 105 : 50;
            // The shrinking pair is stored end first, so its offsets are crossed: the start
            // default is byte 52 and the end default byte 51. For a growing hairpin they are 49
            // and 50.
            startDefault = up ? Defaults::kHairpinCrescendo : Defaults::kHairpinDecrescendo + 1;
            endDefault = up ? Defaults::kHairpinCrescendo + 1 : Defaults::kHairpinDecrescendo;
            (up ? s.firstNotAboveSecond : s.secondNotAboveFirst) = true;
            break;
        }
        case SymbolProperty::kTextCrescendo: {
            const bool up = (store::CrescendoRec(r).kind() & 0x01) != 0;
            line = {tagWord("cre^"), store::LinkField::LineEnd, 18, true};
            s.title = text(up ? 61453 : 61454);
            s.applyAllCaption = text(up ? 61451 : 61452);
            s.rangeMinimum = 10, s.rangeMaximum = 127;
            s.resetFirst = up ? 50 : 105, s.resetSecond = up ? 105 : 50;
            startDefault = up ? Defaults::kTextCrescendo : Defaults::kTextDecrescendo + 1;
            endDefault = up ? Defaults::kTextCrescendo + 1 : Defaults::kTextDecrescendo;
            (up ? s.firstNotAboveSecond : s.secondNotAboveFirst) = true;
            break;
        }
        case SymbolProperty::kAccelerando: {
            // Bit 3 set marks a line that slows down. It runs within 35 to 100 with factory values
            // 100 and 35; otherwise the range is 100 to 400 with 100 and 150.
            const bool slower = (store::AccelerandoRec(r).kind() & 0x08) != 0;
            line = {tagWord("acc^"), store::LinkField::LineEnd, 18, true};
            s.title = text(slower ? 61464 : 61463);
            s.applyAllCaption = text(61462);
            s.rangeMinimum = slower ? 35 : 100, s.rangeMaximum = slower ? 100 : 400;
            s.resetFirst = 100, s.resetSecond = slower ? 35 : 150;
            startDefault = slower ? Defaults::kDecelerando : Defaults::kAccelerando;
            // The defaults are words, so the end value lies two bytes after the start: 90 and 92
            // when speeding up, 94 and 96 when slowing down.
            endDefault = startDefault + 2;
            wordDefaults = true;
            (slower ? s.secondNotAboveFirst : s.firstNotAboveSecond) = true;
            break;
        }
        case SymbolProperty::kRitenuto:
            line = {tagWord("rit^"), store::LinkField::LineEnd, 18, true};
            s.title = text(63009);
            s.applyAllCaption = text(61462);
            s.rangeMinimum = 35, s.rangeMaximum = 100;
            s.resetFirst = 100, s.resetSecond = 35;
            startDefault = Defaults::kRitenuto, endDefault = Defaults::kRitenuto + 2;
            wordDefaults = true;
            s.secondNotAboveFirst = true;
            break;
        case SymbolProperty::kTempoWord:
            s.title = text(61456);
            s.applyAllCaption = text(61458);
            s.rangeMinimum = 20, s.rangeMaximum = 400;
            // Two different values per code: the reset value is the factory one, the default is
            // the current entry, which SetTempoWordBpm below can change.
            s.resetFirst = store::DefaultTempoWordBpm(code);
            s.defaultFirst = store::TempoWordBpm(code);
            s.first = int(store::TempoWordRec(r).beatsPerMinute());
            s.hideSecond = true;
            break;
        case SymbolProperty::kDynamic:
            s.title = text(61459);
            s.applyAllCaption = text(61460);
            s.rangeMinimum = 10, s.rangeMaximum = 127;
            s.resetFirst = store::DefaultDynamicVelocity(code);
            s.defaultFirst = store::DynamicVelocity(code);
            s.first = store::DynamicRec(r).velocity();
            s.hideSecond = true;
            break;
        case SymbolProperty::kSlur:
            line = {tagWord("slu-"), store::LinkField::FullRecord, 20, false};
            s.title = text(61480);
            s.applyAllCaption = text(61481);
            s.rangeMinimum = 10, s.rangeMaximum = 50;
            s.resetSecond = 25;
            // One byte holds both answers: the low seven bits are the amount and bit 7 says
            // "none". A byte of 0x99 therefore shows 25 with "none" ticked, and the amount is kept
            // while it is switched off.
            s.defaultSecond = m_defaults.u8(Defaults::kSlur) & 0x7F;
            s.noneDefault = (m_defaults.u8(Defaults::kSlur) & 0x80) != 0;
            s.second = store::SlurRec(r).playbackByte() & 0x7F;
            s.none = (store::SlurRec(r).playbackByte() & 0x80) != 0;
            s.hideFirst = true;
            s.hideNone = false;
            break;
        default:
            return kNothing;
    }
    // Words at 22 (and the tempo's at 18) need records long enough to hold them.
    const int length = store::RecordView(r).length();
    // Value lines need 24 bytes and tempo words 22. The remaining kinds are covered by the check
    // for 20 bytes at the top.
    if ((line.valueLine || kind == SymbolProperty::kTempoWord) && length < 24 - (line.valueLine ? 0 : 2)) return kNothing;
    const bool hasLine = line.partnerTag != 0;
    const int partner = hasLine ? partnerOffset(model, offset, line) : -1;
    const bool slur = kind == SymbolProperty::kSlur;
    // A line without its far end opens nothing; a slur may end in a later system.
    if (hasLine && partner < 0 && !slur) return kNothing;
    // The partner is known to exist here, since a missing one has already returned for every line
    // but the slur. Start and end values come from two different records, while the defaults come
    // from the settings as words or bytes.
    if (hasLine && !slur) {
        s.first = startValue(r, line.valueLine);
        s.second = endValue(recordAt(model, partner), line.valueLine);
        const auto stored = [&](std::size_t at) { return wordDefaults ? m_defaults.u16(at) : m_defaults.u8(at); };
        s.defaultFirst = stored(startDefault);
        s.defaultSecond = stored(endDefault);
    }
    s.firstLabel = text(kind == SymbolProperty::kTempoWord ? 61455
                        : kind == SymbolProperty::kDynamic ? 61461
                        : kind == SymbolProperty::kAccelerando || kind == SymbolProperty::kRitenuto ? 61466
                                                                                                     : 61448);
    s.secondLabel = text(slur ? 61479 : kind == SymbolProperty::kAccelerando || kind == SymbolProperty::kRitenuto ? 61465 : 61449);

    // The dialog works on s alone, so returning here on Cancel leaves both the records and the
    // stored defaults as they were.
    if (!m_runner.slider(s)) return kNothing;

    // The defaults: the values shown with "for all future files", else the factory values after
    // Reset Defaults, else as they were.
    if (s.forFutureFiles || s.defaultsReset) {
        // Resetting a shrinking hairpin gives first 105 and second 50, stored in bytes 52 and 51
        // through the crossed offsets. "None" is taken only from shown values, so a reset slur
        // default becomes plain 25 with bit 7 clear.
        const int first = s.forFutureFiles ? s.first : s.resetFirst;
        const int second = s.forFutureFiles ? s.second : s.resetSecond;
        const bool none = s.forFutureFiles && s.none;
        switch (kind) {
            case SymbolProperty::kTempoWord: store::SetTempoWordBpm(code, first); break;
            case SymbolProperty::kDynamic: store::SetDynamicVelocity(code, first); break;
            case SymbolProperty::kSlur:
                m_defaults.setU8(Defaults::kSlur, std::uint8_t((second & 0x7F) | (none ? 0x80 : 0)));
                break;
            default:
                if (wordDefaults) {
                    m_defaults.setU16(startDefault, std::uint16_t(first));
                    m_defaults.setU16(endDefault, std::uint16_t(second));
                } else {
                    m_defaults.setU8(startDefault, std::uint8_t(first));
                    m_defaults.setU8(endDefault, std::uint8_t(second));
                }
        }
    }

    // Both readings are taken now because r may be stale once the undo step is open. Each is used
    // only for the kinds whose record has that layout: the first for hairpins, the second for text
    // crescendos and accelerandos.
    const std::uint8_t direction18 = store::HairpinRec(r).direction();
    const std::uint8_t direction20 = std::uint8_t(store::ValueLineStartRec(r).kind());
    // The direction or the code of the edited record goes along with the values, since a pair such
    // as 50 to 105 only suits lines that grow. Slurs pass the negated "none", as that call takes
    // whether the amount applies.
    if (s.applyToAll) {
        if (!model.BeginUndoStep(store::kLevelScorePart)) return kNothing;
        switch (kind) {
            case SymbolProperty::kHairpin: model::SetAllHairpinValues(model, s.first, s.second, direction18 & 0x01); break;
            case SymbolProperty::kTextCrescendo:
                model::SetAllCrescendoValues(model, s.first, s.second, direction20 & 0x01);
                break;
            case SymbolProperty::kAccelerando:
                model::SetAllAccelerandoValues(model, s.first, s.second, (direction20 & 0x08) != 0);
                break;
            case SymbolProperty::kRitenuto: model::SetAllRitardandoValues(model, s.first, s.second); break;
            case SymbolProperty::kTempoWord: model::SetAllTempoValues(model, s.first, code); break;
            case SymbolProperty::kDynamic: model::SetAllDynamicValues(model, s.first, code); break;
            case SymbolProperty::kSlur: model::SetAllSlurValues(model, s.second, !s.none); break;
            default: break;
        }
        return finish(model, kAll);
    }

    if (!model.BeginUndoStep(kUndoStaffBlock)) return kNothing;
    // The step may have moved the staff's records: both are found again by offset.
    std::uint8_t* start = recordAt(model, offset);
    // Null for a slur whose far end was not found; then the start alone is written.
    std::uint8_t* end = partner >= 0 ? recordAt(model, partner) : nullptr;
    if (!start) {
        model.EndUndoStep(0);
        return kNothing;
    }
    switch (kind) {
        case SymbolProperty::kTempoWord:
            store::TempoWordRec(start).setBeatsPerMinute(std::uint32_t(s.first));
            break;
        case SymbolProperty::kDynamic: store::DynamicRec(start).setVelocity(std::uint8_t(s.first)); break;
        case SymbolProperty::kSlur: {
            // The start and the continuation get the same byte, so both parts of the slur agree.
            // An amount of 30 with "none" ticked is 0x1E | 0x80, which is 0x9E.
            const std::uint8_t byte = std::uint8_t((s.second & 0x7F) | (s.none ? 0x80 : 0));
            store::SlurRec(start).setPlaybackByte(byte);
            if (end) store::SlurContRec(end).setPlaybackByte(byte);
            break;
        }
        default:
            setStartValue(start, line.valueLine, s.first);
            if (end) setEndValue(end, line.valueLine, s.second);
    }
    return finish(model, kOne);
}

int SymbolPropertyEditor::EditStem(model::ScoreModel& model, int offset) {
    model::CRecordCursor c(&model, store::kEditRow, offset);
    // A click on a column edits its first stem.
    if (const std::uint8_t* r = c.GetData(); r && store::loadTag(r) != tagWord("stem") && c.FindNext(tagWord("stem")) < 0)
        return kNothing;
    // Taken after the search, so this is the stem's own offset even when the click was on a
    // column. It serves to find the stem again once the undo step is open.
    const int stemOffset = c.GetOffset();
    std::uint8_t* const r = c.GetDataSized(kStemBytes);
    if (!r) return kNothing;
    // The presenter holds a copy of the stem's bytes, so the record itself is not touched until
    // writeStem. The defaults are passed by reference and can change while the dialog is open.
    StemPropertiesPresenter presenter(readStem(store::StemRec(r)), m_defaults);
    if (!presenter.hasTabs() || !m_runner.stem(presenter)) return kNothing;
    const bool all = presenter.anyApplyToAll();
    // The scope has to be chosen before anything is written: one ticked kind is enough to need the
    // wide one, as the walk below reaches every part.
    if (!model.BeginUndoStep(all ? store::kLevelScorePart : kUndoStaffBlock)) return kNothing;
    if (std::uint8_t* stem = recordAt(model, stemOffset)) writeStem(store::StemRec(stem), presenter.result());
    if (!all) return finish(model, kOne);
    {
        // The loops below move the edit row's own selection. The mark lives in this inner block so
        // that it is destroyed before finish, which works on the same row.
        model::ScorePositionMark keep(&model, store::kEditRow, true);
        const int row = store::kEditRow;
        for (int p = model.SelectRowPart(row, 0); p; p = model.SelectRowPart(row, store::kSelectNext))
            for (int g = model.SelectRowPage(row, 0); g; g = model.SelectRowPage(row, store::kSelectNext))
                for (int y = model.SelectRowSystem(row, 0); y; y = model.SelectRowSystem(row, store::kSelectNext))
                    for (int t = model.SelectRowStaff(row, 0); t; t = model.SelectRowStaff(row, store::kSelectNext)) {
                        // Starts at -1, ahead of the first record, so that the first FindNext does
                        // not skip a stem at the very beginning of the staff.
                        model::CRecordCursor each(&model, row, -1);
                        while (each.FindNext(tagWord("stem")) >= 0) {
                            std::uint8_t* d = each.GetDataSized(kStemBytes);
                            // A stem too short for the playback bytes is passed over; the search
                            // then goes on from it.
                            if (!d) continue;
                            // Read, change and write back: applyToStem replaces only the ticked
                            // kinds, and the rest of the stem's values return as they were read.
                            StemProperties stem = readStem(store::StemRec(d));
                            presenter.applyToStem(stem);
                            writeStem(store::StemRec(d), stem);
                        }
                    }
    }
    return finish(model, kAll);
}

int SymbolPropertyEditor::EditArpeggio(model::ScoreModel& model, int offset) {
    const store::ArpeggioRec r(recordAt(model, offset));
    if (!r || r.length() < kArpeggioBytes) return kNothing;
    // The dialog takes a byte but the record holds a word, so larger values are capped: 300 is
    // offered as 255. A plain cast would have turned it into 44.
    std::uint8_t value = std::uint8_t(std::min<int>(r.spreadWord(), 255));
    bool toAll = false;
    if (!m_runner.arpeggio(value, toAll)) return kNothing;
    // These identify the arpeggio's parts in other staves and must be read before the undo step
    // can move the record.
    const int id = r.linkId(), first = r.firstStaff(), last = r.lastStaff();
    if (!model.BeginUndoStep(toAll ? store::kLevelScorePart : kUndoStaffBlock)) return kNothing;
    if (toAll) {
        model::SetAllArpeggioValues(model, value);
        return finish(model, kAll);
    }
    // An arpeggio within one staff has no further parts, so the record at the offset is enough.
    if (first == last) {
        if (std::uint8_t* a = recordAt(model, offset)) store::ArpeggioRec(a).setSpreadWord(value);
        return finish(model, kOne);
    }
    // Across staves: every part of it, in each staff of the system it spans.
    {
        model::ScorePositionMark keep(&model, store::kEditRow, true);
        for (int t = model.SelectRowStaff(store::kEditRow, 0); t; t = model.SelectRowStaff(store::kEditRow, store::kSelectNext)) {
            model::CRecordCursor each(&model, store::kEditRow, -1);
            while (each.FindNext(tagWord("arpg")) >= 0) {
                const store::ArpeggioRec d(each.GetDataSized(kArpeggioBytes));
                // The link id and both staff numbers must agree for a record to count as part of
                // the same arpeggio. A record shorter than 24 bytes gives an empty d and is
                // skipped.
                if (d && d.linkId() == id && d.firstStaff() == first && d.lastStaff() == last) d.setSpreadWord(value);
            }
        }
    }
    return finish(model, kOne);
}

int SymbolPropertyEditor::EditTrill(model::ScoreModel& model, int offset) {
    const store::TrillRec r(recordAt(model, offset));
    // The playback value is byte 19, so the record must be at least 20 bytes long.
    if (!r || r.length() < 20) return kNothing;
    std::uint8_t byte = r.playback();
    bool toAll = false;
    if (!m_runner.trill(byte, toAll)) return kNothing;
    if (!model.BeginUndoStep(toAll ? store::kLevelScorePart : kUndoStaffBlock)) return kNothing;
    if (toAll) {
        model::SetAllTrillValues(model, byte);
        return finish(model, kAll);
    }
    if (std::uint8_t* t = recordAt(model, offset)) store::TrillRec(t).setPlayback(byte);
    return finish(model, kOne);
}

int SymbolPropertyEditor::EditMetronomeMark(model::ScoreModel& model, int offset) {
    const store::TempoMarkRec r(recordAt(model, offset));
    if (!r || r.length() < 20) return kNothing;
    int unit = r.unitWord(), bpm = r.beatsPerMinute();
    if (!m_runner.metronomeMark(unit, bpm)) return kNothing;
    if (!model.BeginUndoStep(kUndoStaffBlock)) return kNothing;
    if (std::uint8_t* m = recordAt(model, offset)) {
        const store::TempoMarkRec mark(m);
        // Zero or negative answers are replaced before the cast to an unsigned word, where -1
        // would become 65535: the unit falls back to 4 and the tempo to 120.
        mark.setUnitWord(std::uint16_t(unit > 0 ? unit : 4));
        mark.setBeatsPerMinute(std::uint16_t(bpm > 0 ? bpm : 120));
    }
    // Closes the step itself instead of calling finish: the tempo controller gets a warning here,
    // and the staff's controller windows are not removed.
    model.EndUndoStep(1);
    model.WarnTempoControllerStale();
    return kOne;
}

int SymbolPropertyEditor::EditTuplet(model::ScoreModel& model, int offset) {
    const store::TupletRec r(recordAt(model, offset));
    // The length must match exactly, unlike the minimum lengths asked of the other kinds.
    if (!r || r.length() != store::TupletRec::kLength) return kNothing;
    int count = r.shownNumber(), normal = r.inTimeOf();
    if (!m_runner.rhythmicGroup(count, normal)) return kNothing;
    if (!model.BeginUndoStep(kUndoStaffBlock)) return kNothing;
    // The tuplet's continuation records take the ratio with it.
    model::CTupletCursor tuplet(&model, store::kEditRow, offset);
    tuplet.SetRatio(count, normal);
    return finish(model, kOne);
}

}  // namespace dialogs
