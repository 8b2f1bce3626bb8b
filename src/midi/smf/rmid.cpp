#include "midi/smf/rmid.h"

#include <algorithm>

#include "platform/byte_cursor.h"

namespace midi {

RmidContent unwrapRmid(std::span<const std::uint8_t> file, SmfReadLog& log) {
    RmidContent content;
    platform::ByteCursor in(file, "RIFF");
    if (in.remaining() < 12 || !in.tagIs("RIFF")) {
        content.isMidi = true;
        content.smf = file;
        return content;
    }
    content.riff = true;
    in.u32le();  // the form's size: the data chunk's own size bounds what is read
    in.skip(4);  // form type, "RMID" in files that follow the convention
    if (in.remaining() < 8 || !in.tagIs("data")) return content;
    const std::uint32_t declared = in.u32le();
    const std::size_t size = std::min<std::size_t>(declared, in.remaining());
    if (declared > size)
        log.damage.push_back("RIFF data chunk declares " + std::to_string(declared) + " bytes, the file holds " +
                             std::to_string(size));
    content.isMidi = true;
    content.offset = in.offset();
    content.smf = file.subspan(content.offset, size);
    return content;
}

// As RIFF defines it, the data chunk's size leaves out the pad byte and the form's size counts it.
std::vector<std::uint8_t> wrapRmid(std::span<const std::uint8_t> smf) {
    platform::ByteWriter out;
    out.reserve(smf.size() + 21);
    const std::size_t pad = smf.size() & 1;
    out.text("RIFF");
    out.u32le(static_cast<std::uint32_t>(12 + smf.size() + pad));
    out.text("RMID");
    out.text("data");
    out.u32le(static_cast<std::uint32_t>(smf.size()));
    out.bytes(smf);
    if (pad) out.u8(0);
    return out.take();
}

}  // namespace midi
