// An instrument template file as a user may have edited it: whatever the reader accepts, the
// table's count stays within 0..256 and every name keeps its NUL inside its field; an accepted
// file has its fields in range and reads back the same once written.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/new_score.h"
#include "store/byte_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    model::PartTableBytes table;
    model::LoadDefaultInstrumentTemplates(table.table());
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const bool accepted = model::ReadInstrumentTemplates(table.table(), in);
    const model::PartTable t = table.table();
    if (t.count() < 0 || t.count() > 256) std::abort();
    for (int i = 0; i < t.size(); ++i) {
        const std::uint8_t* e = t.entry(i).data();
        if (!std::memchr(e + 2, 0, 26) || !std::memchr(e + 28, 0, 12)) std::abort();
    }
    if (!accepted) return 0;
    if (t.instrumentNameSet() < 0 || t.instrumentNameSet() > 5 || t.drumNameSet() < 6 || t.drumNameSet() > 11) std::abort();
    for (int i = 0; i < t.size(); ++i) {
        const std::int16_t program = store::loadI16(t.entry(i).data() + 40);
        const std::int16_t transposition = store::loadI16(t.entry(i).data() + 42);
        if (program < 0 || program > 127 || transposition < -24 || transposition > 24) std::abort();
    }
    QByteArray once = model::FormatInstrumentTemplates(t);
    model::PartTableBytes back;
    model::LoadDefaultInstrumentTemplates(back.table());
    QBuffer again(&once);
    again.open(QIODevice::ReadOnly);
    if (!model::ReadInstrumentTemplates(back.table(), again)) std::abort();
    if (model::FormatInstrumentTemplates(back.table()) != once) std::abort();
    return 0;
}
