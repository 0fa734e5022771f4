#pragma once

#include "audio/AudioInputDevice.h"
#include "engine/LiveSession.h"
#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class QWidget;

namespace parvane {

class AccountSession;
class CaptionModel;
class DesktopCaptionPanel;
class LiveColumns;
class TranscriptActions;
class LiveControls;
class LanguageControls;
class ModeControls;
class SummaryButton;

/// The live page of the main window, where a session runs: the heading with the engine menu,
/// the more-options menu and the capture controls; the language row; the mode row; the status
/// row; the red message lines; and the transcript (a placeholder, one column, or one column
/// per audio source).
///
/// The page draws its LiveSession (the start checks and flags, the pair rules, the session
/// identity and the mode) and the CaptionModel, and forwards input to them; it keeps only
/// what is its own: the desktop panel it opens in the desktop mode, the device list, the
/// accent and its widgets.
///
/// Main thread only.
class LivePage : public QWidget {
    Q_OBJECT
public:
    LivePage(CaptionModel& model, AccountSession& account, DesktopCaptionPanel& panel,
             QWidget* parent = nullptr);
    ~LivePage() override;

    /// The session model the page draws (the history page continues a lesson through it).
    LiveSession& session() const { return *session_; }

    // What the window asks of the session (see LiveSession).
    bool startPending() const;
    void cancelPendingStart();
    void restoreLanguagePair(const QString& engine);
    TranslationMode mode() const;
    /// Entering the desktop mode opens the desktop caption panel, leaving it hides the panel.
    void setMode(TranslationMode mode);

    /// Shows the desktop caption panel for the model; its transcript request brings the main
    /// window back with the live page.
    void openDesktopPanel();

    /// The microphones the choice list offers; the window refreshes them periodically and on
    /// device changes.
    const QList<AudioInputDevice>& devices() const { return devices_; }
    void setDevices(const QList<AudioInputDevice>& devices);

    /// The window's accent colour (activity dot, selected mode, bubbles).
    void setAccent(const QColor& accent);
    QColor accent() const { return accent_; }

    /// Reads every text and picture of the page again: the interface language changed (the
    /// page follows the active account's "parvaneInterfaceLanguage" by itself) or the palette.
    void relabel();

    /// The controls, for tests and accessibility checks.
    LiveControls* controls() const { return controls_; }
    LanguageControls* languageControls() const { return languages_; }
    ModeControls* modeControls() const { return modes_; }
    LiveColumns* columns() const { return columns_; }
    TranscriptActions* transcriptActions() const { return actions_; }
    /// The action bar's summary button.
    SummaryButton* summaryButton() const { return summary_; }
    QLabel* statusLine() const { return statusText_; }

protected:
    void changeEvent(QEvent* event) override;

signals:
    /// The page asks the window to show it (the panel's transcript request, a continued
    /// lesson).
    void showLiveRequested();
    void modeChanged(TranslationMode mode);
    /// The session's start flags or identity changed (LiveSession::stateChanged).
    void sessionStateChanged();

private:
    friend class LiveControls;
    friend class LanguageControls;
    friend class ModeControls;

    // Redrawing.
    void buildLayout();
    /// Every text and picture of the page but the transcript's rows.
    void redraw();
    /// The finished placeholder's line: that the session is in the history only when a lesson
    /// holds it, else how to start again.
    QString finishedText() const;
    void refresh();
    void refreshStatus();
    void refreshTranscript();
    void refreshActions();
    void modeEntered(TranslationMode mode);
    QWidget* placeholder(QLabel** picture, QLabel** title, QLabel** description);

    QPointer<CaptionModel> model_;
    QPointer<DesktopCaptionPanel> panel_;
    Defaults store_;
    std::unique_ptr<LiveSession> session_;

    QUuid shownSession_;   ///< the session the columns were made for
    QUuid summarySession_; ///< the session the summary button holds a report for
    QList<AudioInputDevice> devices_;
    QColor accent_;

    // Views.
    LiveControls* controls_ = nullptr;
    LanguageControls* languages_ = nullptr;
    ModeControls* modes_ = nullptr;
    LiveColumns* columns_ = nullptr;
    TranscriptActions* actions_ = nullptr;
    SummaryButton* summary_ = nullptr;
    QLabel* activityDot_ = nullptr;
    QColor dotColor_; ///< the colour the activity dot was drawn in
    QLabel* statusText_ = nullptr;
    QLabel* lessonNow_ = nullptr;
    QLabel* noSourceLine_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* saveErrorLine_ = nullptr;
    QStackedLayout* area_ = nullptr;
    QWidget* finished_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* finishedPicture_ = nullptr;
    QLabel* finishedTitle_ = nullptr;
    QLabel* finishedDescription_ = nullptr;
    QLabel* emptyPicture_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QTimer* clockTick_ = nullptr;
    bool relabelQueued_ = false;
};

} // namespace parvane
