#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace parvane {

/// The content of the settings page's update card: its headline (the running version), the
/// version on offer once a check found one, how updates work on this system, the check button
/// and the verification note. It keeps no state: showing it creates no updater; the button is
/// the first check request, and from then on the offer line follows the updater.
class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSettings(QWidget* parent = nullptr);

    QPushButton* checkButton() const { return button_; }
    QLabel* headline() const { return version_; }
    /// The version on offer; hidden while none is.
    QLabel* offerLine() const { return offer_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();
    void follow();

    QLabel* version_ = nullptr;
    QLabel* offer_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* verification_ = nullptr;
    bool following_ = false;
};

} // namespace parvane
