#include "display/TranscriptFile.h"

#include "platform/AtomicFile.h"
#include "platform/DataFile.h"
#include "workspace/InterfaceText.h"
#include "workspace/SystemReason.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace parvane {
namespace {

// A transcript to open is text; far past any real one, a file is refused unread.
constexpr qint64 maximumSize = qint64(64) * 1024 * 1024;

} // namespace

QString TranscriptFileError::description() const {
    switch (code) {
    case Code::corruptFile:
        return L("无法打开文件，因为它的格式不正确。");
    case Code::writeFailed:
        return L("无法保存文件：{0}", detail);
    }
    return {};
}

QStringList TranscriptFile::contentTypes() {
    return {QStringLiteral("text/plain")};
}

QString TranscriptFile::nameFilter() {
    return L("纯文本 ({0})", QStringLiteral("*.txt"));
}

Result<TranscriptFile, TranscriptFileError>
TranscriptFile::fromContents(const std::optional<QByteArray>& contents) {
    if (!contents)
        return TranscriptFileError{TranscriptFileError::Code::corruptFile, {}};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*contents);
    if (decoder.hasError())
        return TranscriptFileError{TranscriptFileError::Code::corruptFile, {}};
    return TranscriptFile{std::move(text)};
}

Result<TranscriptFile, TranscriptFileError> TranscriptFile::read(const QString& path) {
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(path, maximumSize);
    if (!bytes)
        return fromContents(std::nullopt);
    return fromContents(*bytes);
}

QByteArray TranscriptFile::contents() const {
    return text.toUtf8();
}

std::optional<TranscriptFileError> TranscriptFile::write(const QString& path) const {
    // Every byte written and synced before the file takes the place of one of the same name, so
    // a full disk is reported with its reason and leaves an earlier export as it was. An export
    // is a document where the user chose: readable as the umask allows, and it replaces a link
    // standing there instead of writing into what the link points to.
    const auto written =
        AtomicFile::save(path, contents(), AtomicFile::document, AtomicFile::Existing::replace);
    if (!written)
        return TranscriptFileError{TranscriptFileError::Code::writeFailed,
                                   SystemReason::of(written.error().error)};
    return std::nullopt;
}

} // namespace parvane
