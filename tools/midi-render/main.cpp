// midi-render FILE OUT.wav [--soundfont SF2]: plays a MIDI file through the program's player and
// synthesiser without an audio device and writes what would be heard as a WAV file.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "midi/document/mid_doc.h"
#include "midi/player/offline_render.h"
#include "midi/ports/fluid_synth_output.h"

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    midi::RenderOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--soundfont") == 0 && i + 1 < argc) options.soundFont = argv[++i];
        else if (!input) input = argv[i];
        else if (!output) output = argv[i];
    }
    if (!input || !output) {
        std::fprintf(stderr, "usage: midi-render FILE OUT.wav [--soundfont SF2]\n");
        return 2;
    }
    midi::CMidDoc doc;
    if (!doc.OpenBody(input)) {
        std::fprintf(stderr, "midi-render: %s cannot be read\n", input);
        return 1;
    }
    // A header without a track that could be read plays nothing: no silence is written for it.
    if (doc.GetSequence().FirstTrackIndex() == midi::kNoTrack) {
        std::fprintf(stderr, "midi-render: %s holds no track that could be read\n", input);
        return 1;
    }
    const midi::RenderResult r = midi::RenderDocument(doc, options);
    if (!r.ok) {
        std::fprintf(stderr, "midi-render: %s\n", r.error.c_str());
        return 1;
    }
    std::string error;
    if (!midi::writeWavFile(output, r.stereo, r.sampleRate, &error)) {
        std::fprintf(stderr, "midi-render: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: played %.3f s, %zu frames\n", input, double(r.playedNs) / 1e9, r.stereo.size() / 2);
    return 0;
}
