// Tests that draw with the program's music font, as the engraved pages are drawn: skipped where
// the font package is not installed.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "model/music_font.h"
#include "support/music_font.h"

namespace recognition::test_fonts {

class MusicFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
    }
};

}  // namespace recognition::test_fonts
