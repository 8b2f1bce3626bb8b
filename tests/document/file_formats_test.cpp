// The file format table: what File > Open, File > Import and Save As list, in their order, and
// which format convert reads or writes a file with, by its extension.
#include <gtest/gtest.h>

#include "document/file_formats.h"
#include "document/formats/standard_formats.h"
#include "framework/doc_template.h"

namespace document {
namespace {

TEST(FileFormats, TheProgramsFiltersKeepTheirTextsAndOrder) {
    const FileFormats formats = document::formats::standardFormats();
    // Filter indexes are kept in the settings (the type File > Open starts with) and name the
    // save type, so the order is part of the program's behaviour.
    EXPECT_EQ(formats.openFilters(), QStringList({"Quintavera Files (*.enf)", "MIDI Files (*.rmi *.mid)",
                                                  "Image Files (*.tif *.pdf *.bmp)", "All files (*)"}));
    EXPECT_EQ(formats.openFilterOf(framework::kScoreKind), 1);
    EXPECT_EQ(formats.openFilterOf(framework::kMidiKind), 2);
    EXPECT_EQ(formats.openFilterOf(framework::kImageKind), 3);
    EXPECT_EQ(formats.importFilters(), QStringList({"NIFF Files (*.nif)"}));
    EXPECT_EQ(formats.saveFilters(),
              QStringList({"ENF File (*.enf)", "MIDI Format 0 (*.mid)", "MIDI Format 1 (*.mid)", "NIFF for Lime (*.nif)",
                           "NIFF for Sibelius (*.nif)", "NIFF (*.nif)", "FFIN for Finale File Format (*.fin)"}));
    // Each Save As line writes with its format's own options, as convert's flags name them.
    struct Line {
        const char* format;
        const char* option;
        const char* value;
    } const lines[] = {{"ENF", "", ""},      {"MIDI", "format", "0"},    {"MIDI", "format", "1"}, {"NIFF", "niff", "6a"},
                       {"NIFF", "niff", "sibelius"}, {"NIFF", "niff", "6b"}, {"FFIN", "", ""}};
    const std::vector<FileFormats::SaveEntry> entries = formats.saveEntries();
    ASSERT_EQ(entries.size(), std::size(lines));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(entries[i].format->name, lines[i].format);
        EXPECT_TRUE(entries[i].format->save);
        EXPECT_EQ(entries[i].choice->options.names(),
                  *lines[i].option ? std::vector<std::string>{lines[i].option} : std::vector<std::string>{});
        EXPECT_EQ(entries[i].choice->options.text(lines[i].option, ""), lines[i].value);
    }
}

TEST(FileFormats, ConvertReadsAndWritesEachExtensionWithItsFormat) {
    const FileFormats formats = document::formats::standardFormats();
    struct Case {
        const char* file;
        const char* reader;  // "": none
        const char* writer;
    } const cases[] = {
        {"a.enf", "ENF", "ENF"},          {"A.ENF", "ENF", "ENF"},    {"a.mid", "MIDI", "MIDI"},
        {"a.midi", "MIDI", "MIDI"},       {"a.kar", "MIDI", ""},      {"a.rmi", "MIDI", ""},
        {"a.tif", "Page images", ""},     {"a.tiff", "Page images", ""}, {"a.bmp", "Page images", ""},
        // A PDF is read as pages to recognise and written as the score's drawn pages.
        {"a.pdf", "Page images", "PDF"},  {"a.png", "", "PNG"},       {"a.nif", "NIFF", "NIFF"},
        {"a.fin", "", "FFIN"},            {"a.xyz", "", ""},          {"noext", "", ""},
        {"dir.enf/plain", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string extension = extensionOf(c.file);
        const FileFormat* reader = formats.reader(extension);
        const FileFormat* writer = formats.writer(extension);
        EXPECT_EQ(reader ? reader->name : "", c.reader);
        EXPECT_EQ(writer ? writer->name : "", c.writer);
    }
    // convert's usage lists these.
    EXPECT_EQ(formats.readerExtensions(),
              (std::vector<std::string>{"bmp", "enf", "kar", "mid", "midi", "nif", "pdf", "rmi", "tif", "tiff"}));
    EXPECT_EQ(formats.writerExtensions(), (std::vector<std::string>{"enf", "fin", "mid", "midi", "nif", "pdf", "png"}));
}

}  // namespace
}  // namespace document
