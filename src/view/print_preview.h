// The print preview: the pages as they print, each drawn by the printing routine itself at the
// preview's resolution (the screen's dots per inch times the zoom). Scaling a drawing made for
// printer dots down to the screen thins staff lines and small glyphs below a pixel, and they
// vanish; drawn at the size they are shown, they keep the widths the page drawing gives them on
// screen.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QScrollArea;
class QAction;

namespace model {
class ScoreModel;
}

namespace view {

class CEMFView;

// Page `number` (1-based over every score part with `allParts`) drawn as it prints, on white, at
// `dpi` dots per inch; a null image when the page or its format does not exist.
QImage PrintedPageImage(model::ScoreModel& model, int viewRow, int number, double dpi, bool allParts = true);

class PrintPreview : public QDialog {
    Q_OBJECT
public:
    // exec() answers Accepted when the user asked to print from the preview.
    explicit PrintPreview(CEMFView& view, QWidget* parent = nullptr);

    int pageCount() const { return m_pages; }
    int page() const { return m_page; }
    void setPage(int number);
    // 1.0 shows a page at its size on paper.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    // The zoom at which the whole page fits the window.
    double fitZoom() const;
    // What the preview shows of the current page.
    const QImage& shownImage() const { return m_image; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void updateActions();

    CEMFView& m_view;
    int m_pages = 0;
    int m_page = 1;
    double m_zoom = 0;  // 0 until shown: then the page fits the window
    QImage m_image;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_readout = nullptr;
    QAction* m_next = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
};

}  // namespace view
