/*
 * Turns the state of the accounts, sign-in and notices parts into one JSON document and back, and
 * keeps it at a single path. `load` runs first: it fills the parts and decides through `saving_`
 * whether this run may write at all. After that, each request the simulator reports leads to
 * `save`, which compares a fresh serialization with `written_`, the bytes the file last held, and
 * hands only a difference to `write`. Failures come back as a reason text that `load` and `save`
 * put into their console lines.
 */
#include "SimStateFile.h"

#include "NoticesSim.h"
#include "ServiceSim.h"
#include "SignInSim.h"
#include "SimAccounts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace parvane::sim {
namespace {

// Written into each file and demanded again by `restore`; raising it makes files of the earlier
// format count as unreadable, so `load` moves them aside.
constexpr int format = 1;

} // namespace

// `say` is called without a check, so it must hold a function. The connection has this object as
// its context and ends with it.
SimStateFile::SimStateFile(QString path, ServiceSim& sim, SimAccounts& accounts, SignInSim& signIn,
                           NoticesSim& notices, Say say)
    : path_(std::move(path)), accounts_(accounts), signIn_(signIn), notices_(notices),
      say_(std::move(say)) {
    // Emitted once a request's reply is made, that is after its route changed the state.
    connect(&sim, &ServiceSim::requestReceived, this, [this] {
        // Until `load` has run, requests must not save: the still empty parts would replace the
        // accounts in the file.
        if (saving_)
            save();
    });
}

// Besides producing the file's content, this is how a change is noticed: `save` compares its bytes
// with the last ones, so equal state has to give equal bytes.
QByteArray SimStateFile::serialized() const {
    const QJsonObject state{{QStringLiteral("format"), format},
                            {QStringLiteral("accounts"), accounts_.saved()},
                            {QStringLiteral("signIn"), signIn_.saved()},
                            {QStringLiteral("notices"), notices_.saved()}};
    return QJsonDocument(state).toJson(QJsonDocument::Indented);
}

// Checks from the outside in: JSON syntax, format number, the three parts, then the references
// between them. The parts are changed along the way, so a failure after that point ends by
// emptying all three.
QString SimStateFile::restore(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
    const QJsonObject state = document.object();
    // A missing or non-numeric "format" reads as 0 and is refused like a wrong number.
    if (!document.isObject() || state.value(QLatin1String("format")).toInt() != format)
        return QStringLiteral("not a state file of format %1").arg(format);
    // Each part restores whole or not at all; when one fails, the others are emptied again.
    const auto part = [&state](const char* key) { return state.value(QLatin1String(key)); };
    // The chain stops at the first failure: if `signIn_` refuses its part, `accounts_` is already
    // filled and `notices_` untouched. The shape checks come first, so a file lacking a part
    // changes nothing here.
    const bool restored =
        part("accounts").isObject() && part("signIn").isObject() && part("notices").isObject() &&
        accounts_.restore(part("accounts").toObject()) &&
        signIn_.restore(part("signIn").toObject()) && notices_.restore(part("notices").toObject());
    bool matched = restored;
    if (restored) {
        // Every address signs in to an account the file holds.
        const QStringList ids = accounts_.accountIds();
        // Parts that are valid alone can still disagree: with accounts "a" and "b", a credential
        // naming "c" would sign in to nothing, so the whole file is refused.
        const QJsonObject signIn = part("signIn").toObject();
        for (const QJsonValue& each : signIn.value(QLatin1String("credentials")).toArray())
            if (!ids.contains(each.toObject().value(QLatin1String("account")).toString()))
                matched = false;
    }
    // Emptying uses the same `restore` calls with empty lists, so the parts end up without
    // accounts, credentials or tickets whichever of them had been filled.
    if (!matched) {
        accounts_.restore(QJsonObject{{QStringLiteral("users"), QJsonArray()},
                                      {QStringLiteral("tokens"), QJsonObject()}});
        signIn_.restore(QJsonObject{{QStringLiteral("credentials"), QJsonArray()},
                                    {QStringLiteral("issued"), QJsonObject()}});
        notices_.restore(QJsonObject{{QStringLiteral("tickets"), QJsonArray()},
                                     {QStringLiteral("unread"), QJsonObject()}});
        return QStringLiteral("its accounts, addresses or tickets are not complete");
    }
    return {};
}

bool SimStateFile::load() {
    QFile file(path_);
    if (!file.exists()) {
        say_(QStringLiteral("No saved accounts at %1 yet: starting empty; accounts made now are "
                            "kept there.")
                 .arg(path_));
        // Taking the empty state as already written means that no file appears until a request
        // really changes something.
        written_ = serialized();
        saving_ = true;
        return true;
    }
    QString reason;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else
        bytes = file.readAll();
    file.close();
    if (reason.isEmpty())
        reason = restore(bytes);
    if (reason.isEmpty()) {
        // The bytes as read, not a new serialization: a file with other spacing or key order
        // counts as different and is rewritten at the next save.
        written_ = bytes;
        saving_ = true;
        const qsizetype count = accounts_.accountIds().size();
        say_(QStringLiteral("Read %1 saved account%2 from %3.")
                 .arg(count)
                 .arg(count == 1 ? QString() : QStringLiteral("s"))
                 .arg(path_));
        return true;
    }

    // What cannot be read is kept, under a name of its own, for a person to look at.
    const QString aside =
        path_ + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    // The rename does not overwrite an existing file, so an earlier one set aside under the same
    // second's name makes it fail and leads to the other branch.
    if (QFile::rename(path_, aside)) {
        setAside_ = aside;
        // No serialization is empty, so the next answered request writes a new file even if the
        // state is still empty.
        written_.clear();
        saving_ = true;
        say_(QStringLiteral("The saved accounts at %1 cannot be read (%2): starting empty. The "
                            "file was moved to %3.")
                 .arg(path_, reason, aside));
    } else {
        // The unreadable file is still at `path_`; with saving off, this run cannot overwrite it.
        saving_ = false;
        say_(QStringLiteral("The saved accounts at %1 cannot be read (%2) nor moved aside: "
                            "starting empty, and this run's accounts are not saved.")
                 .arg(path_, reason));
    }
    return false;
}

bool SimStateFile::write(const QByteArray& bytes, QString& reason) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    // Runs on each write, so a folder that existed before is narrowed to its owner too.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile collects the bytes in a temporary file and puts it in place of the old one on
    // `commit`, so a failure before that leaves the previous state readable.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    // Set before the content is written, so the password hashes and tokens are never in a file
    // that others may read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is taken before `cancelWriting`, which can replace the error text with its
        // own.
        reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool SimStateFile::save() {
    if (!saving_)
        return false;
    const QByteArray bytes = serialized();
    // Requests that only read state end here, without touching the disk.
    if (bytes == written_)
        return true;
    QString reason;
    if (!write(bytes, reason)) {
        // `failing_` limits the console to one line per run of failures. `written_` keeps its old
        // value, so the next request tries the write again.
        if (!failing_)
            say_(QStringLiteral("The accounts could not be saved to %1: %2.").arg(path_, reason));
        failing_ = true;
        return false;
    }
    if (failing_)
        say_(QStringLiteral("The accounts are saved to %1 again.").arg(path_));
    failing_ = false;
    written_ = bytes;
    return true;
}

} // namespace parvane::sim
