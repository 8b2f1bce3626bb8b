// Settings by string id: key splitting, blob defaults and the reset rule.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>

#include "platform/strings.h"
#include "resources/blobs.h"
#include "support/fakes.h"

namespace platform {
namespace {

// Exercises settings that are addressed by a string id, whose text supplies the section, the entry
// and a default. Integers, rectangles and binary blobs are stored under such ids in one current
// settings file, which the fixture switches for each test. A missing integer falls back to the
// default in the text, while LoadSettingBlob falls back to a resource with the same id. The reset
// test also drives the fake keyboard and beeper.
constexpr std::uint32_t kVersionId = 2;
constexpr std::uint32_t kApplicationSettingsId = 10;

// Each test gets an empty settings file of its own.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { useSettingsFile(m_dir.filePath("s.ini")); }
    // Moves the settings off s.ini while the folder still exists; m_dir deletes it when the
    // fixture is destroyed.
    void TearDown() override { useSettingsFile(m_dir.filePath("unused.ini")); }
    QTemporaryDir m_dir;
    testing_support::FakeServices m_services;
};

TEST_F(SettingsTest, SplitSettingKeyRepeatsTheLastPartWhenNewlinesAreMissing) {
    SettingKey k;
    ASSERT_TRUE(SplitSettingKey(kVersionId, k));  // "Settings\nINIVersion\n0"
    EXPECT_EQ(k.section, "Settings");
    EXPECT_EQ(k.entry, "INIVersion");
    EXPECT_EQ(k.defaultValue, "0");

    ASSERT_TRUE(SplitSettingKey(1, k));  // "Velmora": no newline at all
    // Without a newline the whole text serves as section, entry and default.
    EXPECT_EQ(k.section, "Velmora");
    EXPECT_EQ(k.entry, "Velmora");
    EXPECT_EQ(k.defaultValue, "Velmora");

    EXPECT_FALSE(SplitSettingKey(0xFFFFFF, k));
    // A failed split also clears the key, which still held "Velmora" from the call before.
    EXPECT_TRUE(k.section.isEmpty());
}

TEST_F(SettingsTest, StoredBlobShorterThanTheDefaultKeepsTheDefaultTail) {
    std::array<std::uint8_t, 28> blob{};
    auto defaults = resources::findBlob(kApplicationSettingsId);
    ASSERT_EQ(defaults.size(), 28u);

    std::array<std::uint8_t, 20> shorter;
    shorter.fill(0xAA);
    ASSERT_TRUE(SetSettingBinary(kApplicationSettingsId, shorter));
    // Bytes 0 to 19 come from the stored value and 20 to 27 from the resource.
    LoadSettingBlob(kApplicationSettingsId, blob);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(blob[i], 0xAA) << i;
    for (int i = 20; i < 28; ++i) EXPECT_EQ(blob[i], defaults[i]) << i;

    std::array<std::uint8_t, 40> longer;
    longer.fill(0x55);
    ASSERT_TRUE(SetSettingBinary(kApplicationSettingsId, longer));
    blob.fill(0);
    // Of the 40 stored bytes only the 28 that fit the destination are taken.
    LoadSettingBlob(kApplicationSettingsId, blob);
    for (auto b : blob) EXPECT_EQ(b, 0x55);
}

TEST_F(SettingsTest, MissingBlobTakesTheResourceDefault) {
    std::array<std::uint8_t, 28> blob;
    // A filler that is neither zero nor the expected default, so a byte the load failed to write
    // shows up.
    blob.fill(0xEE);
    LoadSettingBlob(kApplicationSettingsId, blob);
    EXPECT_EQ(blob[0], 0xB7);  // option bits 0x067DFDB7, little-endian
    EXPECT_EQ(blob[3], 0x06);
    EXPECT_EQ(blob[4], 1);
    EXPECT_EQ(blob[12], 1);
    EXPECT_EQ(blob[27], 0);

    // A resource shorter than the destination leaves the rest zero; a missing one zero-fills.
    std::array<std::uint8_t, 40> big;
    big.fill(0xEE);
    ResourceDefaults r;
    // The result counts the bytes found in the resource, not those written: 28 here although all
    // 40 are set, and 0 for an unknown id.
    EXPECT_EQ(r.Load(kApplicationSettingsId, big), 28u);
    EXPECT_EQ(big[30], 0);
    big.fill(0xEE);
    EXPECT_EQ(r.Load(0xABCDEF, big), 0u);
    for (auto b : big) EXPECT_EQ(b, 0);
}

TEST_F(SettingsTest, ResetRule) {
    struct Case {
        const char* name;
        int stored;  // -1: nothing stored
        bool shiftCtrl;
        bool beepSucceeds;
        // 1 means the settings were kept, 0 that they were wiped. A missing or zero version counts
        // as nothing to reset, while 92 is older than 93 and triggers it. Shift+Ctrl forces a
        // reset of current settings only if the beep succeeds.
        int answer;
    } cases[] = {
        {"no settings yet", -1, false, true, 1},
        {"version 0", 0, false, true, 1},
        {"current version", 93, false, true, 1},
        {"older version", 92, false, true, 0},
        {"current version with Shift+Ctrl", 93, true, true, 0},
        {"Shift+Ctrl but the beep fails", 93, true, false, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so a version stored by an earlier row cannot decide the
        // answer.
        useSettingsFile(m_dir.filePath(QString("reset-%1.ini").arg(n++)));
        if (c.stored >= 0) SetSettingInt(kVersionId, c.stored);
        SetSettingInt(kApplicationSettingsId, 7);  // any other setting, to see whether it survives
        m_services.keyboard.shift = m_services.keyboard.control = c.shiftCtrl;
        m_services.beeper.succeeds = c.beepSucceeds;
        EXPECT_EQ(ResetSettingsIfNeeded(), c.answer);
        EXPECT_EQ(HasSetting(kApplicationSettingsId), c.answer == 1);
    }
}

TEST_F(SettingsTest, IntegerDefaultsAndRectangles) {
    // Nothing is stored yet, so this is the "0" at the end of the id's text.
    EXPECT_EQ(GetSettingInt(kVersionId), 0);
    SetSettingInt(kVersionId, -12);
    EXPECT_EQ(GetSettingInt(kVersionId), -12);

    // 32767 and -32768 are the limits of a signed 16-bit coordinate, so both must come back
    // unchanged.
    Rect r{-5, 10, 32767, -32768};
    ASSERT_TRUE(SetSettingRect(kVersionId, r));
    Rect back;
    ASSERT_TRUE(GetSettingRect(kVersionId, back));
    EXPECT_EQ(back, r);
    // Only the low 16 bits of each coordinate are kept, read back sign-extended.
    ASSERT_TRUE(SetSettingRect(kVersionId, Rect{0x18000, 0, 0, 0}));
    ASSERT_TRUE(GetSettingRect(kVersionId, back));
    // 0x18000 keeps its low half 0x8000, which is -32768 as a signed 16-bit value.
    EXPECT_EQ(back.left, -32768);
}

TEST_F(SettingsTest, BinaryReadLeavesDestinationUntouchedWhenAbsent) {
    std::array<std::uint8_t, 4> dest{1, 2, 3, 4};
    EXPECT_FALSE(GetSettingBinary(kApplicationSettingsId, dest));
    EXPECT_EQ(dest, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    const std::array<std::uint8_t, 2> two{9, 9};
    SetSettingBinary(kApplicationSettingsId, two);
    EXPECT_TRUE(GetSettingBinary(kApplicationSettingsId, dest));
    // A short value overwrites only its own two bytes and still counts as success. Unlike
    // LoadSettingBlob, this read never fills in the resource default.
    EXPECT_EQ(dest, (std::array<std::uint8_t, 4>{9, 9, 3, 4}));
}

}  // namespace
}  // namespace platform
