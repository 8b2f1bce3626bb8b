/*
 * Reads and writes single-image BMP files. Loading from a path checks the first two bytes, reads
 * the whole file within a size limit and then joins the in-memory route: the bytes are parsed into
 * spans for header, colour table and rows, and an image is built from these. The spans point into
 * the caller's buffer, so it has to outlive the parse result. Malformed input travels as an
 * exception inside the parser and becomes an empty optional at the loader. Saving lays the same
 * parts out again behind a new file header.
 */
#include "imaging/io/bmp_file.h"

#include <unistd.h>

#include <algorithm>

#include "imaging/diagnostics.h"
#include "imaging/io/dib.h"
#include "imaging/io/image_files.h"
#include "platform/byte_cursor.h"
#include "platform/file_reading.h"
#include "platform/temp_files.h"

namespace imaging::io {
namespace {

// File headers, info header and the largest colour table, above the pixel bytes a file may hold
// (GetImageByteLimit).
constexpr std::uintmax_t kMaxBmpHeaderBytes = 14 + 124 + 256 * 4;

}  // namespace

ParsedBmp ParseBMP(std::span<const std::uint8_t> file) {
    platform::ByteCursor c(file, "BMP file");
    // The fixed reads below run up to the info header's size field, which ends at byte 18, so 18
    // bytes is the least that can be parsed.
    if (file.size() <= 17) c.fail("a BMP file is longer than 17 bytes, this one has " + std::to_string(file.size()));
    if (!(file[0] == 'B' && file[1] == 'M')) c.fail("expected the signature \"BM\"");
    c.skip(2);
    const std::uint32_t fileSize = c.u32le();
    // The match must be exact: a truncated file and one with bytes appended after the recorded
    // size are both refused.
    if (fileSize != file.size())
        c.fail("file size field " + std::to_string(fileSize) + " differs from the file's length " +
               std::to_string(file.size()));
    c.skip(4);
    const std::uint32_t rowsOffset = c.u32le();
    if (rowsOffset >= file.size())
        c.fail("row offset " + std::to_string(rowsOffset) + " leaves no rows in " + std::to_string(file.size()) +
               " bytes");
    const std::uint32_t headerSize = c.u32le();
    // Testing rowsOffset < 14 before the subtraction matters, as the unsigned difference would
    // otherwise wrap to a huge value. Together with rowsOffset < file.size() this keeps the three
    // subspans below inside the file.
    if (headerSize < std::uint32_t(kBitmapInfoHeaderSize) || rowsOffset < 14 || headerSize > rowsOffset - 14)
        c.fail("info header size " + std::to_string(headerSize) + " does not fit between offset 14 and the rows at " +
               std::to_string(rowsOffset));
    c.seek(14);
    platform::ByteCursor info = c.child(headerSize, "BMP info header");
    ParsedBmp out;
    // Only the basic part of the header is kept. A longer header's extra bytes are skipped, since
    // the table starts after the full headerSize.
    out.header = file.subspan(14, std::size_t(kBitmapInfoHeaderSize));
    out.table = file.subspan(14 + headerSize, rowsOffset - 14 - headerSize);
    out.rows = file.subspan(rowsOffset);

    info.skip(4);
    const std::int32_t width = info.i32le();
    const std::int32_t height = info.i32le();
    info.skip(2);
    const std::uint16_t bitCount = info.u16le();
    const std::uint32_t compression = info.u32le();
    // Answered before the size and bit count checks, so a compressed file is reported as such, not
    // as damaged, and its dimensions remain unchecked.
    if (compression != 0) {
        out.compressed = true;
        return out;
    }
    if (width <= 0) info.fail("width " + std::to_string(width) + " is not positive");
    if (height <= 0) info.fail("height " + std::to_string(height) + " is not positive (top-down rows are not read)");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        info.fail("bit count " + std::to_string(bitCount) + " is not 1, 4, 8 or 24");
    // The colour table is what lies between the headers and the rows; a colour count the bit
    // count cannot index is passed over with a note, but one whose table the whole file could not
    // hold says the header is damaged.
    info.skip(12);
    const std::uint32_t coloursUsed = info.u32le();
    // The product is taken in 64 bits because a count such as 0x40000000 times 4 would wrap to 0
    // in 32 bits and pass.
    if (std::uint64_t{coloursUsed} * 4 > file.size())
        info.fail("a table of " + std::to_string(coloursUsed) + " colours does not fit in a file of " +
                  std::to_string(file.size()) + " bytes");
    const std::uint32_t indexable = std::uint32_t{1} << std::min<int>(bitCount, 24);
    if (coloursUsed > indexable)
        out.note = "the header counts " + std::to_string(coloursUsed) + " colours, a " + std::to_string(bitCount) +
                   "-bit image has at most " + std::to_string(indexable) + "; the file's table of " +
                   std::to_string(out.table.size() / 4) + " entries is used";
    // Rows may be longer than needed, and any surplus stays in out.rows; only a shortfall is an
    // error.
    const std::uint64_t need = std::uint64_t(StrideFor(width, bitCount)) * std::uint64_t(height);
    if (need > out.rows.size())
        info.fail("rows of " + std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
                  std::to_string(need) + " bytes, the file holds " + std::to_string(out.rows.size()));
    return out;
}

namespace {

// `name` is the file's path, or null for bytes held in memory, whose caller may try other formats
// (a trace only then).
std::optional<RasterImageList> loadBmp(std::span<const std::uint8_t> file, std::uint32_t* format, bool convert,
                                       const char* name) {
    ParsedBmp bmp;
    // Set before parsing, so a damaged BMP still reports its format; a compressed one overwrites
    // it below.
    if (format) *format = kFormatBmp;
    try {
        bmp = ParseBMP(file);
    } catch (const platform::FormatError& e) {
        if (name) LibMessage("LoadBMP", 1, "%s: not a BMP that can be read: %s", name, e.what());
        else LibMessage("LoadBMP", 3, "%s", e.what());
        return std::nullopt;
    }
    if (bmp.compressed) {
        if (format) *format = kFormatCompressedBmp;
        return std::nullopt;
    }
    if (!bmp.note.empty()) LibMessage("LoadBMP", 2, "%s: %s", name ? name : "BMP file", bmp.note.c_str());
    RasterImage image = NewImageFromDib(bmp.header, bmp.table, bmp.rows);
    if (image.IsEmpty()) return std::nullopt;
    if (convert && !ToBilevel(image)) return std::nullopt;
    RasterImageList list;
    list.AddImage(std::move(image));
    return list;
}

// pread leaves the descriptor's file position alone, so the later whole read is not affected. A
// file shorter than two bytes answers false.
bool startsWithBM(const platform::FileDescriptor& fd) {
    char signature[2] = {};
    return ::pread(fd.get(), signature, 2, 0) == 2 && signature[0] == 'B' && signature[1] == 'M';
}

}  // namespace

std::optional<RasterImageList> LoadBMPFromMemory(std::span<const std::uint8_t> file, std::uint32_t* format,
                                                 bool convert) {
    return loadBmp(file, format, convert, nullptr);
}

// False also when the file cannot be opened, so it does not tell a missing file from one of
// another format.
bool HasBMPSignature(const std::filesystem::path& path) {
    platform::FileLoadFailure failure;
    const platform::FileDescriptor fd = platform::openRegularFile(path, failure);
    return fd.isOpen() && startsWithBM(fd);
}

// `format` is written only once the file has been opened; after a failed open or a failed whole
// read it keeps the caller's value.
std::optional<RasterImageList> LoadBMP(const std::filesystem::path& path, std::uint32_t* format, bool convert) {
    platform::FileLoadFailure failure;
    const platform::FileDescriptor fd = platform::openRegularFile(path, failure);
    if (!fd.isOpen()) return std::nullopt;
    // Only a file that starts like a BMP is read whole; any other readable file is "not a BMP".
    if (!startsWithBM(fd)) {
        if (format) *format = kFormatBmp;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The allowance for headers is 14 + 124 + 1024 = 1162 bytes on top of the pixel limit.
    if (!platform::readWholeFile(fd, GetImageByteLimit() + kMaxBmpHeaderBytes, bytes, failure)) {
        LibMessage("LoadBMP", 1, "%s: %s", path.c_str(), failure.detail.c_str());
        return std::nullopt;
    }
    return loadBmp(bytes, format, convert, path.c_str());
}

// The image must not be empty, because the header size is read from the first four bytes of its
// packed DIB; SaveBMP checks this beforehand.
std::vector<std::uint8_t> EncodeBMP(const RasterImage& image) {
    const auto dib = image.GetPackedDib();
    const int bits = image.GetBitCount();
    const std::uint32_t headerSize = platform::loadU32le(dib.data());
    const std::size_t tableEntries = bits >= 1 && bits <= 8 ? std::size_t{1} << bits : 0;
    const auto table = image.GetColourTable();
    const auto rows = image.GetPixelBytes();
    // A 1-bit image with a 40-byte header has its rows at 14 + 40 + 2 * 4 = 62, a 24-bit one,
    // without a table, at 54.
    const std::size_t rowsOffset = 14 + headerSize + tableEntries * 4;

    platform::ByteWriter w;
    w.reserve(rowsOffset + rows.size());
    w.u8('B');
    w.u8('M');
    w.u32le(std::uint32_t(rowsOffset + rows.size()));
    w.u16le(0);
    w.u16le(0);
    w.u32le(std::uint32_t(rowsOffset));
    w.bytes(dib.subspan(0, headerSize));
    const std::size_t tableBytes = std::min(table.size(), tableEntries * 4);
    w.bytes(table.subspan(0, tableBytes));
    // Fills a short table up to the full entry count, so that the rows begin at the offset already
    // written. With 16 colours in an 8-bit image, 64 bytes are copied and 960 zeros follow.
    w.zeros(tableEntries * 4 - tableBytes);
    w.bytes(rows);
    return w.take();
}

// Only the first image of the list is written; further ones are ignored without a message. An
// empty list or first image is refused before the file is touched.
int SaveBMP(const std::filesystem::path& path, const RasterImageList& list) {
    if (list.GetImageCount() == 0 || list.GetListImage(0).IsEmpty()) return kImageNoMemory;
    std::string error;
    if (!platform::writeFileAtomically(path, EncodeBMP(list.GetListImage(0)), &error)) {
        LibMessage("SaveBMP", 1, "%s: %s", path.c_str(), error.c_str());
        return kImageBmpWriteFailed;
    }
    return kImageOk;
}

}  // namespace imaging::io
