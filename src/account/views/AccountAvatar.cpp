/*
 * Draws an account's picture, or a symbol in its place, clipped to a circle. The setters store a
 * new value and ask for a repaint; `source` then picks the text to show, and both `paintEvent` and
 * `showsPicture` look that text up in the shared image cache.
 */
#include "account/views/AccountAvatar.h"

#include "account/views/SignInWidgets.h"
#include "widgets/AccessibleFactory.h"
#include "widgets/CaptionImageCache.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace parvane {
namespace {

// The avatar is decoration: assistive technologies skip it, and the view that places it
// names the control around it.
class DecorativeAvatar : public QAccessibleWidget {
public:
    explicit DecorativeAvatar(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    // Reports the avatar as invisible on top of the widget's real state, so it is skipped even
    // while it is on screen.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

} // namespace

AccountAvatar::AccountAvatar(AccountUser user, double size, std::optional<QString> preview,
                             QWidget* parent)
    : QWidget(parent), user_(std::move(user)), size_(size), preview_(std::move(preview)) {
    installAccessible<AccountAvatar, DecorativeAvatar>();
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void AccountAvatar::setUser(AccountUser user) {
    if (user_ == user)
        return;
    user_ = std::move(user);
    update();
}

void AccountAvatar::setAvatarSize(double size) {
    if (size_ == size)
        return;
    size_ = size;
    setFixedSize(sizeHint());
    // The repaint is asked for separately because the widget's size may not change: 30.2 and 30.8
    // both round up to 31.
    update();
}

void AccountAvatar::setPreview(std::optional<QString> preview) {
    if (preview_ == preview)
        return;
    preview_ = std::move(preview);
    update();
}

const std::optional<QString>& AccountAvatar::source() const {
    // A preview wins by being set, whether or not it decodes. The reference points into this
    // widget and follows the next setter call.
    return preview_ ? preview_ : user_.avatarBase64;
}

bool AccountAvatar::showsPicture() const {
    return CaptionImageCache::avatar(source()).has_value();
}

QSize AccountAvatar::sizeHint() const {
    // Rounds up so that a fractional circle is not cut at the widget's edge.
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centres the exact size in the rounded-up widget: 30.5 in a widget of 31 leaves 0.25 on each
    // side.
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    QPainterPath circle;
    circle.addEllipse(square);
    // Set before either drawing below, so picture and symbol are both cut to the circle.
    p.setClipPath(circle);

    if (const std::optional<QImage> image = CaptionImageCache::avatar(source());
        image && !image->isNull()) {
        // Fill: the shorter side fits the square, the longer one overflows and is clipped.
        const QSizeF scaled =
            QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // Centring shares the overflow between both ends: a 200×100 picture in a square of 30
        // becomes 60×30 and loses 15 on the left and 15 on the right.
        const QRectF target(square.center().x() - scaled.width() / 2,
                            square.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, *image);
        return;
    }
    // A size below 0.5 would round to 0, so the symbol is requested at 1 or more.
    const int side = std::max(1, int(std::round(size_)));
    p.drawPixmap(square.toRect(), accountSymbol(QStringLiteral("person.crop.circle.fill"),
                                                fadedTextColor(palette()), side));
}

} // namespace parvane
