/*
 * Decides whether a fact read from a corpus page is acceptable, comparing it with the truth or
 * with a listed exception. The exceptions are read once from corpus_today.txt and shared by all
 * callers through a constant instance. Facts are compared as strings, so callers must format lists
 * with joined, just as the list file does. The remaining helpers adjust for what a page shows:
 * they map a scan-like copy to its clean piece, and from that find its printed staves and its
 * turn.
 */
#include "corpus_today.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "support/test_paths.h"

namespace recognition::corpus {

const std::filesystem::path& corpusDir() {
    static const std::filesystem::path dir = std::filesystem::path(QV_SHARED_DIR) / "omr-corpus";
    return dir;
}

std::string resolutionOf(const std::string& file) { return file.find("400") != std::string::npos ? "400" : "300"; }

// {9, 5} gives "9,5", without spaces because the list file is split at white space. The "-" for an
// empty list keeps a value in the fourth column; a line without one would be skipped.
std::string joined(const std::vector<int>& values) {
    std::string s;
    for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s.empty() ? "-" : s;
}

// An id without "-scan-" comes back whole, since find then returns npos.
std::string pieceOf(const std::string& page) { return page.substr(0, page.find("-scan-")); }

std::vector<int> printedStaves(const std::string& page, const std::vector<int>& truth) {
    static const std::map<std::string, std::vector<int>> printed = {
        // Four voices on two staves.
        {"abc-tridal-satb", {2}},
        // The soloists' four staves rest through the second system and are left out.
        {"ch-allegri-miserere", {9, 5}},
        // Two piano staves; the truth counts two more that the page never shows.
        {"pf-rachmaninoff-op3-2", {2, 2, 2}},
        // The voice rests in the piano's opening systems and its staff is left out.
        {"vp-foster-hard-times", {2, 3, 3, 3}},
        {"vp-mozart-notte-e-giorno", {2, 2, 2, 3}},
        {"vp-purcell-what-power", {2, 3, 3, 3, 3}},
    };
    // Looked up by piece, so scan-like copies share the entry. A match replaces the whole truth
    // list.
    const auto it = printed.find(pieceOf(page));
    return it == printed.end() ? truth : it->second;
}

int uprightTurn(const std::string& page) {
    std::ifstream in(corpusDir() / "pages" / pieceOf(page) / "source.ly");
    std::stringstream text;
    text << in.rdbuf();
    // An unreadable source leaves the text empty and so gives 0.
    return text.str().find("'landscape") != std::string::npos ? 90 : 0;
}

const CorpusToday& CorpusToday::instance() {
    static const CorpusToday today = [] {
        CorpusToday t;
        std::ifstream in(QV_TEST_DATA("corpus_today.txt"));
        std::string line;
        while (std::getline(in, line)) {
            // Text after a '#' is dropped, so comment lines and blank lines yield no words and are
            // skipped below.
            if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::string page, dpi, fact, value;
            if (!(words >> page >> dpi >> fact >> value)) continue;
            // If a key is listed twice, the later line wins.
            t.m_listed[{page, dpi, fact}] = value;
        }
        return t;
    }();
    return today;
}

void CorpusToday::expect(const std::string& page, const std::string& file, const std::string& fact,
                         const std::string& found, const std::string& truth) const {
    const std::string dpi = resolutionOf(file);
    const auto listed = m_listed.find({page, dpi, fact});
    const std::string line = page + " " + dpi + " " + fact + " " + found;
    // With truth 9,5 and nothing listed, only 9,5 passes. With 9,4 listed, only 9,4 passes: 9,5
    // asks for the line to be removed and 9,3 is reported as a change. These failures are not
    // fatal, so the calling test goes on.
    if (listed == m_listed.end()) {
        EXPECT_EQ(found, truth) << page << "/" << file << " " << fact << " differs from the truth; "
                                << "if that is wanted, corpus_today.txt lists it as: " << line;
    } else if (found == truth) {
        ADD_FAILURE() << page << "/" << file << " " << fact << " now matches the truth (" << truth
                      << "): take its line out of corpus_today.txt";
    } else {
        EXPECT_EQ(found, listed->second) << page << "/" << file << " " << fact << " changed from what "
                                         << "corpus_today.txt lists (truth " << truth << "); if better, "
                                         << "the line reads: " << line;
    }
}

}  // namespace recognition::corpus
