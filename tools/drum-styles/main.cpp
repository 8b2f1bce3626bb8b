// drum-styles OUTDIR: writes the drum styles the program ships with into OUTDIR as ".qvd" files,
// then reads every one back and checks it came out as made (exit 1 otherwise).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "midi/objects/drum_style.h"

namespace {

// General MIDI drum keys.
enum Key : std::uint8_t {
    kKick = 36, kSideStick = 37, kSnare = 38, kClap = 39, kLowTom = 45, kClosedHat = 42, kPedalHat = 44,
    kOpenHat = 46, kCrash = 49, kRide = 51, kCowbell = 56, kShaker = 70, kClave = 75
};
// Genre indices of the style table.
enum Genre : std::uint8_t { kRock = 0, kPop = 1, kDisco = 6, kLatin = 9, kSwing = 16, kWaltz = 23 };

constexpr std::uint16_t kShort = 250;  // thousandths of a beat: a drum hit is short

struct Maker {
    midi::DrumStyle style;
    Maker(const char* name, Genre genre, std::uint32_t beats, std::uint32_t measures) {
        style.name = name;
        style.genre = genre;
        style.beatsPerMeasure = beats;
        style.measuresPerCycle = measures;
    }
    // A hit at beat + thousandths in a measure of the cycle.
    Maker& hit(std::uint16_t measure, std::uint8_t beat, std::uint16_t offset, Key key, std::uint8_t velocity) {
        style.hits.push_back({measure, beat, offset, key, kShort, velocity});
        return *this;
    }
    // The same hit on every beat (offset within the beat) of every measure of the cycle.
    Maker& everyBeat(std::uint16_t offset, Key key, std::uint8_t velocity) {
        for (std::uint16_t m = 0; m < style.measuresPerCycle; ++m)
            for (std::uint8_t b = 0; b < style.beatsPerMeasure; ++b) hit(m, b, offset, key, velocity);
        return *this;
    }
};

std::vector<midi::DrumStyle> shippedStyles() {
    std::vector<midi::DrumStyle> styles;
    Maker rock("Rock", kRock, 4, 1);
    rock.everyBeat(0, kClosedHat, 80).everyBeat(500, kClosedHat, 60);
    rock.hit(0, 0, 0, kKick, 110).hit(0, 2, 0, kKick, 100).hit(0, 2, 500, kKick, 90);
    rock.hit(0, 1, 0, kSnare, 110).hit(0, 3, 0, kSnare, 110);
    styles.push_back(rock.style);

    Maker pop("Pop", kPop, 4, 2);
    pop.everyBeat(0, kClosedHat, 75).everyBeat(500, kShaker, 50);
    for (std::uint16_t m = 0; m < 2; ++m) pop.hit(m, 0, 0, kKick, 105).hit(m, 1, 0, kClap, 100).hit(m, 3, 0, kClap, 100);
    pop.hit(0, 2, 0, kKick, 95).hit(1, 2, 500, kKick, 95).hit(1, 3, 500, kOpenHat, 70);
    styles.push_back(pop.style);

    Maker disco("Disco", kDisco, 4, 1);
    disco.everyBeat(0, kKick, 110).everyBeat(500, kOpenHat, 80);
    disco.hit(0, 1, 0, kSnare, 100).hit(0, 3, 0, kSnare, 100);
    styles.push_back(disco.style);

    // Swung eighths: the second of each pair two thirds into the beat.
    Maker swing("Swing", kSwing, 4, 1);
    swing.everyBeat(0, kRide, 85).hit(0, 1, 667, kRide, 65).hit(0, 3, 667, kRide, 65);
    swing.hit(0, 1, 0, kPedalHat, 70).hit(0, 3, 0, kPedalHat, 70).hit(0, 0, 0, kKick, 60).hit(0, 2, 0, kKick, 55);
    styles.push_back(swing.style);

    Maker waltz("Waltz", kWaltz, 3, 1);
    waltz.hit(0, 0, 0, kKick, 100).hit(0, 1, 0, kClosedHat, 70).hit(0, 2, 0, kClosedHat, 70);
    waltz.hit(0, 1, 0, kSideStick, 60).hit(0, 2, 0, kSideStick, 60);
    styles.push_back(waltz.style);

    Maker bossa("Bossa", kLatin, 4, 2);
    bossa.everyBeat(0, kClosedHat, 60).everyBeat(500, kClosedHat, 50);
    for (std::uint16_t m = 0; m < 2; ++m) bossa.hit(m, 0, 0, kKick, 95).hit(m, 1, 500, kKick, 80).hit(m, 2, 0, kKick, 95).hit(m, 3, 500, kKick, 80);
    bossa.hit(0, 0, 0, kClave, 90).hit(0, 1, 500, kClave, 90).hit(0, 3, 0, kClave, 90);
    bossa.hit(1, 1, 0, kClave, 90).hit(1, 2, 500, kClave, 90);
    bossa.hit(0, 2, 500, kCowbell, 55).hit(1, 0, 500, kLowTom, 60).hit(0, 0, 0, kCrash, 70);
    styles.push_back(bossa.style);
    return styles;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drum-styles OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    midi::SetStyleFolders({out});
    int failed = 0;
    for (const midi::DrumStyle& made : shippedStyles()) {
        std::string error;
        if (!midi::SaveDrumStyle(made, out / (made.name + ".qvd"), &error)) {
            std::fprintf(stderr, "%s: %s\n", made.name.c_str(), error.c_str());
            ++failed;
            continue;
        }
        midi::DrumStyle read;
        read.name = made.name;
        if (!midi::LoadDrumStyle(read, true, &error) || read.hits != made.hits || read.genre != made.genre ||
            read.beatsPerMeasure != made.beatsPerMeasure || read.measuresPerCycle != made.measuresPerCycle) {
            std::fprintf(stderr, "%s: not read back as written %s\n", made.name.c_str(), error.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
