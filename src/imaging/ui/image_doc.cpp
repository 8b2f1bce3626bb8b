/*
 * Keeps the pages of an image document in memory and carries out the editor's commands on them,
 * along with opening and saving. installCommands ties the menu commands to the methods; a typical
 * edit copies the current page to the undo slot, changes the page in place, sets the modified flag
 * and tells the views. Undo and redo hold one image each and belong to the current page, so
 * switching or deleting pages through the commands empties both. Questions to the user go through
 * a replaceable dialog interface that refuses by default. Line width, pen colour and selection
 * mode are read from the program settings on construction and written back on destruction.
 */
#include "imaging/ui/image_doc.h"

#include <QApplication>
#include <QCursor>
#include <cmath>

#include "framework/doc_template.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "imaging/image_pane.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/rotate.h"
#include "imaging/ops/shear_rotate.h"
#include "imaging/ops/threshold.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "imaging/ui/pdf_conversion_dialogs.h"
#include "platform/app_settings.h"
#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace imaging::ui {

namespace {

constexpr std::uint32_t kPleaseWaitId = 63056, kReadyId = 57345;
constexpr std::uint32_t kCannotOpenId = 63052, kCompressedBmpId = 63057;
constexpr std::uint32_t kGreyAsG4Id = 63058, kMultiPageBmpId = 63059, kSaveFailedId = 24680;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Stands in when no dialogs are installed, so g_ui is never null and callers need no check.
NullImageDocUi g_nullUi;
ImageDocUi* g_ui = &g_nullUi;

struct SaveFilter {
    const char* text;
    io::ImageFormat format;
    const char* extension;
};
// The position in this table plus one is the filter number in the save dialog, so the order
// matters. PromptSaveImageFile counts on four entries and on the leading dot of the extension.
constexpr SaveFilter kSaveFilters[] = {
    {"Tiff Uncompressed (*.tif)", io::kFormatTiffNone, ".TIF"},
    {"Tiff Packbits (*.tif)", io::kFormatTiffPackBits, ".TIF"},
    {"Tiff CCITT G4 (*.tif)", io::kFormatTiffG4, ".TIF"},
    {"Bitmap (*.bmp)", io::kFormatBmp, ".BMP"},
};

// The text after the last '.', when that '.' is not the first character.
QString extensionOf(const QString& path) {
    const int dot = path.lastIndexOf('.');
    return dot > 0 ? path.mid(dot + 1) : QString();
}

}  // namespace

ImageDocUi& imageDocUi() { return *g_ui; }
// Answers null when the default dialogs were in place, so the result can be handed back later to
// restore the former state.
ImageDocUi* installImageDocUi(ImageDocUi* ui) {
    ImageDocUi* previous = g_ui == &g_nullUi ? nullptr : g_ui;
    g_ui = ui ? ui : &g_nullUi;
    // Looks the dialogs up at the time of the call instead of capturing `ui`.
    if (ui) SetPaneThresholdAsker([](const RasterImage&, int suggested) { return imageDocUi().askLoadThreshold(suggested); });
    else SetPaneThresholdAsker({});
    return previous;
}

// An override cursor needs a QApplication, hence the test for programs that run without one. Qt
// stacks these cursors, so the destructor has to take off exactly the one set here.
BusyStatus::BusyStatus() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setOverrideCursor(Qt::WaitCursor);
    framework::shell().setStatusText(0, platform::loadQString(kPleaseWaitId));
}

BusyStatus::~BusyStatus() {
    framework::shell().setStatusText(0, platform::loadQString(kReadyId));
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
}

// Stored values are checked before use: a width of 0 becomes 1, and an unknown selection mode or
// colour falls back to opaque or black.
CImageDoc::CImageDoc() {
    const auto& blob = platform::programSettings().imageDocument;
    m_nLineWidth = std::max(1, int(blob.u8(3)));
    m_dwSelectionRop = blob.u32(4) == kSelectTransparent ? kSelectTransparent : kSelectOpaque;
    m_crPenColor = blob.u32(8) == kPenWhite ? kPenWhite : kPenBlack;
    installCommands();
}

CImageDoc::~CImageDoc() {
    auto& blob = platform::programSettings().imageDocument;
    blob.setU8(2, std::uint8_t(m_nTool));
    // Stored in a single byte, so it is clamped first: a width of 300 is kept as 255, where a
    // plain cast would give 44.
    blob.setU8(3, std::uint8_t(std::clamp(m_nLineWidth, 1, 255)));
    blob.setU32(4, m_dwSelectionRop);
    blob.setU32(8, m_crPenColor);
}

RasterImage* CImageDoc::GetCurrentImage() { return GetPage(m_nCurPage); }

// Answers null for an index out of range. The pointer leads into m_pages, so adding or deleting a
// page can invalidate it.
RasterImage* CImageDoc::GetPage(int index) {
    return index >= 0 && index < GetPageCount() ? &m_pages[std::size_t(index)] : nullptr;
}

// Moves the index only; the undo images stay and the views are not told. OnPageStep uses
// pageSwitched for those steps.
int CImageDoc::SetCurrentPage(int index) {
    if (index < 0 || index >= GetPageCount()) return 0;
    m_nCurPage = index;
    return 1;
}

void CImageDoc::SetTool(int tool) {
    m_nTool = tool;
    updateAllViews(nullptr);
}

// Answers 0 both for a grey page and when there is no page.
int CImageDoc::IsCurrentPageBlackWhite() {
    const RasterImage* page = GetCurrentImage();
    return page && page->GetBitCount() == 1 ? 1 : 0;
}

// A document without pages counts as black and white, since no page speaks against it.
int CImageDoc::AreAllPagesBlackWhite() const {
    for (const RasterImage& p : m_pages)
        if (p.GetBitCount() != 1) return 0;
    return 1;
}

// An empty image is refused too. The move happens after the checks, so a refused image is still
// intact for the caller.
int CImageDoc::AppendPage(RasterImage&& image) {
    if (GetPageCount() >= kMaxPages || image.IsEmpty()) return 0;
    m_pages.push_back(std::move(image));
    return 1;
}

// With 5 pages, index 4 replaces the last one, 5 appends and 6 is refused. The copy is made before
// m_pages changes, so a failed copy leaves the document as it was, and `image` may itself be one
// of the pages.
int CImageDoc::SetPageImage(int index, const RasterImage& image) {
    if (index < 0 || index > GetPageCount() || index >= kMaxPages) return 0;
    RasterImage copy;
    if (CopyImage(copy, image) != kImageOk) return 0;
    if (index < GetPageCount()) m_pages[std::size_t(index)] = std::move(copy);
    else m_pages.push_back(std::move(copy));
    return 1;
}

// Clears both slots before copying: a new edit ends the chance to redo, and after a failure there
// is no older image left that undo could bring back by mistake.
int CImageDoc::SaveUndoImage() {
    m_redo.reset();
    m_undo.reset();
    const RasterImage* page = GetCurrentImage();
    if (!page) return 0;
    RasterImage copy;
    if (CopyImage(copy, *page) != kImageOk) return 0;
    m_undo = std::move(copy);
    return 1;
}

int CImageDoc::DiscardFloatImage() {
    if (!m_float) return 0;
    m_float.reset();
    updateAllViews(nullptr);
    return 1;
}

// Copies the rectangle into the float and leaves the page's own pixels alone. The undo slot
// receives the page as it is at this moment, and an earlier float is dropped even when the new cut
// fails.
int CImageDoc::LiftSelection(platform::Rect r) {
    m_float.reset();
    SaveUndoImage();
    const RasterImage* page = GetCurrentImage();
    if (!page) return 0;
    RasterImage cut = ops::CropImage(*page, r.left, r.top, r.width(), r.height());
    if (cut.IsEmpty()) return 0;
    m_float = std::move(cut);
    setModifiedFlag(true);
    updateAllViews(nullptr);
    return 1;
}

// An empty image removes the float. Neither the modified flag nor the views are handled here, so
// that falls to the caller.
void CImageDoc::SetFloatImage(RasterImage&& image) {
    if (image.IsEmpty()) m_float.reset();
    else m_float = std::move(image);
}

// With a float present, the page becomes the float and the rectangle merely has to be non-empty;
// otherwise the rectangle is cut from the page first. Callers that already saved an undo image
// pass saveUndo as false, because a second copy would overwrite the first.
int CImageDoc::CropToRect(platform::Rect r, bool saveUndo) {
    if (r.width() <= 0 || r.height() <= 0) return 0;
    if (saveUndo && !SaveUndoImage()) return 0;
    RasterImage* page = GetCurrentImage();
    if (!page) return 0;
    if (!m_float) {
        RasterImage cut = ops::CropImage(*page, r.left, r.top, r.width(), r.height());
        if (cut.IsEmpty()) return 0;
        m_float = std::move(cut);
    }
    *page = std::move(*m_float);
    m_float.reset();
    setModifiedFlag(true);
    updateAllViews(nullptr);
    return 1;
}

// Takes one of three ways: a black-and-white page that may grow is rotated directly, one that
// keeps its size goes through shears, and a grey page is rotated and then cut back if it must keep
// its size. The sign of the angle differs between these calls, so a change to one does not carry
// over to the others.
int CImageDoc::RotateCurrentPage(int angleDeg, bool expand, bool saveUndo) {
    BusyStatus busy;
    if (saveUndo) SaveUndoImage();
    RasterImage* page = GetCurrentImage();
    if (!page) return 0;
    bool ok = true;
    if (page->GetBitCount() == 1) {
        if (expand) {
            ok = ops::RotateImageInPlace(*page, angleDeg) == kImageOk;
        } else {
            // The shears fill with 1 bits: white once the page is inverted.
            ops::Invert(*page);
            ok = ops::ShearRotateImage(*page, -angleDeg, true) == 1;
            ops::Invert(*page);
        }
    } else {
        // Read before the turn, which can change the page's size.
        const int oldWidth = page->GetWidth(), oldHeight = page->GetHeight();
        ok = ops::RotateImageInPlace(*page, -angleDeg) == kImageOk;
        if (ok && !expand) {
            // Centres the old size in the turned image: a page 1000 wide that grew to 1200 is cut
            // from 100 to 1100.
            const int left = (page->GetWidth() - oldWidth) / 2, top = (page->GetHeight() - oldHeight) / 2;
            ok = CropToRect({left, top, left + oldWidth, top + oldHeight}, false) == 1;
        }
    }
    setModifiedFlag(true);
    updateAllViews(nullptr);
    return ok ? 1 : 0;
}

// Swapping the two ends changes nothing, as dy / dx stays the same. A line from (0, 0) to (100,
// 10) has an angle of about 5.71 degrees, so e is 354.29 and the result 354; from (0, 10) to (100,
// 0) it is 365.71, giving 366. The ends must not coincide, since 0 / 0 has no angle to convert.
int DeskewAngle(int x1, int y1, int x2, int y2) {
    const double e = 360.0 - std::atan(double(y2 - y1) / double(x2 - x1)) * kDegreesPerRadian;
    const double whole = std::floor(e);
    return int(e - whole > 0.5 ? whole + 1 : whole);
}

int CImageDoc::DeskewByLine(int x1, int y1, int x2, int y2) {
    // A level line needs no turn and an upright one is not accepted; both end here, before the
    // undo slot is touched.
    if (x1 == x2 || y1 == y2) {
        updateAllViews(nullptr);
        return 0;
    }
    const int f = DeskewAngle(x1, y1, x2, y2);
    // The undo image is required here, and RotateCurrentPage is then told not to save another. Its
    // `expand` is false as well, so the page keeps its size.
    if (!SaveUndoImage()) return 0;
    const int r = RotateCurrentPage(-f, false, false);
    setModifiedFlag(true);
    updateAllViews(nullptr);
    return r;
}

// Answers 1 when m_nSaveFormat can hold the present pages. G4 takes black-and-white pages only,
// and BMP takes exactly one page.
int CImageDoc::CheckSaveFormat(bool chooseDefault, bool showMessage) {
    if (chooseDefault) m_nSaveFormat = GetPageCount() <= 1 ? io::kFormatTiffPackBits : io::kFormatTiffG4;
    const auto refuse = [showMessage](std::uint32_t id) {
        if (showMessage) platform::MessageBoxById(id, platform::MessageIcon::None);
        return 0;
    };
    switch (m_nSaveFormat) {
        case io::kFormatTiffNone:
        case io::kFormatTiffPackBits: return 1;
        case io::kFormatTiffG4: return AreAllPagesBlackWhite() ? 1 : refuse(kGreyAsG4Id);
        case io::kFormatBmp: return GetPageCount() == 1 ? 1 : refuse(kMultiPageBmpId);
        default:
            // A format that cannot be saved, such as the initial 0, is replaced by a usable one
            // but still answered with 0, so doSave opens the dialog with the replacement
            // preselected.
            m_nSaveFormat = GetPageCount() > 1 && AreAllPagesBlackWhite() ? io::kFormatTiffG4 : io::kFormatTiffPackBits;
            return 0;
    }
}

bool CImageDoc::PromptSaveImageFile(QString& path, bool replace) {
    QString name = path.isEmpty() ? pathName() : path;
    // Strips folder and last extension for the suggestion: "/a/scan.old.tif" becomes "scan.old".
    name = name.mid(name.lastIndexOf('/') + 1);
    if (const int dot = name.lastIndexOf('.'); dot >= 0) name.truncate(dot);
    if (replace && name.isEmpty()) name = title();
    framework::FileDialogRequest request;
    request.fileName = name;
    request.folder = platform::programSettings().dirSaveImage;
    // Filter numbers start at 1, so 2 means PackBits; it stays when the current format matches no
    // filter.
    request.filterIndex = 2;
    for (int i = 0; i < 4; ++i) {
        request.filters << QString::fromLatin1(kSaveFilters[i].text);
        if (kSaveFilters[i].format == m_nSaveFormat) request.filterIndex = i + 1;
    }
    request.defaultExtension = QString::fromLatin1(kSaveFilters[request.filterIndex - 1].extension + 1).toLower();
    const QString chosen = framework::fileDialogs().saveFile(request);
    if (chosen.isEmpty()) return false;
    // Read again after the dialog and clamped, so the table index stays between 0 and 3.
    const int index = std::clamp(request.filterIndex, 1, 4) - 1;
    // Without a slash lastIndexOf gives -1, for which left() would return the whole name; the
    // lower bound of 0 yields an empty folder instead.
    platform::programSettings().dirSaveImage = chosen.left(std::max(0, int(chosen.lastIndexOf('/'))));
    m_nSaveFormat = kSaveFilters[index].format;
    QString base = chosen;
    // Cuts a dot only within the file name, so the folder in "/a.b/scan" is left alone. The
    // filter's extension then replaces a typed one: "scan.bmp" saved with a TIFF filter becomes
    // "scan.TIF".
    if (const int dot = base.lastIndexOf('.'); dot > base.lastIndexOf('/')) base.truncate(dot);
    path = base + QString::fromLatin1(kSaveFilters[index].extension);
    return true;
}

void CImageDoc::CommitPageEdit() {
    setModifiedFlag(true);
    updateAllViews(nullptr);
}

// m_nCurPage keeps its value; GetPage answers null for it as long as there are no pages.
void CImageDoc::deleteContents() {
    m_pages.clear();
    m_float.reset();
    m_undo.reset();
    m_redo.reset();
}

// Answers true only when this document itself now holds the pages. The PDF branch therefore
// answers false even after a successful conversion, because the TIFF is opened through the shell.
bool CImageDoc::onOpenDocument(const QString& path) {
    if (extensionOf(path).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        // The PDF becomes a TIFF file beside it, which opens as a document of its own.
        const QString tiff = path.left(path.lastIndexOf('.') + 1) + QLatin1String("tif");
        if (pdf::ConvertPdfToTiff(platform::fileNameBytes(path), platform::fileNameBytes(tiff), pdfConversionUi()))
            framework::shell().OpenDocumentFile(tiff);
        return false;
    }
    // Through the name's own bytes: a name that is not UTF-8 reaches the file it names.
    platform::FileLoadFailure failure;
    // Tested before deleteContents, so a file that cannot be opened leaves the present pages in
    // place.
    if (!platform::openRegularFile(platform::fileNameBytes(path), failure).isOpen()) {
        platform::MessageBoxById(kCannotOpenId, platform::MessageIcon::Warning);
        return false;
    }
    deleteContents();
    setModifiedFlag(false);
    io::ImageFormat format = 0;
    std::optional<RasterImageList> list = io::LoadImageList(platform::fileNameBytes(path), &format);
    bool ok = list.has_value() && list->GetImageCount() > 0;
    if (ok) {
        m_nSaveFormat = format;
        // Pages beyond kMaxPages are not taken over.
        const int count = std::min(list->GetImageCount(), kMaxPages);
        for (int i = 0; i < count && ok; ++i) {
            const RasterImage& p = list->GetListImage(i);
            // A crop at full size serves as the copy, which the document then owns independently
            // of the loaded list.
            RasterImage copy = ops::CropImage(p, 0, 0, p.GetWidth(), p.GetHeight());
            ok = !copy.IsEmpty();
            if (ok) m_pages.push_back(std::move(copy));
        }
    }
    // A single failed page discards those already copied, so the document never keeps part of a
    // file. `format` may be set even though loading failed, and it selects the message.
    if (!ok) {
        m_pages.clear();
        platform::MessageBoxById(format == io::kFormatCompressedBmp ? kCompressedBmpId : kCannotOpenId,
                                 platform::MessageIcon::Warning);
        return false;
    }
    m_nCurPage = 0;
    // The transparent mode is offered for black-and-white pages only, so a grey first page resets
    // it.
    if (!IsCurrentPageBlackWhite()) m_dwSelectionRop = kSelectOpaque;
    framework::NotifyFrameDocType(framework::kImageKind);
    return true;
}

bool CImageDoc::onSaveDocument(const QString& path) {
    std::vector<const RasterImage*> pages;
    // Passes pointers to the pages instead of copies; m_pages must not change until the save
    // returns.
    for (const RasterImage& p : m_pages) pages.push_back(&p);
    if (io::SaveImageArray(platform::fileNameBytes(path), pages, m_nSaveFormat) != kImageOk) return false;
    setModifiedFlag(false);
    return true;
}

// With `replace` the document takes on the new path; without it the file is written and the
// document keeps its own path.
bool CImageDoc::doSave(const QString& given, bool replace) {
    if (!GetCurrentImage()) return false;
    QString path = given;
    // An empty path means Save As or a first save: the default format is set for the dialog and
    // the check's answer is ignored through the comma operator. With a path, the dialog opens only
    // if the current format does not fit the pages.
    bool needDialog = path.isEmpty() ? (CheckSaveFormat(true, false), true) : !CheckSaveFormat(false, true);
    for (;;) {
        if (needDialog) {
            if (!PromptSaveImageFile(path, replace)) return false;
            // A format that does not fit brings the dialog up again, now suggesting the name just
            // chosen; the loop ends on Cancel, on a save or on a failed write.
            if (!CheckSaveFormat(false, true)) continue;
        }
        if (!onSaveDocument(path)) {
            platform::MessageBoxById(kSaveFailedId, platform::MessageIcon::Warning);
            return false;
        }
        if (replace) setPathName(path);
        return true;
    }
}

// Expects m_nCurPage to be the new page already, since the black-and-white test looks at it. The
// undo images show the page just left and would overwrite the new one if kept. A float survives
// the switch, and in that case the views keep their selection.
void CImageDoc::pageSwitched() {
    if (!m_float && onDropSelection) onDropSelection();
    m_undo.reset();
    m_redo.reset();
    if (!IsCurrentPageBlackWhite()) m_dwSelectionRop = kSelectOpaque;
    updateAllViews(nullptr);
}

void CImageDoc::OnDeletePage() {
    // The last remaining page cannot be deleted.
    if (GetPageCount() < 2) return;
    m_pages.erase(m_pages.begin() + m_nCurPage);
    // The following page moves into the freed index, so the index usually stays; deleting the
    // third of three pages goes back to the first.
    if (m_nCurPage >= GetPageCount()) m_nCurPage = 0;
    m_undo.reset();
    m_redo.reset();
    setModifiedFlag(true);
    updateAllViews(nullptr);
}

void CImageDoc::OnPageStep(int step) {
    const int target = m_nCurPage + step;
    if (target < 0 || target >= GetPageCount()) return;
    BusyStatus busy;
    m_nCurPage = target;
    pageSwitched();
}

// Moves the page into the redo slot and the undo image into the page, without copying pixels.
// OnRedo does the reverse, so the two can alternate as long as no new edit calls SaveUndoImage.
void CImageDoc::OnUndo() {
    RasterImage* page = GetCurrentImage();
    if (!page || !m_undo) return;
    m_redo = std::move(*page);
    *page = std::move(*m_undo);
    m_undo.reset();
    updateAllViews(nullptr);
}

void CImageDoc::OnRedo() {
    RasterImage* page = GetCurrentImage();
    if (!page || !m_redo) return;
    m_undo = std::move(*page);
    *page = std::move(*m_redo);
    m_redo.reset();
    updateAllViews(nullptr);
}

void CImageDoc::OnInvert() {
    RasterImage* page = GetCurrentImage();
    if (!page) return;
    BusyStatus busy;
    // Has to come before Invert, which changes the page in place.
    SaveUndoImage();
    if (ops::Invert(*page) != kImageOk) return;
    setModifiedFlag(true);
    updateAllViews(nullptr);
}

void CImageDoc::OnRotate(int command) {
    if (!GetCurrentImage()) return;
    // A quarter turn looks the same on both kinds of page: the grey path turns the other way.
    const int sign = IsCurrentPageBlackWhite() ? 1 : -1;
    // Quarter turns always expand, because width and height change places.
    if (command == image_cmd::kRotateLeft) {
        RotateCurrentPage(90 * sign, true, true);
    } else if (command == image_cmd::kRotateRight) {
        RotateCurrentPage(-90 * sign, true, true);
    } else {
        double angle = 45.0;
        int mode = 1;
        if (!imageDocUi().askRotation(angle, mode) || (mode != 0 && mode != 1)) return;
        // Drops the fraction: 12.7 turns by 12 degrees, and anything between -1 and 1 does
        // nothing.
        const int whole = int(angle);
        if (whole != 0) RotateCurrentPage(whole, mode == 1, true);
    }
}

// Asks for a threshold until the user accepts or cancels. While a preview is shown, the page holds
// the black-and-white result and `setAside` the grey original. The threshold is passed by
// reference, so the next round starts from the value last chosen.
void CImageDoc::OnConvertToBw() {
    RasterImage* page = GetCurrentImage();
    if (!page || page->GetBitCount() == 1) return;
    int threshold = ops::OtsuThreshold(*page);
    std::optional<RasterImage> setAside;
    const auto takeBackPreview = [&] {
        if (!setAside) return;
        *GetCurrentImage() = std::move(*setAside);
        setAside.reset();
    };
    for (;;) {
        const int answer = imageDocUi().askThreshold(threshold);
        const bool previewed = setAside.has_value();
        // The grey page goes back before any answer is acted on. A second preview or the final
        // conversion thus starts from the original, and the undo image is grey too.
        takeBackPreview();
        if (answer == 2) {
            BusyStatus busy;
            RasterImage preview;
            if (ops::ThresholdToBilevel(preview, *GetCurrentImage(), threshold) != kImageOk) return;
            // The preview is computed in full before the grey page is moved out, so a failed
            // conversion does not disturb the page.
            setAside = std::move(*GetCurrentImage());
            *GetCurrentImage() = std::move(preview);
            updateAllViews(nullptr);
            continue;
        }
        if (answer == 1) {
            BusyStatus busy;
            RasterImage bw;
            if (ops::ThresholdToBilevel(bw, *GetCurrentImage(), threshold) != kImageOk) return;
            // Saved while the page is still grey; if that fails, the conversion is not carried
            // out.
            if (!SaveUndoImage()) return;
            *GetCurrentImage() = std::move(bw);
            setModifiedFlag(true);
        }
        // Cancelling after a preview needs a redraw to show the grey page again; without a preview
        // nothing on screen has changed.
        if (answer == 1 || previewed) updateAllViews(nullptr);
        return;
    }
}

void CImageDoc::OnImageInfo() {
    RasterImage* page = GetCurrentImage();
    if (!page) return;
    const int bits = page->GetBitCount();
    if (bits == 1) {
        imageDocUi().showImageInfo(*page, bits, pathName(), m_nCurPage + 1);
        return;
    }
    RasterImage bw;
    // The dialog receives a temporary black-and-white version made with the Otsu threshold, along
    // with the bit count of the real page. The document's own page is left as it is.
    if (ops::ThresholdToBilevel(bw, *page, ops::OtsuThreshold(*page)) != kImageOk) return;
    imageDocUi().showImageInfo(bw, bits, pathName(), m_nCurPage + 1);
}

// Each command gets a handler and, except for Save As, a second function that sets the state of
// its menu item. The handlers capture `this`.
void CImageDoc::installCommands() {
    using namespace image_cmd;
    auto& c = commands();
    // Save and Save As as in the other documents: Save while there are changes to keep.
    c.on(kFileSave, [this] { doSave(pathName(), true); }, [this](framework::CommandUpdate& u) { u.enable(isModified()); });
    // The empty path makes doSave ask for a name in every case.
    c.on(kFileSaveAs, [this] { doSave(QString(), true); });
    c.on(kDeletePage, [this] { OnDeletePage(); }, [this](framework::CommandUpdate& u) { u.enable(GetPageCount() >= 2); });
    c.on(kNextPage, [this] { OnPageStep(1); },
         [this](framework::CommandUpdate& u) { u.enable(m_nCurPage + 1 < GetPageCount()); });
    c.on(kPreviousPage, [this] { OnPageStep(-1); }, [this](framework::CommandUpdate& u) { u.enable(m_nCurPage > 0); });
    c.on(kUndo, [this] { OnUndo(); }, [this](framework::CommandUpdate& u) { u.enable(m_undo.has_value()); });
    c.on(kRedo, [this] { OnRedo(); }, [this](framework::CommandUpdate& u) { u.enable(m_redo.has_value()); });
    // Inverting and rotating work on the page and not on the float, so they are disabled while one
    // is present.
    const auto noFloat = [this](framework::CommandUpdate& u) { u.enable(!m_float && GetCurrentImage()); };
    c.on(kInvert, [this] { OnInvert(); }, noFloat);
    for (int id : {kRotateAny, kRotateLeft, kRotateRight}) c.on(id, [this, id] { OnRotate(id); }, noFloat);
    // Command ids 97 to 101 become tools 1 to 5.
    c.onRange(kToolFirst, kToolLast, [this](int id) { SetTool(id - 96); }, [this](framework::CommandUpdate& u) {
        u.enable();
        u.setRadio(u.id == m_nTool + 96);
    });
    c.on(kPenBlackCmd, [this] { m_crPenColor = kPenBlack; }, [this](framework::CommandUpdate& u) {
        u.enable();
        u.setRadio(m_crPenColor == kPenBlack);
    });
    c.on(kPenWhiteCmd, [this] { m_crPenColor = kPenWhite; }, [this](framework::CommandUpdate& u) {
        u.enable();
        u.setRadio(m_crPenColor == kPenWhite);
    });
    // Flips between the two colours: 0x000000 becomes 0xFFFFFF and back. This works because the
    // constructor and the commands set no other value.
    c.on(kPenSwitch, [this] { m_crPenColor ^= 0xFFFFFF; }, [this](framework::CommandUpdate& u) {
        u.enable();
        u.setCheck(m_crPenColor == kPenBlack);
    });
    // Builds the state function for one selection mode. `rop` is captured by value, as the
    // parameter is gone by the time the menu asks.
    const auto mode = [this](std::uint32_t rop) {
        return [this, rop](framework::CommandUpdate& u) {
            u.enable(IsCurrentPageBlackWhite() == 1);
            u.setRadio(m_dwSelectionRop == rop);
        };
    };
    c.on(kTransparent, [this] { m_dwSelectionRop = kSelectTransparent; updateAllViews(nullptr); }, mode(kSelectTransparent));
    c.on(kOpaque, [this] { m_dwSelectionRop = kSelectOpaque; updateAllViews(nullptr); }, mode(kSelectOpaque));
    c.on(kImageInfo, [this] { OnImageInfo(); }, [](framework::CommandUpdate& u) { u.enable(); });
    c.on(kConvertToBw, [this] { OnConvertToBw(); },
         [this](framework::CommandUpdate& u) { u.enable(GetCurrentImage() && !IsCurrentPageBlackWhite()); });
}

}  // namespace imaging::ui
