// Small complete NIFF files built through the writer, for the validator and dump tests.
#pragma once

#include <cstdint>
#include <vector>

#include "niff/niff_setup.h"

namespace niff_test {

niff::NiffSetupSpec twoPartSpec(niff::NiffVariant variant);

// The setup section of twoPartSpec and one page with one system of two staves (a brace over
// both), each with a measure slice, a note with stem, a staff-name text and a slur over two events.
std::vector<std::uint8_t> smallFile(niff::NiffVariant variant);

// Offsets of every chunk's size field (and the form's), found by walking the bytes.
std::vector<std::size_t> sizeFieldOffsets(const std::vector<std::uint8_t>& file);

}  // namespace niff_test
