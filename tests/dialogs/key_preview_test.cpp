// The Transpose sheet's preview drawn into an image: what is drawn in the text colour follows the
// mode, the signature grows with the key, and the clef moves the accidentals.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <optional>

#include "dialogs/operations/key_preview.h"
#include "model/music_font.h"
#include "support/music_font.h"

namespace dialogs {
namespace {

constexpr int kWidth = 160, kHeight = 80;
constexpr int kKeyStart = 2 + 32;  // the staff's inset plus the key's offset after a treble clef

class KeyPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xF0));
        palette.setColor(QPalette::Text, Qt::black);
    }
    QImage draw(KeyPreviewTarget target) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        PaintKeyPreview(painter, image.rect(), target, palette);
        return image;
    }
    // The box of the pixels drawn in the text colour within columns [x0, x1).
    struct Box {
        int left, top, right, bottom;
    };
    static std::optional<Box> inked(const QImage& image, int x0, int x1) {
        std::optional<Box> box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x1; ++x) {
                if (qGray(image.pixel(x, y)) > 60) continue;
                if (!box) box = Box{x, y, x, y};
                box->left = std::min(box->left, x), box->right = std::max(box->right, x);
                box->top = std::min(box->top, y), box->bottom = std::max(box->bottom, y);
            }
        return box;
    }
    QPalette palette;
};

TEST_F(KeyPreviewTest, PitchModeShowsAnEmptyFace) {
    const QImage image = draw({2, 1, 3});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(QColor(image.pixel(x, y)), QColor(0xC0, 0xC0, 0xF0)) << x << "," << y;
}

TEST_F(KeyPreviewTest, TheModesTargetIsDrawnInTheTextColourAndTheRestInGrey) {
    // Key mode: the signature in black, the clef grey.
    const QImage key = draw({1, 1, 3});
    EXPECT_FALSE(inked(key, 0, kKeyStart)) << "the clef is grey in Key mode";
    EXPECT_TRUE(inked(key, kKeyStart, kWidth)) << "the key is black in Key mode";
    // Clef mode: the clef in black, the signature grey.
    const QImage clef = draw({0, 1, 3});
    EXPECT_TRUE(inked(clef, 0, kKeyStart)) << "the clef is black in Clef mode";
    EXPECT_FALSE(inked(clef, kKeyStart, kWidth)) << "the key is grey in Clef mode";
    // The staff lines are grey in every mode, ten pixels apart from 20 above the middle.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(QColor(clef.pixel(kWidth - 10, kHeight / 2 - 20 + 10 * i)), QColor(Qt::gray)) << i;
}

TEST_F(KeyPreviewTest, TheSignatureFollowsTheKeyAndTheClef) {
    EXPECT_FALSE(inked(draw({1, 1, 0}), kKeyStart, kWidth)) << "C major draws no accidental";
    const std::optional<Box> one = inked(draw({1, 1, 1}), kKeyStart, kWidth);
    const std::optional<Box> four = inked(draw({1, 1, 4}), kKeyStart, kWidth);
    const std::optional<Box> seven = inked(draw({1, 1, 7}), kKeyStart, kWidth);
    ASSERT_TRUE(one && four && seven);
    EXPECT_LT(one->right, four->right);
    EXPECT_LT(four->right, seven->right);
    // F sharp on the top line stands higher than B flat on the middle line.
    const std::optional<Box> flat = inked(draw({1, 1, -1}), kKeyStart, kWidth);
    ASSERT_TRUE(flat);
    EXPECT_LT(one->top, flat->top);
    // Under the bass clef the first sharp sits one line space (10 pixels) lower.
    const std::optional<Box> bass = inked(draw({1, 2, 1}), kKeyStart, kWidth);
    ASSERT_TRUE(bass);
    EXPECT_EQ(bass->top - one->top, 10);
}

}  // namespace
}  // namespace dialogs
