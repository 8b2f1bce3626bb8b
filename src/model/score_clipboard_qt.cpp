#include "model/score_clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "model/score_engine.h"

namespace model {

QString RegisterScoreClipboardFormat() { return QString::fromLatin1(kScoreClipboardMimeType); }

namespace {
QClipboard* orApplication(const QClipboard* clipboard) {
    if (clipboard) return const_cast<QClipboard*>(clipboard);
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

bool IsScoreOnClipboard(const QClipboard* clipboard) {
    QClipboard* cb = orApplication(clipboard);
    if (!cb) return false;
    const QMimeData* data = cb->mimeData();
    return data && data->hasFormat(RegisterScoreClipboardFormat());
}

bool PutScoreOnClipboard(std::span<const std::uint8_t> bytes, QClipboard* clipboard) {
    QClipboard* cb = orApplication(clipboard);
    if (!cb || bytes.empty()) return false;
    auto* data = new QMimeData;
    data->setData(RegisterScoreClipboardFormat(),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    cb->setMimeData(data);
    return true;
}

std::vector<std::uint8_t> ReadScoreFromClipboard(const QClipboard* clipboard) {
    QClipboard* cb = orApplication(clipboard);
    if (!cb) return {};
    const QMimeData* data = cb->mimeData();
    if (!data || !data->hasFormat(RegisterScoreClipboardFormat())) return {};
    const QByteArray bytes = data->data(RegisterScoreClipboardFormat());
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

int CopySelectionToClipboard(ScoreEngine& engine, QClipboard* clipboard) {
    const std::vector<std::uint8_t> bytes = CopySelectionToBytes(engine);
    if (bytes.empty() || !PutScoreOnClipboard(bytes, clipboard)) return 0;
    return int(bytes.size());
}

std::optional<ValidatedClipboard> ReadValidatedClipboard(int* messageId, const QClipboard* clipboard,
                                                         ClipboardProblem* problem) {
    if (messageId) *messageId = 0;
    std::optional<ValidatedClipboard> form = ValidateScoreClipboard(ReadScoreFromClipboard(clipboard), problem);
    if (!form && messageId) *messageId = kClipboardHoldsNoScore;
    return form;
}

}  // namespace model
