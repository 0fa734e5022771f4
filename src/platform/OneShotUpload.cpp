/*
 * Serves a request body from memory as a device that only moves forward, and attaches it to
 * requests other than GET and HEAD. sendOnce hands the device to Qt's network manager, which pulls
 * the bytes through readData. Once offset_ has moved, reset refuses, so the body cannot be rewound
 * for another send.
 */
#include "platform/OneShotUpload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstring>

namespace parvane {

OneShotUpload::OneShotUpload(QByteArray data, QObject* parent)
    : QIODevice(parent), data_(std::move(data)) {
    open(QIODevice::ReadOnly);
}

qint64 OneShotUpload::bytesAvailable() const {
    // The base class adds bytes sitting in its own read buffer, which offset_ has already passed.
    return data_.size() - offset_ + QIODevice::bytesAvailable();
}

bool OneShotUpload::reset() {
    return offset_ == 0;
}

bool OneShotUpload::seek(qint64 position) {
    return position == offset_ && QIODevice::seek(position);
}

qint64 OneShotUpload::readData(char* out, qint64 maximum) {
    const qint64 count = std::min<qint64>(maximum, data_.size() - offset_);
    // -1 marks the end of the body, while 0 answers a request for no bytes.
    if (count <= 0)
        return offset_ >= data_.size() ? -1 : 0;
    std::memcpy(out, data_.constData() + offset_, size_t(count));
    offset_ += count;
    return count;
}

QNetworkReply* sendOnce(QNetworkAccessManager& manager, QNetworkRequest request,
                        const QByteArray& method, const QByteArray& body) {
    if (method == "GET" || method == "HEAD")
        return manager.sendCustomRequest(request, method);
    // Qt would copy a sequential body into a buffer it can rewind; told not to, it reads ours.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    auto* upload = new OneShotUpload(body);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, upload);
    // The reply exists only after the send, so ownership passes here.
    upload->setParent(reply);
    return reply;
}

} // namespace parvane
