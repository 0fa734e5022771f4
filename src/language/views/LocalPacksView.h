#pragma once

// moc cannot read the C++20 library headers this pulls in; it needs none of its types.
#ifndef Q_MOC_RUN
#include "platform/CancellationToken.h"
#include "platform/DetachedTask.h"
#endif

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace parvane {

class LocalPackStore;

/// The settings section that manages the on-device speech packs: one row per locale the
/// recognizer can offer, with its download progress, "Installed" and Remove, or Download; the
/// store's last result line on top; an alert after a successful download. The list is as tall
/// as its rows between 180 and 280 points and shows a scroll bar only when they do not fit. All the
/// work is the process-wide `LocalPackStore`'s; the view only shows it and starts its operations.
/// The store is loaded each time the view comes on screen; a load still running when the view
/// leaves the screen or is destroyed is cancelled.
class LocalPacksView : public QWidget {
    Q_OBJECT
public:
    explicit LocalPacksView(QWidget* parent = nullptr);
    ~LocalPacksView() override;

    /// The name of the pack whose download has just succeeded; non-empty while the alert shows.
    const QString& success() const { return success_; }
    /// A download fraction as the row shows it: the whole percentage, truncated ("42%").
    static QString percentText(double fraction);
    /// The success alert while it is shown.
    QMessageBox* alert() const { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLabel* name = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* percent = nullptr;
        QLabel* installed = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* download = nullptr;
    };

    void rebuildRows();
    void refresh();
    void fitList();
    void updateRow(const QString& locale, Row& row);
    static DetachedTask loadStore(LocalPackStore& store, CancellationToken cancel);
    DetachedTask download(QString locale);
    DetachedTask remove(QString locale);
    void setSuccess(const QString& name);

    LocalPackStore& store_;
    CancellationSource load_; ///< the running load's; replaced at every show
    QString success_;
    QLabel* note_;
    QWidget* loading_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QStringList shownLocales_;
    QHash<QString, Row> rows_;
    QPointer<QMessageBox> alert_;
};

} // namespace parvane
