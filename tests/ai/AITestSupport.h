#pragma once

#include "AISim.h"
#include "account/AccountToken.h"
#include "support/ServiceSimFixture.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace parvane::support {

/// Sets the interface language for the life of the object.
class LanguageScope {
public:
    explicit LanguageScope(InterfaceLanguage language) : previous_(currentInterfaceLanguage()) {
        Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage, language);
    }
    ~LanguageScope() {
        Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage, previous_);
    }

private:
    InterfaceLanguage previous_;
};

/// The loopback service with its AI endpoints and a signed-in session token in the keyring.
class AIFixture : public ServiceSimFixture {
protected:
    AIFixture() {
        token = accounts.add(sampleUser());
        storeToken(token);
    }

    void storeToken(const QString& value) {
        const AccountToken::Query item = AccountToken::query();
        secrets->items.insert({item.service, item.account}, value.toUtf8());
    }
    void forgetToken() { secrets->items.clear(); }

    /// The JSON body of a recorded request.
    static QJsonObject bodyOf(const sim::SimRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    /// A reply of these event lines, each its own piece.
    static sim::SimReply events(const QList<QByteArray>& lines, int delayMs = 0) {
        std::vector<sim::SimChunk> chunks;
        for (const QByteArray& line : lines)
            chunks.push_back(sim::SimChunk{line + '\n', delayMs});
        return sim::SimReply::stream(200, std::move(chunks));
    }

    QString token;
    sim::AISim ai{sim, [this](const QString& bearer) { return accounts.accountOfToken(bearer); }};
};

} // namespace parvane::support
