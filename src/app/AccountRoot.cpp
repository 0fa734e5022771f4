#include "app/AccountRoot.h"

#include "account/views/ProfileSheet.h"
#include "account/views/SignInView.h"
#include "app/ContentView.h"
#include "notices/views/UpdateWindow.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/DetachedTask.h"
#include "widgets/OuterLoop.h"
#include "widgets/SheetHost.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace parvane {
namespace {

/// A small spinning arc: the connecting indicator.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(28, 28);
        timer_.setInterval(40);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 12) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.15f);
        p.setPen(QPen(track, 3));
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawEllipse(ring);
        p.setPen(QPen(palette().color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, -angle_ * 16, 100 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace

AccountRoot::AccountRoot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountRoot"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    connecting_ = makeConnecting();
    stack_->addWidget(connecting_);

    connect(&account_, &AccountSession::restoringChanged, this, &AccountRoot::update);
    connect(&account_, &AccountSession::userChanged, this, &AccountRoot::update);
    connect(&account_, &AccountSession::workspaceRevisionChanged, this, &AccountRoot::update);
    connect(&account_, &AccountSession::showProfileChanged, this, &AccountRoot::updateProfile);
    connect(&account_, &AccountSession::userChanged, this, &AccountRoot::updateProfile);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationBecameActive();
            });
    update();
}

AccountRoot::~AccountRoot() {
    lifetime_.cancel();
    delete profileSheet_;
    // The main window's teardown talks to the session: it goes while the session
    // is there.
    delete contentView_;
}

QWidget* AccountRoot::makeConnecting() {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    auto* frame = new QWidget(page);
    frame->setFixedSize(600, 440);
    auto* inner = new QVBoxLayout(frame);
    inner->addStretch(1);
    auto* spinner = new Spinner(frame);
    inner->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* label = new QLabel(
        A(QStringLiteral("正在连接账号服务…"), QStringLiteral("Connecting to your account…")),
        frame);
    label->setObjectName(QStringLiteral("connectingLabel"));
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label);
    inner->addStretch(1);
    outer->addWidget(frame, 0, Qt::AlignCenter);
    page->setAccessibleName(label->text());
    return page;
}

void AccountRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        reportSetAsidePreferences();
        startWork();
    }
}

void AccountRoot::startWork() {
    const QPointer<AccountRoot> self(this);
    [](QPointer<AccountRoot> self) -> DetachedTask {
        if (self)
            co_await self->account_.restore();
    }(self);
    // Refresh every 60 s, in every state, for as long as the window lives.
    [](QPointer<AccountRoot> self, CancellationToken cancel) -> DetachedTask {
        while (self && !cancel.isCancelled()) {
            co_await sleepSeconds(60);
            if (!self || cancel.isCancelled())
                co_return;
            co_await self->account_.refresh(cancel);
        }
    }(self, lifetime_.token());
}

void AccountRoot::updateProfile() {
    // The sheet (and the window under it) may hold a dialog whose own loop runs now (a
    // question of the file dialog): it changes once that loop has ended.
    if (OuterLoop::nested()) {
        OuterLoop::run(this, [this] { updateProfile(); });
        return;
    }
    const bool wanted = account_.showProfile() && account_.user();
    if (wanted && !profileSheet_) {
        profileSheet_ = new ProfileSheet(account_, this);
        // It belongs to the root, which outlives the main window it is opened over, but is
        // drawn as that window is (its theme and interface language).
        SheetHost::takeAppearance(profileSheet_, contentView_);
        profileSheet_->open();
    } else if (!wanted && profileSheet_) {
        // Clearing the flag below runs this update again: the sheet is let go first, so the
        // inner call finds nothing left to take down.
        ProfileSheet* sheet = profileSheet_;
        profileSheet_ = nullptr;
        // It may be the caller (its sign-out or its Done button): it goes from the event loop.
        sheet->hide();
        sheet->deleteLater();
        if (account_.showProfile())
            account_.setShowProfile(false);
    }
}

void AccountRoot::applicationBecameActive() {
    [](QPointer<AccountRoot> self) -> DetachedTask {
        if (self)
            co_await self->account_.refresh();
    }(QPointer<AccountRoot>(this));
}

void AccountRoot::reportSetAsidePreferences() {
    for (const Defaults& store : {Defaults::standard(), AccountWorkspace::defaults()}) {
        const std::optional<QString> aside = store.setAsideFile();
        if (!aside || reportedSetAside_.contains(*aside))
            continue;
        reportedSetAside_.append(*aside);
        // The title stands in the alert's body too: some window managers show no title bar.
        const QString title = L("偏好设置文件无法读取，已改用默认设置");
        auto* alert =
            new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        alert->setObjectName(QStringLiteral("setAsidePreferencesAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(L("原文件已保存为 {0}。", *aside));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    }
}

void AccountRoot::update() {
    // Taking the main window down while a dialog's own loop runs in it (a question of the
    // file dialog) would free what that loop returns into: it waits until the loop has ended.
    if (OuterLoop::nested()) {
        OuterLoop::run(this, [this] { update(); });
        return;
    }
    if (isVisible())
        reportSetAsidePreferences();
    if (account_.restoring()) {
        content_ = Content::connecting;
        stack_->setCurrentWidget(connecting_);
        return;
    }
    const std::optional<AccountUser>& user = account_.user();
    if (!user) {
        if (contentView_) {
            delete contentView_;
            identity_.clear();
        }
        if (!signIn_) {
            auto* signIn = new SignInView(&account_, this);
            signIn->setUpdateCheck([this] { UpdateWindow::checkForUpdates(this); });
            signIn_ = signIn;
            stack_->addWidget(signIn_);
        }
        content_ = Content::signIn;
        stack_->setCurrentWidget(signIn_);
        // The profile sheet goes in the same step as the window it was opened over, not on
        // its own later turn.
        updateProfile();
        return;
    }
    const QString identity =
        user->id + QLatin1Char(':') + QString::number(account_.workspaceRevision());
    if (!contentView_ || identity != identity_) {
        // The old window goes first: its teardown stops its session before the new
        // one loads.
        delete contentView_;
        identity_ = identity;
        contentView_ = new ContentView(account_, this);
        stack_->addWidget(contentView_);
    }
    content_ = Content::main;
    stack_->setCurrentWidget(contentView_);
    // The sign-in view starts afresh next time. It may be the caller of this
    // change (its sign-in just succeeded), so it goes once control is back in the
    // event loop.
    if (signIn_) {
        stack_->removeWidget(signIn_);
        signIn_->hide();
        signIn_->deleteLater();
        signIn_ = nullptr;
    }
}

} // namespace parvane
