#include "resources/string_table.h"

#include <algorithm>
#include <vector>

namespace resources {
namespace {

// Each .inc line reads QV_STRING(id, "text"). "\n" in a text is a line feed.
#define QV_STRING(id, text) {id, text},
constexpr StringEntry kEntries[] = {
#include "resources/strings/app.inc"
#include "resources/strings/about.inc"
#include "resources/strings/store.inc"
#include "resources/strings/model.inc"
#include "resources/strings/document.inc"
#include "resources/strings/view.inc"
#include "resources/strings/imaging.inc"
#include "resources/strings/recognition.inc"
#include "resources/strings/midi.inc"
#include "resources/strings/conversion.inc"
#include "resources/strings/playback_ui.inc"
#include "resources/strings/niff.inc"
#include "resources/strings/dialogs.inc"
};
#undef QV_STRING

const std::vector<StringEntry>& sortedEntries() {
    static const std::vector<StringEntry> sorted = [] {
        std::vector<StringEntry> v(std::begin(kEntries), std::end(kEntries));
        // Stable, so that with a duplicated id the first entry wins; a test rejects duplicates.
        std::stable_sort(v.begin(), v.end(),
                         [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
        return v;
    }();
    return sorted;
}

}  // namespace

std::span<const StringEntry> stringEntries() { return sortedEntries(); }

const std::string_view* findString(std::uint32_t id) {
    const auto& v = sortedEntries();
    auto it = std::lower_bound(v.begin(), v.end(), id,
                               [](const StringEntry& e, std::uint32_t key) { return e.id < key; });
    if (it == v.end() || it->id != id) return nullptr;
    return &it->text;
}

}  // namespace resources
