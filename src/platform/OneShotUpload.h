#pragma once

#include <QByteArray>
#include <QIODevice>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace parvane {

/// A request body that can be read once only. Qt's HTTP layer sends a request again, without
/// telling anyone, when a connection closes before the reply begins; for a POST or PATCH that
/// means a second e-mail, a second ticket or a duplicate action. A body that cannot be rewound
/// turns that silent second send into a failed reply (QNetworkReply::ContentReSendError), which
/// the caller reports as a broken connection.
class OneShotUpload final : public QIODevice {
    Q_OBJECT
public:
    explicit OneShotUpload(QByteArray data, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 size() const override { return data_.size(); }
    qint64 bytesAvailable() const override;
    /// Refuses to rewind once reading has begun, so the body is never sent twice.
    bool reset() override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* out, qint64 maximum) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 offset_ = 0;
};

/// Sends a request with `method` and `body` through `manager` so that it reaches the server at
/// most once: GET and HEAD go as usual; every other method takes its body from a OneShotUpload
/// (owned by the reply) with its length announced.
QNetworkReply* sendOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                        const QByteArray& method, const QByteArray& body);

} // namespace parvane
