// The image document: the pages (at most 32) of one black-and-white or grey page image, the
// current page with a one-step undo and redo, the floating selection the Selection tool moves,
// and the tool settings of the image editor. Pages are kept in the library's polarity (a 1 bit
// is black). Opens TIFF and BMP files (and PDF files, converted to a TIFF file beside them),
// saves TIFF (uncompressed, PackBits, Group 4) and BMP.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "framework/document.h"
#include "imaging/io/image_files.h"
#include "imaging/raster_image.h"
#include "platform/geometry.h"

namespace imaging::ui {

inline constexpr int kMaxPages = 32;

// Tools: the command id minus 96.
enum ImageTool : int { kToolSelection = 1, kToolLine = 2, kToolBrush = 3, kToolDeskew = 4, kToolZoom = 5 };
// Selection modes: how a floating selection is put down.
inline constexpr std::uint32_t kSelectOpaque = 0x00CC0020;
inline constexpr std::uint32_t kSelectTransparent = 0x008800C6;
inline constexpr std::uint32_t kPenBlack = 0x000000;
inline constexpr std::uint32_t kPenWhite = 0xFFFFFF;

// Commands of the image document.
namespace image_cmd {
inline constexpr int kDeletePage = 36, kPreviousPage = 32807, kNextPage = 32808;
inline constexpr int kFileSave = 57603, kFileSaveAs = 57604;
inline constexpr int kUndo = 57643, kRedo = 57644, kInvert = 32771;
inline constexpr int kRotateAny = 141, kRotateLeft = 142, kRotateRight = 143;
inline constexpr int kToolFirst = 97, kToolLast = 101;
inline constexpr int kPenBlackCmd = 32798, kPenWhiteCmd = 32802, kPenSwitch = 33173;
inline constexpr int kTransparent = 32797, kOpaque = 32801;
inline constexpr int kImageInfo = 32815, kConvertToBw = 34107;
}  // namespace image_cmd

// The dialogs the document asks through; tests script them, the program shows them.
class ImageDocUi {
public:
    virtual ~ImageDocUi() = default;
    // Rotate dialog: the angle in degrees and the mode (0 Clip, 1 Expand); false on Cancel.
    virtual bool askRotation(double& angleDeg, int& mode) = 0;
    // Thresholding dialog: 1 OK, 2 Preview (show the value, then ask again), 0 Cancel.
    virtual int askThreshold(int& threshold) = 0;
    // Thresholding dialog with its explanation, for a grey page a load must make black and white:
    // the chosen threshold after OK, else `suggested`.
    virtual int askLoadThreshold(int suggested) { return suggested; }
    // Image Info dialog for a page (1-based) of a file.
    virtual void showImageInfo(const RasterImage& page, int bitCount, const QString& path, int pageNumber) = 0;
};
// Cancels every dialog.
class NullImageDocUi : public ImageDocUi {
public:
    bool askRotation(double&, int&) override { return false; }
    int askThreshold(int&) override { return 0; }
    void showImageInfo(const RasterImage&, int, const QString&, int) override {}
};
ImageDocUi& imageDocUi();
// Installs the dialogs (not owned; null restores the null ones), also as the image panes'
// threshold asker; answers the previous ones.
ImageDocUi* installImageDocUi(ImageDocUi* ui);

// The wait cursor and "Please Wait..." in the message pane while a long image command works.
class BusyStatus {
public:
    BusyStatus();
    ~BusyStatus();
    BusyStatus(const BusyStatus&) = delete;
    BusyStatus& operator=(const BusyStatus&) = delete;
};

class CImageDoc : public framework::Document {
public:
    CImageDoc();
    ~CImageDoc() override;

    RasterImage* GetCurrentImage();
    RasterImage* GetPage(int index);
    int GetPageCount() const { return int(m_pages.size()); }
    int GetCurrentPageIndex() const { return m_nCurPage; }
    int SetCurrentPage(int index);
    void SetTool(int tool);
    int GetTool() const { return m_nTool; }
    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int width) { m_nLineWidth = width > 0 ? width : 1; }
    std::uint32_t GetPenColor() const { return m_crPenColor; }
    std::uint32_t GetSelectionRop() const { return m_dwSelectionRop; }
    io::ImageFormat GetSaveFormat() const { return m_nSaveFormat; }
    void SetSaveFormat(io::ImageFormat f) { m_nSaveFormat = f; }
    RasterImage* GetFloatImage() { return m_float ? &*m_float : nullptr; }
    bool HasUndo() const { return m_undo.has_value(); }
    bool HasRedo() const { return m_redo.has_value(); }

    int IsCurrentPageBlackWhite();
    int AreAllPagesBlackWhite() const;
    // Takes the image as the last page; 0 (the image stays with the caller) at 32 pages.
    int AppendPage(RasterImage&& image);
    // A copy of `image` replaces page `index`, or is appended when index is the page count.
    int SetPageImage(int index, const RasterImage& image);
    int SaveUndoImage();
    int DiscardFloatImage();
    // The rectangle (page pixels, right and bottom exclusive) becomes the floating image.
    int LiftSelection(platform::Rect r);
    // Takes `image` as the floating selection (a paste).
    void SetFloatImage(RasterImage&& image);
    int CropToRect(platform::Rect r, bool saveUndo);
    int RotateCurrentPage(int angleDeg, bool expand, bool saveUndo);
    // The two ends of a line drawn with the Deskew tool: the line becomes horizontal.
    int DeskewByLine(int x1, int y1, int x2, int y2);
    int CheckSaveFormat(bool chooseDefault, bool showMessage);
    // Save As: the path with the chosen filter's extension and the chosen format; false on Cancel.
    bool PromptSaveImageFile(QString& path, bool replace);
    // Replaces the current page (an edit of the view), marks modified and updates the views.
    void CommitPageEdit();

    // framework::Document
    void deleteContents() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool doSave(const QString& path, bool replace) override;

    // Commands.
    void OnDeletePage();
    void OnPageStep(int step);
    void OnUndo();
    void OnRedo();
    void OnInvert();
    void OnRotate(int command);
    void OnConvertToBw();
    void OnImageInfo();

    // The views drop their selection when the document switches pages without a floating image.
    std::function<void()> onDropSelection;

private:
    void installCommands();
    void pageSwitched();

    std::vector<RasterImage> m_pages;
    std::optional<RasterImage> m_float;
    std::optional<RasterImage> m_undo;
    std::optional<RasterImage> m_redo;
    int m_nCurPage = 0;
    int m_nTool = kToolSelection;
    int m_nLineWidth = 4;
    std::uint32_t m_crPenColor = kPenBlack;
    std::uint32_t m_dwSelectionRop = kSelectOpaque;
    io::ImageFormat m_nSaveFormat = 0;
};

// How many degrees the Deskew tool turns for a line: 360 - atan(dy / dx), rounded.
int DeskewAngle(int x1, int y1, int x2, int y2);

// Registers the image documents with their frame and view.
void registerImageDocuments();

}  // namespace imaging::ui
