/*
 * Runs a conversion with its dialog and messages. It first checks that the document offers
 * something to convert, then asks for options and converts, repeating both while the layout has
 * too many pages and the user agrees to try again. The final status goes through tell, followed by
 * a warning if notes could not be placed.
 */
#include "conversion/midi_to_score/interactive_conversion.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace conversion::midi_to_score {
namespace {

constexpr std::uint32_t kErrorCaption = 24642;
constexpr std::uint32_t kTooManyTracksCaption = 24664;
constexpr std::uint32_t kNotesNotPlaced = 63190;

// Converted and Cancelled need no message, and TooManyPages has already been put to the user as a
// question in the loop of convertMidiDocument.
void tell(ConversionStatus status) {
    const QString text = QString::fromStdString(conversionMessage(status));
    switch (status) {
        case ConversionStatus::NothingToConvert:
            platform::MessageBoxText(text, platform::MessageIcon::None, platform::MessageButtons::Ok, kErrorCaption);
            break;
        case ConversionStatus::TooManyStaves:
            platform::MessageBoxText(text, platform::MessageIcon::None, platform::MessageButtons::Ok,
                                     kTooManyTracksCaption);
            break;
        case ConversionStatus::SingleVoiceOnMultiChannelTrack:
        case ConversionStatus::Failed:
            platform::MessageBoxText(text, platform::MessageIcon::Error);
            break;
        case ConversionStatus::Converted:
        case ConversionStatus::TooManyPages:
        case ConversionStatus::Cancelled: break;
    }
}

}  // namespace

ConversionResult convertMidiDocument(midi::CMidDoc& doc, model::ScoreModel& engine, const std::string& title,
                                     const OptionsAsker& askOptions, ConversionProgress* progress) {
    ConversionResult result;
    const midi::CMidiSequence& seq = doc.GetSequence();
    const int first = seq.FirstTrackIndex();
    // True for exactly one track: a first one exists and no other follows it.
    const bool singleTrack = first != midi::kNoTrack && seq.NextTrackIndex(first) == midi::kNoTrack;
    const int maxSystems = maxSystemsPerPage(doc, singleTrack);
    // Tested before the dialog opens, so the user is not asked for options that cannot lead to a
    // score.
    if (maxSystems == kNothingToOffer) {
        result.status = ConversionStatus::NothingToConvert;
        tell(result.status);
        return result;
    }
    // Lives outside the loop, so a reopened dialog starts from the choices made last.
    OptionsDialogState state(singleTrack, maxSystems);
    for (;;) {
        if (!askOptions(state)) {
            // Needed on later rounds too, where result still holds TooManyPages from the previous
            // attempt.
            result.status = ConversionStatus::Cancelled;
            return result;
        }
        result = convertMidiToScore(doc, state.options(), engine, title, progress);
        if (result.status != ConversionStatus::TooManyPages) break;
        const QString text = QString::fromStdString(conversionMessage(result.status));
        // Declining returns the TooManyPages result as it is, without a second message.
        if (platform::MessageBoxText(text, platform::MessageIcon::Question, platform::MessageButtons::OkCancel) !=
            platform::kIdOk)
            return result;
    }
    tell(result.status);
    // A score that lacks notes of the file is no silent success.
    if (result && result.report.notesNotPlaced > 0)
        platform::MessageBoxText(platform::formatString(kNotesNotPlaced, QString::number(result.report.notesNotPlaced)),
                                 platform::MessageIcon::Warning);
    return result;
}

}  // namespace conversion::midi_to_score
