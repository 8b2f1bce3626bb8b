// The Midi Devices dialog, the port lists and the document command that applies a choice, over a
// fake device list.
#include <gtest/gtest.h>

#include <QListWidget>

#include "framework/value_dialogs.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_track.h"
#include "midi/player/midi_player.h"
#include "midi/player/midi_recorder.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "midi/timer/timer_library.h"
#include "playback_ui/console/console_fixture.h"
#include "playback_ui/midi_settings/midi_devices_dialog.h"
#include "playback_ui/midi_settings/port_combo_box.h"
#include "support/recording_timer_library.h"
#include "support/scoped_hooks.h"

namespace playback_ui {
namespace {

// Hands out the list a test fills in and records each mask given to openOutputs, in call order,
// without opening anything.
class FakeDevices final : public midi::MidiDeviceSource {
public:
    midi::MidiDeviceNames list;
    std::vector<std::uint32_t> opened;
    midi::MidiDeviceNames names() const override { return list; }
    void openOutputs(std::uint32_t mask) override { opened.push_back(mask); }
};

// Stands in for the user: askMidiDevices replies with the scripted answer and masks, and the other
// three questions return false without touching their arguments.
class ScriptedDevices final : public framework::ValueDialogs {
public:
    bool answer = true;
    std::uint32_t inputs = 0, outputs = 0;
    std::uint32_t askedInputs = 0, askedOutputs = 0;
    bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
    bool askGoTo(framework::GoToRequest&) override { return false; }
    bool askStartingMeasure(int&) override { return false; }
    bool askMidiDevices(std::uint32_t& in, std::uint32_t& out) override {
        // Saved before the answer is looked at, so a test of a cancelled dialog can still check
        // which masks it was opened with.
        askedInputs = in;
        askedOutputs = out;
        // A cancelled dialog leaves both masks as the caller passed them.
        if (!answer) return false;
        in = inputs;
        out = outputs;
        return true;
    }
};

class MidiDevicesTest : public ::testing::Test {
protected:
    MidiDevicesTest() {
        devices.list.inputs = {"Keys:0", "Pads:0"};
        devices.list.outputs = {"Ext A:0", "Ext B:0", "Ext C:0"};
        // The source is held by pointer and is a member of this fixture, so the destructor must
        // put the previous one back before `devices` goes away.
        previous = midi::installMidiDeviceSource(&devices);
        midi::installPortSettingsTable();
        // The table outlives a single test; the destructor therefore describes the synthesiser
        // again with an empty device list.
        midi::portSettingsTable().describeDevices("Synth", devices.list.outputs);
    }
    ~MidiDevicesTest() override {
        midi::installMidiDeviceSource(previous);
        midi::portSettingsTable().describeDevices("Synth", {});
        midi::StoreDeviceChoice(1, 1, {});  // players of later tests read the stored masks
    }
    static std::vector<bool> selection(const std::vector<DeviceItem>& items) {
        std::vector<bool> s;
        for (const DeviceItem& i : items) s.push_back(i.selected);
        return s;
    }
    FakeDevices devices;
    midi::MidiDeviceSource* previous = nullptr;
};

TEST_F(MidiDevicesTest, TheSynthesiserIsUsedAloneAndSomethingAlwaysPlays) {
    // Output bit 0 is the synthesiser and bit n the nth name of the list, so 0b1010 selects bits 1
    // and 3, "Ext A:0" and "Ext C:0". The four rows are the synthesiser and three devices.
    MidiDevicesPresenter p(devices.list, 0, 0b1010, "Synth");
    ASSERT_EQ(p.outputs().size(), 4u);
    EXPECT_EQ(selection(p.outputs()), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(p.outputs()[3].device, 3);
    EXPECT_EQ(p.outputs()[3].label, QStringLiteral("Ext C:0"));

    p.selectOutput(0, true);  // the synthesiser with devices: it stays alone
    EXPECT_EQ(selection(p.outputs()), (std::vector<bool>{true, false, false, false}));
    p.selectOutput(2, true);  // a device beside the chosen synthesiser is refused
    EXPECT_EQ(p.outputMask(), 1u);
    p.selectOutput(0, false);  // nothing chosen: the synthesiser again
    EXPECT_EQ(p.outputMask(), 1u);

    // The inputs have no such rule: none may be chosen.
    p.selectInput(1, true);
    // Input masks have no synthesiser bit: row 1 is bit 1, the second name of the list.
    EXPECT_EQ(p.inputMask(), 0b10u);
    p.selectInput(1, false);
    EXPECT_EQ(p.inputMask(), 0u);

    // A stored choice of both at once opens with the synthesiser alone.
    MidiDevicesPresenter both(devices.list, 0, 0b11, "Synth");
    EXPECT_EQ(both.outputMask(), 1u);
}

TEST_F(MidiDevicesTest, TheDialogShowsTheRuleInItsLists) {
    MidiDevicesDialog dialog(devices.list, 0b01, 0b100, nullptr);
    QListWidget* out = dialog.outputList();
    ASSERT_EQ(out->count(), 4);
    EXPECT_EQ(dialog.inputList()->count(), 2);
    EXPECT_TRUE(dialog.inputList()->item(0)->isSelected());
    EXPECT_TRUE(out->item(2)->isSelected());
    // A selection made in the widget must reach the presenter: row 1 joins row 2, 0b010 | 0b100 =
    // 0b110.
    out->item(1)->setSelected(true);
    EXPECT_EQ(dialog.presenter().outputMask(), 0b110u);
    // The presenter drops the devices once the synthesiser is chosen, and the dialog has to show
    // that in the widget by deselecting rows 1 and 2.
    out->item(0)->setSelected(true);
    EXPECT_TRUE(out->item(0)->isSelected());
    EXPECT_FALSE(out->item(1)->isSelected());
    EXPECT_FALSE(out->item(2)->isSelected());
    // With no row left the presenter falls back to the synthesiser, so row 0 lights up again
    // although the user cleared it.
    out->clearSelection();
    EXPECT_TRUE(out->item(0)->isSelected());
    EXPECT_EQ(dialog.presenter().outputMask(), 1u);
}

TEST_F(MidiDevicesTest, PortListsShowTheChosenDevicesOfTheLowByte) {
    const auto name = [](int d) { return QStringLiteral("dev%1").arg(d); };
    // One chosen device never offers "All devices".
    auto one = PortListItems(0b100, 8, true, PortLabel::Letter, name);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    // Letters count from A at device 0, so bit 2 is C.
    EXPECT_EQ((*one)[0].label, QStringLiteral("C"));
    // Bits 0 and 2 are two devices, which brings the "All devices" entry in front of them: three
    // entries, with device 2 last.
    auto two = PortListItems(0b101, 8, true, PortLabel::Name, name);
    ASSERT_EQ(two->size(), 3u);
    EXPECT_EQ((*two)[0].device, kAllDevices);
    EXPECT_EQ((*two)[2].label, QStringLiteral("dev2"));
    // Without the entry for all devices, index 1 is device 2. Its number label is the device index
    // itself, not one more.
    EXPECT_EQ(PortListItems(0b101, 8, false, PortLabel::Number, name)->at(1).label, QStringLiteral("2"));
    // Nothing to show keeps the list: an empty mask, no devices, or chosen devices past the count.
    EXPECT_FALSE(PortListItems(0, 8, true, PortLabel::Number, name));
    EXPECT_FALSE(PortListItems(0b1, 0, true, PortLabel::Number, name));
    // Bit 3 is device 3, but a count of 3 covers only devices 0 to 2.
    EXPECT_FALSE(PortListItems(0b1000, 3, true, PortLabel::Number, name));

    // Output device 9 (bit 10) is stored, but no port list shows it.
    midi::StoreDeviceChoice(0, 1u << 10 | 1u << 1, devices.list);
    EXPECT_EQ(midi::CMidiRecorder::StoredOutputMask(), 1u << 10 | 1u << 1);
    // The low byte of the stored mask is 0b10, so the list gets the single entry of device 1.
    // Device 10 has no entry, and selecting it fails.
    PortComboBox combo(false, true, 1, nullptr);
    combo.setLabelStyle(PortLabel::Name);
    ASSERT_TRUE(combo.Fill());
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Ext A:0"));
    EXPECT_EQ(combo.GetSelectedDevice(), 1);
    EXPECT_FALSE(combo.SelectDevice(10));

    // Refilled after a new choice, the list keeps the device it shows.
    midi::SetChosenDeviceMasks(0, 0b1110);
    ASSERT_TRUE(combo.Fill());
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.GetSelectedDevice(), 1);
    midi::SetChosenDeviceMasks(0, 0);
    EXPECT_FALSE(combo.Fill());
    EXPECT_EQ(combo.count(), 4);
}

TEST_F(MidiDevicesTest, TheDocumentCommandAppliesAChoiceAndCancelChangesNothing) {
    testing_support::RecordingTimerLibrary library;
    // The override points at a local object, so it must be removed before the test returns.
    midi::setTimerLibraryOverride(&library);
    ScriptedDevices dialogs;
    {
        ::test::ScopedHooks hooksGuard(framework::installValueDialogs, &dialogs);
        midi::CMidDoc doc;
        doc.SetUndoRecording(false);
        doc.InitNewBody();
        int channel = 0;
        testing_console::addTrackWithSlots(doc, 1, channel);
        midi::CMidiTrack* track = doc.GetSequence().GetTrack(doc.GetSequence().FirstTrackIndex());
        // The port sits above the four channel bits, and channels count from 0: 3 << 4 | 5 is 53.
        // The mask set next has bit 3, so this port starts out chosen.
        track->SetChannelKey(0, static_cast<std::uint16_t>(3 << 4 | 5));  // port 3, channel 6
        doc.SetOutputMask(0b1000);

        // Drops what the setup sent, so the check after the cancelled dialog sees only messages of
        // OnMidiDevices.
        library.messages.clear();
        dialogs.answer = false;
        doc.OnMidiDevices();
        EXPECT_EQ(dialogs.askedOutputs, 0b1000u);
        EXPECT_EQ(doc.GetOutputMask(), 0b1000u);
        EXPECT_TRUE(library.messages.empty());

        dialogs.answer = true;
        dialogs.inputs = 0b1;
        // Chooses ports 1 and 2 and leaves out port 3, which the track uses. Its key goes from 53
        // to 1 << 4 | 5 = 21.
        dialogs.outputs = 0b0110;
        doc.OnMidiDevices();
        EXPECT_EQ(doc.GetOutputMask(), 0b0110u);
        EXPECT_EQ(doc.GetPlayer().GetOutputMask(), 0b0110u);
        EXPECT_EQ(doc.GetRecorder().GetInputMask(), 0b1u);
        EXPECT_EQ(doc.GetCurrentPort(), -1);
        EXPECT_EQ(midi::MidiOutputPortMask(), 0b0110);
        // A single entry shows that neither the setup nor the cancelled dialog opened outputs.
        EXPECT_EQ(devices.opened, (std::vector<std::uint32_t>{0b0110u}));
        // The channel of the port no longer chosen moves to the first chosen port and keeps its channel.
        EXPECT_EQ(track->GetChannelKey(0), 1 << 4 | 5);
        ASSERT_FALSE(library.messages.empty());
        // Only the last message is compared, so others may come before it. Its second value is the
        // new output mask.
        EXPECT_EQ(library.messages.back(), (std::pair<std::uint32_t, std::uint32_t>{0x99000000u, 0b0110u}));

    }
    // The document was destroyed at the end of the block above, while the recording library was
    // still in place.
    midi::setTimerLibraryOverride(nullptr);
}

}  // namespace
}  // namespace playback_ui
