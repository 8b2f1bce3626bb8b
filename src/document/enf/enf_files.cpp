#include "document/enf/enf_files.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/progress.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/temp_files.h"
#include "store/score_tree.h"

namespace document::enf {
namespace {

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

int countStaves(store::ScoreContext& ctx) {
    int count = 0;
    store::forEachStaffBlock(ctx, [&](const store::StaffPlace&) { ++count; });
    return count;
}

bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Only a regular file is opened: opening a pipe or a device could block or never end.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = std::filesystem::exists(status) ? "not a regular file"
                                                : std::make_error_code(std::errc::no_such_file_or_directory).message();
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, ec);
    if (!file || ec) {
        error = ec ? ec.message() : std::strerror(errno);
        return false;
    }
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        error = "the file is too large to be read into memory";
        return false;
    }
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        error = "the file could not be read to its end";
        return false;
    }
    return true;
}

}  // namespace

void ScoreHeaderDeleter::operator()(store::ScoreHeader* header) const {
    if (header) store::DestroyScoreHeader(header);
}

EnfLoad loadEnfFile(const std::filesystem::path& path, const EnfReadOptions& options) {
    EnfLoad load;
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, load.result.detail)) return load;
    platform::CProgressDlg progress(kTextLoading, false);
    ScoreHeaderPtr header(store::AllocScoreHeader());
    store::ScoreContext* ctx = header ? store::InitNewScore(header.get()) : nullptr;
    if (!ctx) {
        load.result.status = EnfReadStatus::OutOfMemory;
        return load;
    }
    load.result = readEnf(bytes, *ctx, options);
    if (load.result) {
        load.header = std::move(header);
        load.ctx = ctx;
    }
    return load;
}

void reportEnfReadFailure(const std::filesystem::path& path, const EnfReadResult& result) {
    using platform::MessageIcon;
    switch (result.status) {
        case EnfReadStatus::Ok:
        case EnfReadStatus::Refused:
        case EnfReadStatus::OutOfMemory:
            return;
        case EnfReadStatus::CannotOpen:
            platform::MessageBoxText(platform::formatString(kMsgCannotOpen, pathText(path),
                                                            QString::fromStdString(result.detail)),
                                     MessageIcon::Error);
            return;
        case EnfReadStatus::BadMagic: platform::MessageBoxById(kMsgIncorrectFormat, MessageIcon::Error); return;
        case EnfReadStatus::BadVersion: platform::MessageBoxById(kMsgIncorrectVersion, MessageIcon::Error); return;
        case EnfReadStatus::Corrupted: platform::MessageBoxById(kMsgFileCorrupted, MessageIcon::Error); return;
        case EnfReadStatus::StaffFull: platform::MessageBoxById(kMsgOldFileProblems, MessageIcon::Warning); return;
        case EnfReadStatus::Truncated:
            platform::MessageBoxText(platform::formatString(kMsgFileIncomplete, pathText(path),
                                                            QString::fromStdString(result.detail)),
                                     MessageIcon::Error);
            return;
    }
}

EnfWriteResult saveEnfFile(const std::filesystem::path& path, store::ScoreContext& ctx, const EnfSideTables& side,
                           const EnfWriteOptions& options) {
    platform::CProgressDlg progress(kTextSaving, false);
    platform::SetProgressRange(0, countStaves(ctx));
    platform::SetProgressStep(1);
    EnfOutput out;
    EnfWriteResult result = writeEnf(ctx, side, out, options);
    if (!result) return result;
    if (!platform::writeFileAtomically(path, out.data(), &result.error)) result.ok = false;
    return result;
}

void reportEnfSaveFailure(const std::filesystem::path& path, const EnfWriteResult& result) {
    platform::MessageBoxText(platform::formatString(kMsgCannotSave, pathText(path), QString::fromStdString(result.error)),
                             platform::MessageIcon::Error);
}

}  // namespace document::enf
