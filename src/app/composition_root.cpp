#include "app/composition_root.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <utility>

#include "app/app_ui.h"
#include "app/application.h"
#include "app/check_message_box_dialog.h"
#include "app/dialog_hooks_install.h"
#include "app/document_dialogs_impl.h"
#include "app/first_paint.h"
#include "app/layout_services.h"
#include "app/niff_import_documents.h"
#include "app/palette_services.h"
#include "app/qt_services.h"
#include "app/qt_value_dialogs.h"
#include "app/score_app.h"
#include "app/score_document_services.h"
#include "app/score_midi_link.h"
#include "app/score_recognition.h"
#include "app/shell_resources.h"
#include "app/single_instance.h"
#include "app/startup_script.h"
#include "dialogs/operations/operations_dialogs.h"
#include "document/document_hooks_install.h"
#include "document/formats/standard_formats.h"
#include "framework/ui/qt_file_dialogs.h"
#include "imaging/ui/associate_images_dialog.h"
#include "imaging/ui/image_doc_dialogs.h"
#include "imaging/ui/image_view.h"
#include "imaging/ui/pdf_conversion_dialogs.h"
#include "midi/timer/timer_layer.h"
#include "midi/ui/midi_document.h"
#include "platform/file_names.h"
#include "platform/progress.h"
#include "platform/scoped_install.h"
#include "platform/ui/gui_keyboard.h"
#include "platform/ui/kept_picture.h"
#include "recognition/score/ui/recognition_dialogs.h"
#include "store/score_header.h"
#include "view/page_images.h"
#include "view/palette_bars.h"

namespace app {
namespace {

// A wiring step that is a call, run at its place among the services.
struct Step {
    template <class Call>
    explicit Step(Call call) {
        call();
    }
};

// An undoing step, run when the services end at its place.
struct AtEnd {
    std::function<void()> call;
    ~AtEnd() { call(); }
};

// The palettes' faces and the toolbar pictures are kept in the cache folder; the checks of kept
// pictures wait until the main window has been painted, each in an event of its own.
void afterFirstPaint(std::function<void()> check) {
    auto post = [check = std::move(check)] { QTimer::singleShot(0, qApp, check); };
    if (BeforeFirstPaint())
        WhenFirstPainted(std::move(post));
    else
        post();
}

// The score view's View > Image Information shows the image document's Image Info dialog.
class PageImageInfoDialog final : public view::PageImageInfoUi {
public:
    void showImageInfo(const imaging::RasterImage& image, int bitCount, const QString& path, int imagePage) override {
        imaging::ui::imageDocUi().showImageInfo(image, bitCount, path, imagePage);
    }
};

}  // namespace

// The services in the order they are made; they end in the reverse order.
struct CompositionRoot::Services {
    explicit Services(QApplication& application, InstanceChannel& channel) : application(application), channel(channel) {}

    QApplication& application;
    InstanceChannel& channel;

    // Message boxes, the beeper, the keyboard's state and the boxes with a "do not show again"
    // check: the platform's free functions (every subsystem's questions and warnings).
    QtMessageBoxes messageBoxes;
    QtBeeper beeper;
    DialogCheckMessageBoxes checkBoxes;
    platform::ScopedMessageBoxes scopedBoxes{messageBoxes};
    platform::ScopedBeeper scopedBeeper{beeper};
    platform::GuiKeyboardState keyboard;
    platform::ScopedKeyboard scopedKeyboard{keyboard};
    platform::ScopedCheckMessageBoxes scopedCheckBoxes{checkBoxes};

    // The progress dialog puts back the store's current score when an operation ends.
    Step currentScore{[] {
        platform::installCurrentScoreHooks(
            {[] { return reinterpret_cast<std::uintptr_t>(store::GetCurrentScoreHeader()); },
             [](std::uintptr_t h) { store::SetCurrentScoreHeader(reinterpret_cast<store::ScoreHeader*>(h)); }});
    }};

    // Playback: the MIDI clock layer bound at start-up, and the MIDI document kind.
    Step midiDocuments{[] {
        midi::registerTimerLayer();
        midi::registerMidiDocuments();
        // Page images: the image document kind (its dialogs and the windows of a PDF conversion follow).
        imaging::ui::registerImageDocuments();
    }};
    // The image document's recognition commands, the PDF conversion's windows and the Associate
    // Images dialog of the score view.
    recognition::score::RecognitionImageDocUi imageDocUi;
    Step imageDocUiInstalled{[this] { imaging::ui::installImageDocUi(&imageDocUi); }};
    imaging::ui::QtPdfConversionUi pdfConversionUi;
    Step pdfConversionUiInstalled{[this] { imaging::ui::installPdfConversionUi(&pdfConversionUi); }};
    imaging::ui::QtAssociateImagesUi associateImagesUi;
    Step associateImagesUiInstalled{[this] { view::installAssociateImagesUi(&associateImagesUi); }};
    PageImageInfoDialog pageImageInfo;
    platform::ScopedHooks<view::PageImageInfoUi> pageImageInfoInstalled{view::installPageImageInfoUi, &pageImageInfo};

    // The file and value dialogs of every document's commands.
    framework::QtFileDialogs fileDialogs;
    Step fileDialogsInstalled{[this] { framework::installFileDialogs(&fileDialogs); }};
    QtValueDialogs valueDialogs;
    Step valueDialogsInstalled{[this] { framework::installValueDialogs(&valueDialogs); }};

    // The ENF reader's calls into the score documents.
    document::DocumentEnfHooks enfHooks;
    platform::ScopedHooks<document::enf::EnfDocumentHooks> enfHooksInstalled{
        document::enf::installEnfDocumentHooks, &enfHooks};
    // The store's calls: every score document plays through its hidden MIDI document, and a new
    // version of a score moves its document's engine.
    ScopedScoreMidiLink scoreMidiLink;
    // The model's layout calls out: a measure's MIDI rebuilt after a tie, arpeggio or glissando
    // edit, ties shaped again when a staff is re-spaced or rescaled, the view's note insertion.
    ProgramLayoutServices layoutServices;
    platform::ScopedHooks<model::LayoutServices> layoutServicesInstalled{model::installLayoutServices,
                                                                         &layoutServices};
    // The score documents' calls into the subsystems built after them: the linked MIDI documents,
    // the page images (recognised pages find their image files again), System Manager copies, and
    // File > New asking for the score's settings unless a script answers. The sources File >
    // Recognize and File > Import join once the application holds their pending path.
    ScoreMidiLink midiLink;
    ScoreDocumentServices documentServices{{.midiLink = &midiLink, .pageImages = true, .copies = true}};
    platform::ScopedHooks<document::ScoreDocumentHooks> documentServicesInstalled{
        document::installScoreDocumentHooks, &documentServices};

    // The Transpose sheet and the Error Check window.
    dialogs::QtOperationsUi operationsUi;
    // The score window's dialog commands.
    ScopedDocumentDialogs documentDialogs;
    // Properties mode, print parts, Step Drawing.
    ScopedDialogHooks dialogHooks;
    // The shell's calls into the palettes, the MIDI link and the score documents.
    PaletteSubsystemServices subsystems;
    Step keptPictures{[] {
        view::KeepPaletteFaces(platform::keptPictureFolder(), afterFirstPaint);
        KeepCommandIcons(platform::keptPictureFolder(), afterFirstPaint);
    }};
    // Scripted answers and edits of a measured or checked start-up.
    StartupScript script;
    Step newDocumentDialog{[this] { documentServices.parts().newDocumentDialog = !script.active(); }};

    // The file formats File > Open, File > Import and the score documents' Save As offer.
    const document::FileFormats formats = document::formats::standardFormats();
    // The windows and the application shell.
    AppUi ui{subsystems};
    ScoreApp scoreApp{subsystems, ui, formats};
    Step uiApp{[this] { ui.setApp(&scoreApp); }};
    // File > Recognize and File > Import build their scores from the path the shell leaves them.
    RecognitionScoreSource recognition{scoreApp.pendingPath()};
    NiffImportScoreSource niffImport{scoreApp.pendingPath()};
    Step sources{[this] {
        documentServices.parts().recognition = &recognition;
        documentServices.parts().niffImport = &niffImport;
    }};
    AtEnd sourcesEnd{[this] {
        documentServices.parts().recognition = nullptr;
        documentServices.parts().niffImport = nullptr;
    }};

    // A second instance's path opens here; a critical error ends the run as the shell says.
    Step shellCallbacks{[this] {
        QObject::connect(&this->channel, &InstanceChannel::pathHandedOver, &this->application,
                         [this](const QString& path) { scoreApp.OnOpenFromSecondInstance(path); });
        if (auto* program = qobject_cast<Application*>(&this->application))
            program->setCriticalErrorHandler([this] { scoreApp.OnCriticalError(); });
    }};
};

CompositionRoot::CompositionRoot(QApplication& application, InstanceChannel& channel)
    : m_services(std::make_unique<Services>(application, channel)) {}

CompositionRoot::~CompositionRoot() = default;

ScoreApp& CompositionRoot::scoreApp() { return m_services->scoreApp; }
AppUi& CompositionRoot::ui() { return m_services->ui; }
StartupScript& CompositionRoot::script() { return m_services->script; }

}  // namespace app
