#pragma once

#include "account/AccountLogin.h"
#include "platform/CancellationToken.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace parvane {

class AccountSession;
class SignInForm;

/// The whole window while nobody is signed in: a header with the Parvane mark and the
/// interface-language picker, the form of the sign-in step in a scroll area, and a footer with
/// the update check and the service's website. All state and every action belong to its
/// `AccountLogin`; the view binds them to controls. The form is rebuilt when the step, the
/// mode, the language or the presence of the challenge image changes, and updated in place
/// otherwise, so typing never loses focus.
///
/// Every control is disabled while a request runs. An image challenge is loaded each time the
/// image step is entered; leaving the step cancels that load.
class SignInView : public QWidget {
    Q_OBJECT
public:
    /// `account` is the window's session (shared, not owned).
    explicit SignInView(AccountSession* account, QWidget* parent = nullptr);
    ~SignInView() override;

    AccountLogin& login() { return login_; }

    /// What the footer's "Check for updates" runs; the button is shown only once this is set.
    void setUpdateCheck(std::function<void()> check);
    /// Opens a web address in the user's browser (QDesktopServices unless replaced).
    void setLinkOpener(std::function<void(const QUrl&)> open);

    /// The service's public website: $PARVANE_WEBSITE_URL when it is an https address, else
    /// the product's own site.
    static QUrl websiteAddress();
    /// The resend button's title for `remaining` whole seconds.
    static QString resendTitle(qint64 remaining);

private:
    struct Shape {
        LoginStep step;
        LoginMode mode;
        InterfaceLanguage language;
        bool image;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape();
    void stateChanged();
    void rebuild();
    void refresh();
    void stepEntered();

    AccountLogin login_;
    std::function<void()> updateCheck_;
    std::function<void(const QUrl&)> openLink_;

    QLabel* mark_ = nullptr;
    QLabel* brand_ = nullptr;
    QComboBox* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QBoxLayout* centre_ = nullptr;
    QLabel* footerBrand_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* websiteButton_ = nullptr;
    SignInForm* form_ = nullptr;
    std::optional<Shape> shape_;

    QTimer countdown_;
    QPointer<QWidget> focusBeforeBusy_;
    std::optional<CancellationSource> challengeLoad_;
    unsigned long long stepChanges_ = 0;
    // The decoded challenge image, kept for the challenge it was decoded from.
    std::optional<QString> decodedFor_;
    std::optional<QImage> decoded_;
};

} // namespace parvane
