#pragma once

#include "account/AccountLogin.h"

#include <QImage>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace parvane {

class PrimaryButton;

/// The form column of the sign-in view for one shape of the sign-in (step, mode, language and
/// whether a challenge image is shown): title, the step's rows, notice and error lines, the
/// primary button, the links and the storage note. Input goes straight to the `AccountLogin`;
/// `refresh` brings the fields and lines in line with it without rebuilding, so typing never
/// loses focus. The view makes a new form whenever the shape changes.
class SignInForm : public QWidget {
    Q_OBJECT
public:
    /// `image` is the decoded challenge image, when the step shows one.
    SignInForm(AccountLogin& login, std::optional<QImage> image, QWidget* parent = nullptr);

    /// Updates field texts, lines and buttons from the login's state.
    void refresh();
    /// Puts the keyboard focus in the step's first text field.
    void focusFirstField();

    /// The resend button's title for `remaining` whole seconds.
    static QString resendTitle(qint64 remaining);

private:
    /// The widgets of this form; those of other steps are null.
    struct Parts {
        QLabel* subtitle = nullptr;
        QLineEdit* email = nullptr;
        QLineEdit* password = nullptr;
        QLineEdit* confirmation = nullptr;
        QLineEdit* human = nullptr;
        QLineEdit* code = nullptr;
        QPushButton* resend = nullptr;
        QLabel* mismatch = nullptr;
        QLabel* notice = nullptr;
        QWidget* error = nullptr;
        QLabel* errorText = nullptr;
        QPushButton* registerInstead = nullptr;
        PrimaryButton* primary = nullptr;
    };

    void buildColumn(QVBoxLayout* column);
    void buildFields(QVBoxLayout* column);
    void buildLinks(QVBoxLayout* column);
    QLineEdit* addField(QVBoxLayout* column, const QString& label, const QString& placeholder,
                        bool secret, const QString& name,
                        void (AccountLogin::*setter)(const QString&), QBoxLayout* row = nullptr);
    QPushButton* linkButton(const QString& text, const QString& name);
    QString title() const;
    QString primaryTitle() const;
    void advance();

    AccountLogin& login_;
    std::optional<QImage> image_;
    Parts parts_;
};

} // namespace parvane
