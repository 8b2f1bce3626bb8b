#include "smf_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

namespace midi::testing_midi {

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared) {
    const std::uint32_t size = declared.value_or(static_cast<std::uint32_t>(body.size()));
    Bytes out(id.begin(), id.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + body;
}

Bytes mthd(int format, int tracks, int division) {
    return chunk("MThd", bytes({format >> 8, format, tracks >> 8, tracks, division >> 8, division}));
}

Bytes smfFile(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes out = mthd(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& t : tracks) out = out + chunk("MTrk", t);
    return out;
}

Bytes riff(const Bytes& inside) {
    Bytes out{'R', 'I', 'F', 'F'};
    const auto size = static_cast<std::uint32_t>(inside.size() + 4);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + Bytes{'R', 'M', 'I', 'D'} + inside;
}

Bytes riffChunk(std::string_view id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + body;
}

bool CsvNote::operator<(const CsvNote& o) const {
    return std::tie(channel, key, start, length) < std::tie(o.channel, o.key, o.start, o.length);
}

std::optional<std::string> midicsv(const std::filesystem::path& file) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("midicsv"));
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(program, {QString::fromStdString(file.string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::string();
    const QByteArray out = process.readAllStandardOutput();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::vector<CsvNote> csvNotes(const std::string& csv) {
    std::vector<CsvNote> notes;
    std::map<std::tuple<int, int, int>, std::vector<long>> open;  // track, channel, key
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, ',');) {
            part.erase(0, part.find_first_not_of(' '));
            f.push_back(part);
        }
        if (f.size() < 6 || (f[2] != "Note_on_c" && f[2] != "Note_off_c")) continue;
        const int track = std::stoi(f[0]);
        const long tick = std::stol(f[1]);
        const int channel = std::stoi(f[3]);
        const int key = std::stoi(f[4]);
        const bool on = f[2] == "Note_on_c" && std::stoi(f[5]) > 0;
        auto& stack = open[{track, channel, key}];
        if (on) {
            stack.push_back(tick);
        } else if (!stack.empty()) {
            notes.push_back({channel, key, stack.back(), tick - stack.back()});
            stack.pop_back();
        }
    }
    for (const auto& [where, starts] : open)
        for (long start : starts) notes.push_back({std::get<1>(where), std::get<2>(where), start, -1});
    std::sort(notes.begin(), notes.end());
    return notes;
}

}  // namespace midi::testing_midi
