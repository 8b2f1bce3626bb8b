/*
 * Moves whole scores between disk and memory. Loading reads all bytes of a file and parses them
 * into a fresh score; saving builds the file in memory and then replaces the old one in a single
 * step. Both run under a progress dialog and hand failures back in their result, which the caller
 * passes to the matching report function to choose the message.
 */
#include "document/enf/enf_files.h"

#include <QFile>
#include <QString>

#include "platform/file_reading.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/temp_files.h"
#include "store/score_tree.h"

namespace document::enf {
namespace {

// Larger files are refused before they are loaded: a score of a thousand pages takes a few tens
// of megabytes.
constexpr std::uintmax_t kMaxEnfFileBytes = std::uintmax_t{1} << 30;

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Visits each staff block of the score just to count it.
int countStaves(store::ScoreContext& ctx) {
    int count = 0;
    store::forEachStaffBlock(ctx, [&](const store::StaffPlace&) { ++count; });
    return count;
}

}  // namespace

void ScoreHeaderDeleter::operator()(store::ScoreHeader* header) const {
    if (header) store::DestroyScoreHeader(header);
}

EnfLoad loadEnfFile(const std::filesystem::path& path, const EnfReadOptions& options) {
    EnfLoad load;
    std::vector<std::uint8_t> bytes;
    // Only the detail is filled in here; the status stays as a new EnfReadResult has it.
    if (platform::FileLoadFailure failure; !platform::readRegularFile(path, kMaxEnfFileBytes, bytes, failure)) {
        load.result.detail = std::move(failure.detail);
        return load;
    }
    platform::CProgressDlg progress(kTextLoading, false);
    // A Cancel reaches this dialog when it nests into a cancellable one: nothing is opened then.
    EnfReadOptions reading = options;
    // A check supplied by the caller wins over the dialog's. The lambda holds a reference to
    // `progress`, so it must not be used after this function returns.
    if (!reading.cancelled) reading.cancelled = [&progress] { return progress.cancelled(); };
    // From here the pointer owns the score, so each early return destroys it.
    ScoreHeaderPtr header(store::AllocScoreHeader());
    store::ScoreContext* ctx = header ? store::InitNewScore(header.get()) : nullptr;
    if (!ctx) {
        load.result.status = EnfReadStatus::OutOfMemory;
        return load;
    }
    load.result = readEnf(bytes, *ctx, reading);
    // Header and context are handed over together, since the context belongs to the score that the
    // header owns. After a failed read neither is set, and the half-filled score is destroyed on
    // return.
    if (load.result) {
        load.header = std::move(header);
        load.ctx = ctx;
    }
    return load;
}

// The switch has no default, so a compiler can warn when a new status is added without a decision
// on its message.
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
        case EnfReadStatus::Corrupted:
            platform::MessageBoxText(platform::formatString(kMsgFileCorruptedNamed, pathText(path),
                                                            QString::fromStdString(result.detail)),
                                     MessageIcon::Error);
            return;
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
    // Walks the score once before writing, so that the bar's range equals the number of staves.
    platform::SetProgressRange(0, countStaves(ctx));
    platform::SetProgressStep(1);
    // A Cancel stops the write before the file is replaced: the old file stays.
    EnfWriteOptions writing = options;
    if (!writing.cancelled) writing.cancelled = [&progress] { return progress.cancelled(); };
    EnfOutput out;
    EnfWriteResult result = writeEnf(ctx, side, out, writing);
    // Only the memory buffer has been written so far, so a failed or cancelled write leaves the
    // file on disk untouched.
    if (!result) return result;
    // The score was written well but the disk refused it: the result turns into a failure, with
    // the reason in `error`.
    if (!platform::writeFileAtomically(path, out.data(), &result.error)) result.ok = false;
    return result;
}

void reportEnfSaveFailure(const std::filesystem::path& path, const EnfWriteResult& result) {
    if (result.cancelled) return;  // the user knows
    platform::MessageBoxText(platform::formatString(kMsgCannotSave, pathText(path), QString::fromStdString(result.error)),
                             platform::MessageIcon::Error);
}

}  // namespace document::enf
