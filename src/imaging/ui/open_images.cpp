/*
 * Opens an untitled image document through the shell's image template and moves the scanned pages
 * into it in order. Bilevel pages change polarity on the way, and the first page ends up current.
 */
#include "imaging/ui/open_images.h"

#include "framework/doc_template.h"
#include "framework/shell.h"
#include "imaging/bilevel_page.h"
#include "imaging/ops/convert.h"
#include "imaging/ui/image_doc.h"

namespace imaging::ui {

framework::Document* OpenImagesAsDocument(std::vector<RasterImage>&& pages) {
    // Moved out first, so the caller's vector gives up its pages even when null is returned below.
    std::vector<RasterImage> taken = std::move(pages);
    framework::DocTemplate* t = framework::shell().GetDocTemplate(framework::kImageKind);
    if (!t || taken.empty()) return nullptr;
    auto* doc = dynamic_cast<CImageDoc*>(t->openDocumentFile(QString()));
    if (!doc) return nullptr;
    for (RasterImage& page : taken) {
        // The document keeps its pages with a 1 bit black.
        if (page.GetBitCount() == 1) {
            ops::Invert(page);
            page.SetColour(0, 255, 255, 255);
            page.SetColour(1, 0, 0, 0);
            SetBilevelPolarity(page, PagePolarity::BlackIsOne);
        }
        // A refused page ends the loop; the pages already appended stay.
        if (!doc->AppendPage(std::move(page))) break;
    }
    if (doc->GetPageCount() == 0) return doc;
    doc->SetCurrentPage(0);
    doc->CommitPageEdit();
    framework::NotifyFrameDocType(framework::kImageKind);
    return doc;
}

}  // namespace imaging::ui
