// conversion-check [--min PERCENT] [--lost N] [--niff-dir DIR] FILE|FOLDER ...
//
// How much of a MIDI file's music survives being made into a score. Each file is converted with
// the options dialog's defaults; the score's own MIDI is compared with the file: a pitched note
// (any channel but 10, never ended ones included, none that ends where it starts) counts as kept
// when the score plays its key at the same onset on a sixteenth-note grid. The same score is then written as NIFF, imported into a new score and
// compared again. One line a file, then the totals over all files.
//
// Files the conversion refuses (too many staves, too many pages, nothing to convert) are listed
// with the reason and left out of the totals. "not placed" counts the notes the conversion could
// not put into the score. With --min, the exit status is 1 when a note was not placed or a road
// keeps fewer than PERCENT of the notes of the files it converted, overall or in any one file.
// --lost N lists the first N notes each road lost (key and onset in sixteenths) and the first N
// it played that the file does not have; --niff-dir keeps the NIFF files, and the score read back
// from each written again as NAME.back.nif.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_to_score/midi_to_score.h"
#include "conversion/midi_to_score/options_dialog_state.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "niff/niff_importer.h"
#include "platform/app_settings.h"
#include "platform/settings.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace {

namespace fs = std::filesystem;
namespace m2s = conversion::midi_to_score;

constexpr int kGrid = 16;  // onsets compared on a sixteenth-note grid
constexpr int kDrumChannel = 9;

// Key and onset (in sixteenths) of every pitched note of a sequence.
using Onsets = std::multiset<std::pair<int, long long>>;

Onsets pitchedOnsets(const midi::CMidiSequence& seq) {
    Onsets notes;
    const long long whole = std::max(1, seq.GetResolution());
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CMidiTrack& track = *seq.GetTrack(t);
        for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) {
            if (!e->IsNoteOn() || e->IsScoreLink()) continue;
            const auto* note = static_cast<const midi::CMidiNote*>(e);
            if (note->GetMidiChannel() == kDrumChannel || note->IsTied()) continue;
            // A note ended where it starts is no note to write.
            if (const midi::CMidiNote* off = note->GetNoteOffPartner(); off && off->GetOwnTime() == e->GetOwnTime()) continue;
            notes.emplace(e->GetNoteKey(), (e->GetOwnTime() * kGrid + whole / 2) / whole);
        }
    }
    return notes;
}

int g_showLost = 0;  // --lost N: the first N notes a road loses, per file
// Choices other than the dialog's defaults: --voices N, --plain (no smoothing, no beat division,
// one staff a track).
int g_voices = 0;
bool g_plain = false;
bool g_keepBack = false;  // --niff-dir: the imported score is written there again as NAME.back.nif

std::size_t keptOf(const Onsets& source, Onsets played, const char* road) {
    std::size_t kept = 0;
    std::vector<std::pair<int, long long>> lost;
    for (const auto& note : source) {
        const auto found = played.find(note);
        if (found == played.end()) {
            lost.push_back(note);
            continue;
        }
        played.erase(found);
        ++kept;
    }
    if (g_showLost > 0 && !lost.empty()) {
        std::sort(lost.begin(), lost.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("  %s lost (key@sixteenth):", road);
        for (std::size_t i = 0; i < lost.size() && int(i) < g_showLost; ++i)
            std::printf(" %d@%lld", lost[i].first, lost[i].second);
        std::printf("\n");
        std::vector<std::pair<int, long long>> extra(played.begin(), played.end());
        std::sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("  %s played instead:", road);
        for (std::size_t i = 0; i < extra.size() && int(i) < g_showLost; ++i)
            std::printf(" %d@%lld", extra[i].first, extra[i].second);
        std::printf("\n");
    }
    return kept;
}

// An empty score and its engine.
struct NewScore {
    NewScore() {
        header = store::AllocScoreHeader();
        ctx = header ? store::InitNewScore(header) : nullptr;
        if (ctx) model = std::make_unique<model::ScoreModel>(header, ctx);
    }
    ~NewScore() {
        conversion::RemoveAllLinkedMidiDocs();
        model.reset();
        if (header) store::DestroyScoreHeader(header);
    }
    NewScore(const NewScore&) = delete;
    NewScore& operator=(const NewScore&) = delete;

    // The notes the score plays; empty when its MIDI cannot be made.
    Onsets played() {
        ctx = model->GetContext();
        if (conversion::CreateLinkedMidiDoc(header, ctx) != 1 || conversion::CreateMidiOfScore(*ctx) != 1) return {};
        const midi::CMidDoc* midi = conversion::FindLinkedMidiDoc(ctx, header);
        Onsets notes = midi ? pitchedOnsets(midi->GetSequence()) : Onsets{};
        conversion::RemoveAllLinkedMidiDocs();
        return notes;
    }

    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
    std::unique_ptr<model::ScoreModel> model;
};

struct Figures {
    std::size_t notes = 0;
    std::size_t notPlaced = 0;  // notes the conversion could not put into the score
    std::size_t direct = 0;  // MIDI -> score -> MIDI
    std::size_t niff = 0;    // MIDI -> score -> NIFF -> score -> MIDI
};

double percent(std::size_t part, std::size_t whole) { return whole == 0 ? 100.0 : 100.0 * double(part) / double(whole); }

// Converts one file; false with `why` when the conversion refuses it.
bool measure(const fs::path& file, const fs::path& niffDir, Figures& f, std::string& why) {
    midi::CMidDoc doc;
    if (!doc.OpenBody(file)) {
        why = "cannot be read";
        return false;
    }
    const midi::CMidiSequence& seq = doc.GetSequence();
    const int first = seq.FirstTrackIndex();
    const bool singleTrack = first != midi::kNoTrack && seq.NextTrackIndex(first) == midi::kNoTrack;
    const int maxSystems = m2s::maxSystemsPerPage(doc, singleTrack);
    if (maxSystems == m2s::kNothingToOffer) {
        why = m2s::conversionMessage(m2s::ConversionStatus::NothingToConvert);
        return false;
    }
    m2s::OptionsDialogState dialog(singleTrack, maxSystems);
    if (g_voices > 0) dialog.setMaxVoices(g_voices);
    if (g_plain) {
        dialog.setSmoothVoices(false);
        dialog.setDivideByBeats(false);
        dialog.setByChannel(false);
    }
    const Onsets source = pitchedOnsets(seq);
    f.notes = source.size();

    NewScore score;
    if (!score.model) {
        why = "no memory for a score";
        return false;
    }
    const m2s::ConversionResult r = m2s::convertMidiToScore(doc, dialog.options(), *score.model, file.stem().string());
    if (!r) {
        why = m2s::conversionMessage(r.status);
        return false;
    }
    f.notPlaced = std::size_t(r.report.notesNotPlaced);
    f.direct = keptOf(source, score.played(), "score");

    const fs::path niffFile = niffDir / (file.stem().string() + ".nif");
    std::string error;
    if (niff::ExportNiff(*score.model, niffFile, {}, nullptr, &error) != niff::kExportWritten) {
        std::fprintf(stderr, "%s: NIFF not written: %s\n", file.filename().c_str(), error.c_str());
        return true;
    }
    NewScore back;
    if (back.model && niff::CNiffImporter(*back.model).ImportNiff(niffFile) == 1) {
        f.niff = keptOf(source, back.played(), "NIFF");
        // The score read back, written again: what the import made of the file, to compare.
        if (g_keepBack)
            niff::ExportNiff(*back.model, niffDir / (file.stem().string() + ".back.nif"), {}, nullptr, &error);
    } else {
        std::fprintf(stderr, "%s: NIFF not imported\n", file.filename().c_str());
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: conversion-check [--min PERCENT] [--lost N] [--niff-dir DIR] FILE|FOLDER ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::ResourceDefaults().Load(platform::EnfDocumentSettings::kSettingId,
                                      platform::programSettings().enfDocument.bytes());

    double minimum = -1;
    fs::path niffDir;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--min" && i + 1 < argc) {
            minimum = std::atof(argv[++i]);
        } else if (arg == "--voices" && i + 1 < argc) {
            g_voices = std::atoi(argv[++i]);
        } else if (arg == "--plain") {
            g_plain = true;
        } else if (arg == "--lost" && i + 1 < argc) {
            g_showLost = std::atoi(argv[++i]);
        } else if (arg == "--niff-dir" && i + 1 < argc) {
            niffDir = argv[++i];
            g_keepBack = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else if (fs::is_directory(arg)) {
            for (const auto& e : fs::directory_iterator(arg)) {
                const std::string ext = e.path().extension().string();
                if (ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".rmi") files.push_back(e.path());
            }
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usage();
    std::sort(files.begin(), files.end());
    QTemporaryDir temp;
    if (niffDir.empty()) {
        if (!temp.isValid()) {
            std::fprintf(stderr, "conversion-check: no folder for the NIFF files\n");
            return 1;
        }
        niffDir = temp.path().toStdString();
    }

    Figures total;
    bool low = false;
    std::printf("%-44s %7s %10s %16s %16s\n", "file", "notes", "not placed", "score", "NIFF");
    for (const fs::path& file : files) {
        Figures f;
        std::string why;
        if (!measure(file, niffDir, f, why)) {
            std::printf("%-44s %7zu   refused: %s\n", file.stem().c_str(), f.notes, why.c_str());
            continue;
        }
        std::printf("%-44s %7zu %10zu %7zu %6.1f %% %7zu %6.1f %%\n", file.stem().c_str(), f.notes, f.notPlaced,
                    f.direct, percent(f.direct, f.notes), f.niff, percent(f.niff, f.notes));
        std::fflush(stdout);
        total.notes += f.notes;
        total.notPlaced += f.notPlaced;
        total.direct += f.direct;
        total.niff += f.niff;
        low = low || percent(f.direct, f.notes) < minimum || percent(f.niff, f.notes) < minimum;
    }
    std::printf("%-44s %7zu %10zu %7zu %6.1f %% %7zu %6.1f %%\n", "all converted files", total.notes, total.notPlaced,
                total.direct, percent(total.direct, total.notes), total.niff, percent(total.niff, total.notes));
    const bool unplaced = minimum >= 0 && total.notPlaced > 0;
    return low || unplaced ? 1 : 0;
}
