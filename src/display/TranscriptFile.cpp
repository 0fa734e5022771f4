#include "display/TranscriptFile.h"

#include "platform/DataFile.h"
#include "records/RecordFiles.h"
#include "workspace/InterfaceText.h"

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
    // As the record store writes lessons: every byte written and checked before the file
    // takes the place of one of the same name, so a full disk is reported with its reason and
    // leaves an earlier export as it was.
    const RecordResult<void> written = RecordFiles::writeAtomically(path, contents());
    if (!written)
        return TranscriptFileError{TranscriptFileError::Code::writeFailed,
                                   written.error().reason()};
    return std::nullopt;
}

} // namespace parvane
