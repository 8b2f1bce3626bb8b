// An instrument template file as a user may have edited it: whatever the reader accepts, the
// table's count stays within 0..256 and every name keeps its NUL inside its field.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/new_score.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    model::PartTableBytes table;
    model::LoadDefaultInstrumentTemplates(table.table());
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    model::ReadInstrumentTemplates(table.table(), in);
    const model::PartTable t = table.table();
    if (t.count() < 0 || t.count() > 256) std::abort();
    for (int i = 0; i < t.size(); ++i) {
        const std::uint8_t* e = t.entry(i).data();
        if (!std::memchr(e + 2, 0, 26) || !std::memchr(e + 28, 0, 12)) std::abort();
    }
    return 0;
}
