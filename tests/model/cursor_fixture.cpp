/*
 * Walks a row's record stream from its start and joins the records' four-byte tags into one
 * space-separated string.
 */
#include "cursor_fixture.h"

namespace model::testing {

std::string CursorTest::streamTags(int row) {
    std::string out;
    CRecordCursor c(&model(), row, -1);
    for (int off = c.Next(); off >= 0; off = c.Next()) {
        if (!out.empty()) out += ' ';
        out.append(reinterpret_cast<const char*>(c.GetData()), 4);
    }
    return out;
}

}  // namespace model::testing
