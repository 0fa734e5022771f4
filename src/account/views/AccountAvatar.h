#pragma once

#include "account/AccountRecords.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace parvane {

/// An account's picture as a circle of `size` points: the previewed picture when one is given,
/// else the stored avatar, else a neutral person symbol. A picture fills the circle (its
/// shorter side fits, the rest is cut off at the edge). Decoding goes only through the shared
/// image cache, keyed by the text, so the same picture drawn at several sizes or in several
/// places is decoded once; the view keeps no image of its own. A preview that is no image
/// shows the symbol, never the stored avatar. The avatar says nothing to assistive
/// technologies; the view that places it names it.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    explicit AccountAvatar(AccountUser user, double size = 30,
                           std::optional<QString> preview = std::nullopt,
                           QWidget* parent = nullptr);

    const AccountUser& user() const { return user_; }
    double avatarSize() const { return size_; }
    const std::optional<QString>& preview() const { return preview_; }

    void setUser(AccountUser user);
    void setAvatarSize(double size);
    void setPreview(std::optional<QString> preview);

    /// Whether a picture (not the symbol) is drawn now.
    bool showsPicture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::optional<QString>& source() const;

    AccountUser user_;
    double size_;
    std::optional<QString> preview_;
};

} // namespace parvane
