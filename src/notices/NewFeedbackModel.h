#pragma once

#include "notices/FeedbackRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace parvane {

class AccountSession;

/// The state and rules of the new-feedback sheet: a category, a subject of at most 100 and a
/// description of at most 4000 code points, and whether the application and system versions
/// go with it. Nothing is kept locally; the ticket exists only on the service.
///
/// States: editing; sending (`busy`); failed (the failure text stays until the sheet closes,
/// also through later attempts); confirmed (`success`). A reply that arrives after the
/// session's token changed is not filed in this window, but the text stays and `failure`
/// says that it may have been sent. Main thread only.
class NewFeedbackModel : public QObject {
    Q_OBJECT
public:
    /// The category codes, in picker order: "bug", "suggestion", "account", "other".
    static const QStringList& categories();
    /// The picker label of a category code.
    static QString categoryLabel(const QString& code);

    /// `created` is told about the new ticket before `success` is set.
    NewFeedbackModel(AccountSession& account, std::function<void(const FeedbackThread&)> created,
                     QObject* parent = nullptr);
    ~NewFeedbackModel() override;

    const QString& title() const { return title_; }
    /// Replaces the subject, cut to its first 100 code points.
    void setTitle(const QString& title);
    const QString& message() const { return message_; }
    /// Replaces the description, cut to its first 4000 code points.
    void setMessage(const QString& message);
    const QString& category() const { return category_; }
    /// Takes one of `categories()`; anything else is ignored.
    void setCategory(const QString& category);
    bool attachVersion() const { return attachVersion_; }
    void setAttachVersion(bool attach);

    bool busy() const { return busy_; }
    const QString& failure() const { return failure_; }
    bool success() const { return success_; }
    /// "n/4000" for the description.
    QString counterText() const;
    /// Whether Submit is available: not busy, and subject and description hold more than
    /// white space.
    bool canSubmit() const;

    /// What "app_version" and "os_version" carry when the versions are attached.
    static QString applicationVersion();
    static QString systemVersion();

    /// Files the ticket. Without a token, or while a submission runs, does nothing.
    QCoro::Task<> submit();

signals:
    void changed();

private:
    AccountSession& account_;
    std::function<void(const FeedbackThread&)> created_;
    QString title_;
    QString message_;
    QString category_ = QStringLiteral("bug");
    bool attachVersion_ = true;
    bool busy_ = false;
    QString failure_;
    bool success_ = false;
};

} // namespace parvane
