/*
 * Builds the page's top control row and keeps it in step with the session. Choices go out as
 * preference writes or as calls on the session or the model; what the row shows comes back through
 * `refresh`, which works from the current flags and not from the click. `relabel` makes the texts
 * and icons and ends in `refresh`, so the icons exist before one is picked. The source and
 * read-aloud menus are filled again as they open. A null model counts as not busy, not listening
 * and not paused.
 */
#include "app/live/LiveControls.h"

#include "app/live/LiveIcons.h"
#include "app/live/LivePage.h"
#include "audio/AudioInputs.h"
#include "engine/CaptionModel.h"
#include "widgets/MenuButton.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace parvane {
namespace {

// A font sized in pixels reports a point size of -1 and comes back unchanged; a 10 point font
// becomes 9.2.
QFont smaller(QFont font, double factor = 0.92) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// Each menu is a child of its button, so the button has to be initialised first; the member order
// in the header sees to that.
LiveControls::LiveControls(LivePage& page, QWidget* parent)
    : QWidget(parent), page_(page), heading_(new QLabel(this)), engine_(new MenuButton(this)),
      engineMenu_(new QMenu(engine_)), extra_(new MenuButton(this)), extraMenu_(new QMenu(extra_)),
      stop_(new QPushButton(this)), cancel_(new QPushButton(this)), capture_(new QPushButton(this)),
      input_(new MenuButton(this)), inputMenu_(new QMenu(input_)) {
    setFixedHeight(26);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    heading_->setTextFormat(Qt::PlainText);
    QFont headingFont = heading_->font();
    // The floor of 9 covers fonts sized in pixels, whose point size is -1: they get 9 × 1.45 =
    // 13.05 points.
    headingFont.setPointSizeF(std::max(headingFont.pointSizeF(), 9.0) * 1.45);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    row->addWidget(heading_);

    // The engine menu, the current engine marked.
    engine_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    engine_->setFont(smaller(engine_->font()));
    engine_->setMenu(engineMenu_);
    // The order matters: `relabel` and `refresh` find these two by position, professional at 0 and
    // local at 1.
    QAction* professional = engineMenu_->addAction(QString());
    QAction* local = engineMenu_->addAction(QString());
    auto* engines = new QActionGroup(engineMenu_);
    for (QAction* engine : {professional, local}) {
        engine->setCheckable(true);
        engines->addAction(engine);
    }
    // Writes the preference and nothing else. The page listens to the store and calls `refresh`,
    // which moves the mark and the button's text. `triggered` is not emitted by `setChecked`, so
    // that refresh does not write the preference again.
    connect(professional, &QAction::triggered, this, [this] {
        Preferences::write(page_.store_, Preferences::translationEngine,
                           QStringLiteral("professional"));
    });
    connect(local, &QAction::triggered, this, [this] {
        Preferences::write(page_.store_, Preferences::translationEngine, QStringLiteral("local"));
    });
    row->addWidget(engine_);
    row->addStretch(1);
    row->addSpacing(4);

    // Read aloud and more.
    extra_->setMenu(extraMenu_);
    // Filled at each opening, so the check marks show the model's flags of that moment.
    connect(extraMenu_, &QMenu::aboutToShow, this, &LiveControls::rebuildExtras);
    rebuildExtras();
    row->addWidget(extra_);

    // The capture controls, 5 apart.
    auto* capture = new QHBoxLayout();
    capture->setSpacing(5);
    connect(stop_, &QPushButton::clicked, this, [this] { page_.session().stopSession(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { page_.session().cancelStart(); });
    capture_->setDefault(true);
    capture_->setAutoDefault(false);
    capture_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(capture_, &QPushButton::clicked, this, [this] { page_.session().pauseOrContinue(); });
    // The request's position is in the button's coordinates, while `popup` expects screen
    // coordinates.
    connect(capture_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { inputChoices()->popup(capture_->mapToGlobal(at)); });
    input_->setMenu(inputMenu_);
    connect(inputMenu_, &QMenu::aboutToShow, this, &LiveControls::rebuildInputChoices);
    for (QWidget* item : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(cancel_),
                          static_cast<QWidget*>(capture_), static_cast<QWidget*>(input_)}) {
        item->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        capture->addWidget(item, 0, Qt::AlignVCenter);
    }
    row->addLayout(capture);
    // Comes last, as it touches every widget made above and reads the page's session, which
    // LivePage creates before it builds its layout.
    relabel();
}

void LiveControls::relabel() {
    heading_->setText(L("实时翻译"));
    engine_->setIcon(liveIcon(QStringLiteral("arrow.triangle.2.circlepath"), palette(), 14));
    engine_->setToolTip(L("同传模式"));
    engineMenu_->setAccessibleName(L("同传模式"));
    extra_->setIcon(liveIcon(QStringLiteral("ellipsis.circle"), palette()));
    extra_->setToolTip(L("朗读与更多"));
    extra_->setAccessibleName(L("更多选项"));
    extraMenu_->setAccessibleName(L("朗读与更多"));
    stop_->setText(L("结束翻译"));
    stop_->setIcon(liveIcon(QStringLiteral("stop.fill"), palette()));
    cancel_->setText(L("取消启动"));
    cancel_->setIcon(liveIcon(QStringLiteral("xmark"), palette()));
    cancel_->setToolTip(L("取消本机语音和翻译的准备"));
    input_->setIcon(liveIcon(QStringLiteral("mic.badge.plus"), palette()));
    pauseIcon_ = liveIcon(QStringLiteral("pause.fill"), palette());
    continueIcon_ = liveIcon(QStringLiteral("play.fill"), palette());
    startIcon_ = liveIcon(QStringLiteral("mic.fill"), palette());
    input_->setAccessibleName(L("音频来源"));
    inputMenu_->setAccessibleName(L("音频来源"));
    input_->setToolTip(L("选择麦克风和电脑声音"));
    // Positions follow the order in which the constructor added the actions.
    const QList<QAction*> engines = engineMenu_->actions();
    engines[0]->setText(L("专业同传"));
    engines[1]->setText(L("本地同传"));
    rebuildExtras();
    // Must follow the icon assignments above: `refresh` copies one of those three icons onto the
    // capture button.
    refresh();
}

QMenu* LiveControls::inputChoices() {
    rebuildInputChoices();
    return inputMenu_;
}

// Builds the source menu from nothing. The check marks come from the session's capture options,
// and while a start is pending or the model is listening the choices are shown but disabled.
void LiveControls::rebuildInputChoices() {
    inputMenu_->clear();
    // The microphone submenu owns its own menu action, which `clear` leaves: it goes with it.
    qDeleteAll(inputMenu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    const CaptionModel* model = page_.model_;
    const bool listening = model && model->listening();
    const bool locked = page_.session().pending() || listening;
    // Refers to the page's own store, so the handlers below may keep this reference after the
    // method has returned.
    Defaults& store = page_.store_;
    const CaptureOptions options = page_.session().captureOptions();

    QAction* microphone = inputMenu_->addAction(L("麦克风"));
    microphone->setCheckable(true);
    // Set before `toggled` is connected, so that filling the menu does not write the preference
    // back.
    microphone->setChecked(options.microphone);
    microphone->setEnabled(!locked);
    connect(microphone, &QAction::toggled, this,
            [&store](bool on) { Preferences::write(store, Preferences::captureMicrophone, on); });
    QAction* system = inputMenu_->addAction(L("自动监听电脑声音"));
    system->setCheckable(true);
    system->setChecked(options.system);
    system->setEnabled(!locked);
    connect(system, &QAction::toggled, this,
            [&store](bool on) { Preferences::write(store, Preferences::captureSystemAudio, on); });

    QMenu* choice = inputMenu_->addMenu(L("选择麦克风"));
    choice->setEnabled(options.microphone && !locked);
    auto* group = new QActionGroup(choice);
    group->setExclusive(true);
    const QString stored = options.deviceUID;
    // Adds one device entry. An empty `uid` means the system default and matches an empty stored
    // choice. The handler takes its own copy of `uid`, because it runs long after this call.
    auto add = [&](const QString& text, const QString& uid) {
        QAction* action = choice->addAction(text);
        action->setCheckable(true);
        action->setData(uid);
        action->setChecked(uid == stored);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [&store, uid] {
            Preferences::write(store, Preferences::captureMicrophoneUID, uid);
        });
    };
    add(L("系统默认"), QString());
    bool present = false;
    for (const AudioInputDevice& device : page_.devices()) {
        add(device.name, device.id);
        present = present || device.id == stored;
    }
    // Keeps a stored device that is no longer listed visible as the checked entry. With "A" stored
    // and devices "B" and "C", the menu holds the default, B, C and a checked entry for A; without
    // it nothing would be marked.
    if (!stored.isEmpty() && !present)
        add(L("已断开的麦克风"), stored);

    QAction* refresh = inputMenu_->addAction(L("刷新设备"));
    // Updates the page's list; the submenu shows the result the next time the menu is built.
    connect(refresh, &QAction::triggered, this,
            [this] { page_.setDevices(AudioInputs::microphones()); });
}

void LiveControls::rebuildExtras() {
    extraMenu_->clear();
    CaptionModel* model = page_.model_;
    QAction* english = extraMenu_->addAction(L("英文朗读"));
    english->setCheckable(true);
    english->setChecked(model && model->speakEnglish());
    // Looks the model up when toggled and does not capture the pointer, since the model may be
    // gone by then.
    connect(english, &QAction::toggled, this, [this](bool on) {
        if (page_.model_)
            page_.model_->setSpeakEnglish(on);
    });
    QAction* chinese = extraMenu_->addAction(L("中文朗读"));
    chinese->setCheckable(true);
    chinese->setChecked(model && model->speakChinese());
    connect(chinese, &QAction::toggled, this, [this](bool on) {
        if (page_.model_)
            page_.model_->setSpeakChinese(on);
    });
    extraMenu_->addSeparator();
    QAction* refresh = extraMenu_->addAction(L("刷新音频设备"));
    connect(refresh, &QAction::triggered, this,
            [this] { page_.setDevices(AudioInputs::microphones()); });
}

void LiveControls::refresh() {
    const CaptionModel* model = page_.model_;
    const bool busy = model && model->busy();
    const bool listening = model && model->listening();
    const bool paused = model && model->paused();
    // Still busy after a stop was asked for: the session is finishing, so it must not be offered
    // as a start to cancel.
    const bool draining = busy && model->stopRequested();
    const bool pending = page_.session().pending();
    // Any of the three marks work under way before or around listening; the tests below add
    // `!listening` where a running session should not count.
    const bool starting = pending || page_.session().localPending() || busy;

    const bool local = page_.session().isLocal();
    engine_->setText(local ? L("本地") : L("专业"));
    const QList<QAction*> engines = engineMenu_->actions();
    engines[0]->setChecked(!local);
    engines[1]->setChecked(local);
    engine_->setEnabled(!starting && !paused);

    stop_->setVisible(listening || paused);
    // A paused session that is being continued has `paused` and `pending` set and `listening`
    // clear: the stop button stays visible but is disabled until listening begins.
    stop_->setEnabled(!(pending && !listening));

    // With pending true and the other flags false this shows the button; once `busy` goes together
    // with a requested stop, it hides again.
    cancel_->setVisible(starting && !listening && !draining);

    // Listening is tested before paused, here and for the icon, so text and picture agree.
    capture_->setText(listening ? L("暂停") : paused ? L("继续翻译") : L("开始翻译"));
    const QIcon& icon = listening ? pauseIcon_ : paused ? continueIcon_ : startIcon_;
    // Copies of a QIcon share its cache key, so an equal key means the picture is already set and
    // the button need not be updated.
    if (capture_->icon().cacheKey() != icon.cacheKey())
        capture_->setIcon(icon);
    // While starting, a click could neither pause nor continue anything. Otherwise the button
    // needs at least one chosen audio source.
    if (starting && !listening)
        capture_->setEnabled(false);
    else
        capture_->setEnabled(page_.session().captureOptions().hasInput());
}

} // namespace parvane
