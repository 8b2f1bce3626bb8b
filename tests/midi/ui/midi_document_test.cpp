// Saving a MIDI file the user opened: Save keeps the form the file was read in (MIDI or RIFF MIDI,
// format 0 or 1), Save As asks for the file and its type.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "framework/file_dialogs.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_writer.h"
#include "midi/ui/midi_document.h"
#include "platform/app_settings.h"
#include "support/golden.h"

namespace midi {
namespace {

namespace fs = std::filesystem;

class ScriptedSaveDialogs : public framework::FileDialogs {
public:
    std::deque<QString> answers;  // empty: Cancel
    int chosenType = 0;           // the filter the user picks; 0 keeps the one proposed
    std::vector<framework::FileDialogRequest> asked;
    QStringList openFiles(framework::FileDialogRequest&) override { return {}; }
    QString saveFile(framework::FileDialogRequest& r) override {
        asked.push_back(r);
        if (chosenType) r.filterIndex = chosenType;
        if (answers.empty()) return {};
        const QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

// What a file on disk is: "RIFF" or "MThd", and the format word of its MThd.
struct FileForm {
    std::string tag;
    int format = -1;
    bool operator==(const FileForm&) const = default;
};

FileForm formOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 4) return {};
    FileForm f{std::string(b.begin(), b.begin() + 4)};
    const std::size_t header = f.tag == "RIFF" ? 20 : 0;
    if (b.size() >= header + 10) f.format = b[header + 8] << 8 | b[header + 9];
    return f;
}

FileForm formOfType(int type) {
    return {type == kRmidFormat0 || type == kRmidFormat1 ? "RIFF" : "MThd", type == kSmfFormat0 || type == kRmidFormat0 ? 0 : 1};
}

class MidiDocumentSave : public ::testing::Test {
protected:
    void SetUp() override {
        framework::installFileDialogs(&dialogs);
        savedFolder = platform::programSettings().dirSaveMidi;
        platform::programSettings().dirSaveMidi = QString::fromStdString(dir.string());
    }
    void TearDown() override {
        framework::installFileDialogs(nullptr);
        platform::programSettings().dirSaveMidi = savedFolder;
    }
    // A new sequence (tempo, meter and two tracks) written as a file of `type`.
    fs::path writeFile(const std::string& name, int type) {
        CMidDoc source;
        source.GetSequence().InitNew();
        const fs::path path = dir / name;
        EXPECT_EQ(WriteMidiFile(source.GetSequence(), path, type), 1);
        return path;
    }
    // The user's document of the file, edited since it was opened.
    void open(MidiDocument& d, const fs::path& path) {
        ASSERT_TRUE(d.onOpenDocument(QString::fromStdString(path.string())));
        d.setPathName(QString::fromStdString(path.string()), false);
        d.setModifiedFlag(true);
    }

    ScriptedSaveDialogs dialogs;
    fs::path dir = testing_support::testTempDir();
    QString savedFolder;
};

TEST_F(MidiDocumentSave, SaveKeepsTheFormTheFileWasReadIn) {
    for (int type : {kSmfFormat0, kSmfFormat1, kRmidFormat0, kRmidFormat1}) {
        SCOPED_TRACE(type);
        const fs::path path = writeFile("song" + std::to_string(type) + (type >= kRmidFormat0 ? ".rmi" : ".mid"), type);
        MidiDocument d;
        open(d, path);
        EXPECT_TRUE(d.onCommand(midi_command::kFileSave));
        EXPECT_FALSE(d.isModified());
        EXPECT_EQ(formOf(path), formOfType(type));
        EXPECT_TRUE(dialogs.asked.empty()) << "a file with a path is saved without asking";
    }
}

TEST_F(MidiDocumentSave, SaveAsAsksForTheFileAndItsType) {
    fs::create_directories(dir / "in");
    const fs::path original = writeFile("in/song.mid", kSmfFormat1);
    MidiDocument d;
    open(d, original);

    // Cancel writes nothing.
    EXPECT_TRUE(d.onCommand(midi_command::kFileSaveAs));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const framework::FileDialogRequest& r = dialogs.asked[0];
    EXPECT_EQ(r.fileName, "song");
    EXPECT_EQ(r.defaultExtension, "mid");
    EXPECT_EQ(r.filterIndex, kSmfFormat1) << "the file's own type is proposed";
    EXPECT_EQ(r.folder.toStdString(), (dir / "in").string()) << "the folder the file was opened from";
    ASSERT_EQ(r.filters.size(), 4);
    EXPECT_TRUE(r.filters[2].startsWith("RIFF MIDI Format 0"));
    EXPECT_TRUE(d.isModified());

    // A name typed without an extension takes the one of the type chosen.
    const fs::path chosen = dir / "other" / "copy";
    fs::create_directories(chosen.parent_path());
    dialogs.answers = {QString::fromStdString(chosen.string())};
    dialogs.chosenType = kRmidFormat0;
    EXPECT_TRUE(d.onCommand(midi_command::kFileSaveAs));
    const fs::path written = dir / "other" / "copy.rmi";
    EXPECT_EQ(formOf(written), formOfType(kRmidFormat0));
    EXPECT_EQ(d.pathName().toStdString(), written.string());
    EXPECT_FALSE(d.isModified());
    EXPECT_EQ(platform::programSettings().dirSaveMidi.toStdString(), chosen.parent_path().string());
    EXPECT_EQ(formOf(original), formOfType(kSmfFormat1)) << "the file saved from is left alone";

    // Save then keeps the type Save As chose.
    d.setModifiedFlag(true);
    fs::remove(written);
    EXPECT_TRUE(d.onCommand(midi_command::kFileSave));
    EXPECT_EQ(formOf(written), formOfType(kRmidFormat0));
}

TEST(MidiFileNames, AnUntitledDocumentProposesItsTitleCutShort) {
    const std::pair<const char*, const char*> cases[] = {
        {"Nocturne in E flat", "Nocturne.mid"}, {"My song", "My.mid"}, {"Opus#12", "Opus.mid"},
        {"a;b", "a.mid"},                      {"#1", ".mid"},        {"x/y\\z", "x.mid"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(ProposedMidiFileName(title), name) << title;
}

}  // namespace
}  // namespace midi
