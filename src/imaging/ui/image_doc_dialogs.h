// The small dialogs the image document asks through, as the program shows them: the angle of a
// free rotation, the threshold of Convert To B/W (with Preview), and the facts of a page.
#pragma once

#include "imaging/ui/image_doc.h"

namespace imaging::ui {

class QtImageDocUi : public ImageDocUi {
public:
    bool askRotation(double& angleDeg, int& mode) override;
    int askThreshold(int& threshold) override;
    int askLoadThreshold(int suggested) override;
    void showImageInfo(const RasterImage& page, int bitCount, const QString& path, int pageNumber) override;
};

}  // namespace imaging::ui
