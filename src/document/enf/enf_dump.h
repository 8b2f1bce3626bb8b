// A readable text of a score as its ENF file holds it: the header tables, then score parts,
// pages, systems and staves with every record by tag and its stored fields, one item per line
// and in file order, so that two files can be compared with diff.
#pragma once

#include <string>

#include "document/enf/enf_score.h"

namespace document::enf {

// `read` is the result of reading the file into `ctx`.
std::string dumpEnf(const EnfReadResult& read, store::ScoreContext& ctx);

}  // namespace document::enf
