// What a stage saw on its way to its result, for anyone who wants to know where a page went wrong.
//
// A stage given a trace adds named entries: text (usually a dump of an intermediate result) and
// marks (boxes, lines and dots in page coordinates, drawn over the page by the trace tool). A null
// trace costs nothing: stages test the pointer before building an entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recognition::page {

struct TraceMark {
    enum class Shape : std::uint8_t { Box, Line, Dot };
    Shape shape = Shape::Box;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a box is [x0, x1) x [y0, y1); a line runs x0,y0 -> x1,y1
    std::uint32_t rgb = 0xFF0000;
};

class StageTrace {
public:
    struct Entry {
        std::string name;
        std::string text;              // empty for a marks entry
        std::vector<TraceMark> marks;  // empty for a text entry
    };

    void text(std::string_view name, std::string body) {
        m_entries.push_back({std::string(name), std::move(body), {}});
    }
    void marks(std::string_view name, std::vector<TraceMark> marks) {
        m_entries.push_back({std::string(name), {}, std::move(marks)});
    }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

}  // namespace recognition::page
