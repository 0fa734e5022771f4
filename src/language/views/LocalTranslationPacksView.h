#pragma once

// moc cannot read the C++20 library headers these pull in; it needs none of their types.
#ifndef Q_MOC_RUN
#include "language/LocalAssets.h"
#include "platform/CancellationToken.h"
#include "platform/DetachedTask.h"
#endif

#include <QUuid>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace parvane {

/// The settings section for the on-device translation pair of one language pair. The user picks
/// the source among the on-device speech languages and the target among the translation
/// languages (`LocalLanguageStore.shared()`, which the main window loads); the view probes the
/// pair (`LocalAssets::textModel`), shows the result as a status line and, for a pair the pack
/// catalog offers, downloads and installs its translation pack on request. The host keeps the
/// two codes: it sets them with `setSource`/`setTarget` and hears the pickers' choices through
/// `sourceChanged`/`targetChanged`. A code the lists do not offer stays bound and is probed as
/// it is; its picker shows the nearest offered language (the same language; for the target
/// else the first in another language than the source) until the user picks, and an
/// unsupported pair's status line names both languages.
/// The probe runs while the view is on screen: leaving the screen or being destroyed cancels
/// it, and showing the view again probes afresh.
class LocalTranslationPacksView : public QWidget {
    Q_OBJECT
public:
    LocalTranslationPacksView(QString source, QString target, QWidget* parent = nullptr);
    ~LocalTranslationPacksView() override;

    const QString& source() const { return source_; }
    const QString& target() const { return target_; }
    void setSource(const QString& code);
    void setTarget(const QString& code);

    /// The last probe's result; none while a probe runs.
    const std::optional<LocalAssets::TextModel>& inspected() const { return inspected_; }
    /// The preparation asked for, while one is under way.
    const std::optional<LocalAssets::TextModelConfiguration>& configuration() const {
        return configuration_;
    }
    bool preparing() const { return preparing_; }
    const QString& note() const { return note_; }

signals:
    void sourceChanged(const QString& code);
    void targetChanged(const QString& code);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fillPickers();
    void markPickers();
    void updateControls();
    void setNote(const QString& note);
    void inspect();
    DetachedTask runInspection(quint64 generation, QString source, QString target,
                               CancellationToken cancel);
    void prepare();
    void cancel();
    DetachedTask runPreparation(QUuid carried, LocalAssets::TextModelConfiguration configuration);

    QString source_;
    QString target_;
    std::optional<LocalAssets::TextModel> inspected_;
    std::optional<LocalAssets::TextModelConfiguration> configuration_;
    bool preparing_ = false;
    QUuid requestID_ = QUuid::createUuid();
    QString note_;
    quint64 inspection_ = 0;   ///< replaced by every probe; a probe whose number is old is dropped
    CancellationSource probe_; ///< the running probe's; cancelled when it is replaced or hidden

    QComboBox* sourcePicker_;
    QComboBox* targetPicker_;
    QPushButton* prepareButton_;
    QProgressBar* progress_;
    QPushButton* cancelButton_;
    QLabel* noteLabel_;
};

} // namespace parvane
