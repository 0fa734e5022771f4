#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace parvane {

/// The content of the settings page's update card: the running version, how updates work on
/// this system, the check button and the verification note. It keeps no state: showing it
/// creates no updater; the button is the first check request.
class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSettings(QWidget* parent = nullptr);

    QPushButton* checkButton() const { return button_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void relabel();

    QLabel* version_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* verification_ = nullptr;
};

} // namespace parvane
