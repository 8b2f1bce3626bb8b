// What the recognition reads today on the corpus pages where it differs from their truth.
//
// `corpus_today.txt` lists, one line each, a page, its file's resolution, a fact and the value
// found today: `ch-allegri-miserere 300 systems 9,5`. A listed fact must show exactly its listed
// value, so that a page read worse fails, and one read better fails too until its line is changed
// or taken out (the floors rise with the work). A fact not listed must match the truth.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace recognition::corpus {

const std::filesystem::path& corpusDir();

// "300" for page-300-g4.tif, "400" for page-400-g4.tif.
std::string resolutionOf(const std::string& file);

// Comma-joined, as the file writes lists.
std::string joined(const std::vector<int>& values);

// A scan-like copy's clean page: the id without its `-scan-<kind>` suffix.
std::string pieceOf(const std::string& page);

// The staves per system the page prints. The truth counts every staff of the score, also those the
// engraver leaves out of a system while their part rests; for those pages this gives the staves as
// printed. Otherwise `truth` as it is.
std::vector<int> printedStaves(const std::string& page, const std::vector<int>& truth);

// The clockwise turn (0 or 90 degrees) that stands the page upright: a page engraved landscape
// (its source sets a landscape paper) stands sideways in its image, turned a quarter counter-clockwise.
int uprightTurn(const std::string& page);

class CorpusToday {
public:
    static const CorpusToday& instance();
    // Fails the current test when `found` is neither the truth (for an unlisted fact) nor the
    // listed value; names the line to write in either case.
    void expect(const std::string& page, const std::string& file, const std::string& fact, const std::string& found,
                const std::string& truth) const;

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> m_listed;
};

}  // namespace recognition::corpus
