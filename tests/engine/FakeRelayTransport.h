#pragma once

#include "engine/RelayTransport.h"
#include "platform/Clock.h"
#include "support/Wait.h"

#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane::support {

/// A relay transport that keeps every outgoing message and completes a send only when the test
/// releases it. The client owns the transport; the test talks to it through a shared `Wire`.
/// Each message is stamped with the uptime of the clock in force when it was sent.
class FakeRelayTransport final : public RelayTransport {
public:
    struct Message {
        bool text = false;
        QByteArray bytes;
        qint64 atMs = 0;
        quint64 id = 0;
    };
    /// What the test sees and controls; every member may be called from the test's thread.
    struct Wire {
        std::mutex mutex;
        QUrl address;
        qint64 maxIncoming = 0;
        bool opened = false;
        bool cancelled = false;
        /// Completes every send at once and keeps none of them (a long run's frames would
        /// otherwise pile up); set before the client sends.
        bool instant = false;
        std::vector<Message> sent;
        std::vector<quint64> uncompleted;
        FakeRelayTransport* transport = nullptr;

        std::vector<Message> messages() {
            std::lock_guard lock(mutex);
            return sent;
        }
        std::vector<Message> frames() {
            std::vector<Message> result;
            for (const Message& m : messages())
                if (!m.text)
                    result.push_back(m);
            return result;
        }
        int uncompletedCount() {
            std::lock_guard lock(mutex);
            return int(uncompleted.size());
        }
        int textCount(const QByteArray& text) {
            int n = 0;
            for (const Message& m : messages())
                n += m.text && m.bytes == text;
            return n;
        }
        /// Completes the oldest `count` sends (all when negative), with `error` if given.
        void complete(int count = -1, std::optional<QString> error = std::nullopt) {
            std::vector<quint64> done;
            FakeRelayTransport* target;
            {
                std::lock_guard lock(mutex);
                const size_t n =
                    count < 0 ? uncompleted.size() : std::min(uncompleted.size(), size_t(count));
                done.assign(uncompleted.begin(), uncompleted.begin() + n);
                uncompleted.erase(uncompleted.begin(), uncompleted.begin() + n);
                target = transport;
            }
            if (target)
                for (quint64 id : done)
                    target->deliver([target, id, error] { target->handlers().sent(id, error); });
        }
        /// Delivers an incoming text (or binary) message.
        void receive(const QByteArray& bytes, bool binary = false) {
            std::lock_guard lock(mutex);
            if (FakeRelayTransport* target = transport)
                target->deliver([target, bytes, binary] {
                    binary ? target->handlers().binary(bytes) : target->handlers().text(bytes);
                });
        }
        void fail(const QString& description) {
            std::lock_guard lock(mutex);
            if (FakeRelayTransport* target = transport)
                target->deliver([target, description] { target->handlers().failed(description); });
        }
        /// Waits until everything delivered so far (messages, completions, failures) has been
        /// handled on the client's thread; deliveries run in order.
        bool flush() {
            auto done = std::make_shared<std::atomic<bool>>(false);
            {
                std::lock_guard lock(mutex);
                if (FakeRelayTransport* target = transport)
                    target->deliver([done] { *done = true; });
                else
                    return true;
            }
            return support::waitFor([&] { return done->load(); });
        }
    };

    explicit FakeRelayTransport(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {
        std::lock_guard lock(wire_->mutex);
        wire_->transport = this;
    }
    ~FakeRelayTransport() override {
        std::lock_guard lock(wire_->mutex);
        wire_->transport = nullptr;
    }

    void open(const QUrl& address, qint64 maxIncoming) override {
        std::lock_guard lock(wire_->mutex);
        wire_->address = address;
        wire_->maxIncoming = maxIncoming;
        wire_->opened = true;
    }
    quint64 sendBinary(const QByteArray& bytes) override { return record(false, bytes); }
    quint64 sendText(const QString& text) override { return record(true, text.toUtf8()); }
    void cancel() override {
        std::lock_guard lock(wire_->mutex);
        wire_->cancelled = true;
    }

private:
    quint64 record(bool text, const QByteArray& bytes) {
        std::lock_guard lock(wire_->mutex);
        const quint64 id = ++next_;
        if (wire_->instant) {
            deliver([this, id] { handlers().sent(id, std::nullopt); });
            return id;
        }
        const qint64 at = Clock::current()->uptime().count();
        wire_->sent.push_back(Message{text, bytes, at, id});
        wire_->uncompleted.push_back(id);
        return id;
    }
    std::shared_ptr<Wire> wire_;
    quint64 next_ = 0;
};

} // namespace parvane::support
