/*
 * Owns the floating caption window: builds it on the first show, places and resizes it within the
 * screen, stores its size and, on X11, asks for it to stay on every desktop. show() creates a
 * PanelWindow holding a DesktopCaptionView, whose callbacks lead back to hide(), resize() and
 * saveSize(); later shows reuse the same window. An event filter on the window turns a close into
 * hide() and starts a timer on resizes that did not come from resize(), so their final size is
 * saved too. setVisible() is the single place that changes the visible flag and emits the signal.
 */
#include "display/views/DesktopCaptionPanel.h"

#include "display/views/DesktopCaptionView.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace parvane {
namespace {

// Room left free when the panel first opens: on an area 1920 wide it opens at most 1886 wide.
// resize() does not apply these margins, so the user may then enlarge it to the full area.
constexpr int showMarginWidth = 34;
constexpr int showMarginHeight = 36;
constexpr int bottomGap = 18;

// A stored size that is not a number counts as the minimum.
double storedSide(const Defaults& store, const Preference<double>& side) {
    const QVariant value = store.object(side.name());
    if (!value.isValid())
        return side.fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text such as "nan" can convert successfully, and a NaN would pass through the min and max in
    // show() unchanged, hence the isfinite test. The 0 returned for bad values is raised there to
    // 300 or 110, while a missing value gives the preference's default.
    return ok && std::isfinite(number) ? number : 0;
}

// The panel's window: frameless, on top, never activated; closing it only hides it.
class PanelWindow final : public QWidget {
public:
    PanelWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        // The window must survive a close, since the next show() reuses it with its view.
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Never active, so help texts would otherwise never show.
        setAttribute(Qt::WA_AlwaysShowToolTips);
        setObjectName(QStringLiteral("fernquill-desktop"));
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(L("实时字幕"));
    }

protected:
    // The title is what the taskbar and assistive technologies name the panel by.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange)
            setWindowTitle(L("实时字幕"));
        QWidget::changeEvent(event);
    }
};

// The X11 calls, looked up in the xcb library the platform plugin has loaded, so the program
// needs no link to it and simply skips this on other platforms.
struct Xcb {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_change_property) changeProperty = nullptr;
    decltype(&xcb_send_event) sendEvent = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    // A lookup that failed leaves its pointer null, so the calls are used as a set: all seven or
    // none.
    bool ready() const {
        return internAtom && internAtomReply && changeProperty && sendEvent && flush && getSetup &&
               rootsIterator;
    }
    static const Xcb& get() {
        // Looked up once and kept. RTLD_DEFAULT searches the libraries already loaded into the
        // process and loads none itself.
        static const Xcb xcb = [] {
            Xcb x;
            x.internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(
                dlsym(RTLD_DEFAULT, "xcb_intern_atom"));
            x.internAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(
                dlsym(RTLD_DEFAULT, "xcb_intern_atom_reply"));
            x.changeProperty = reinterpret_cast<decltype(&xcb_change_property)>(
                dlsym(RTLD_DEFAULT, "xcb_change_property"));
            x.sendEvent =
                reinterpret_cast<decltype(&xcb_send_event)>(dlsym(RTLD_DEFAULT, "xcb_send_event"));
            x.flush = reinterpret_cast<decltype(&xcb_flush)>(dlsym(RTLD_DEFAULT, "xcb_flush"));
            x.getSetup =
                reinterpret_cast<decltype(&xcb_get_setup)>(dlsym(RTLD_DEFAULT, "xcb_get_setup"));
            x.rootsIterator = reinterpret_cast<decltype(&xcb_setup_roots_iterator)>(
                dlsym(RTLD_DEFAULT, "xcb_setup_roots_iterator"));
            return x;
        }();
        return xcb;
    }
};

// Turns an atom name into its server id, waiting for the X server's reply. The 0 asks the server
// to create the atom if it does not exist yet, so XCB_ATOM_NONE here stands for a failed request.
xcb_atom_t atom(const Xcb& xcb, xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb.internAtom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb.internAtomReply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    // xcb hands the reply over as malloc'ed memory that the caller must free, so the id is copied
    // out first.
    free(reply);
    return result;
}

} // namespace

DesktopCaptionPanel::DesktopCaptionPanel(QObject* parent) : QObject(parent) {
    // Each start() restarts the 400 ms wait, so a drag of the window edge that sends many resize
    // events is saved once, after the last of them.
    resizeEnd_.setSingleShot(true);
    resizeEnd_.setInterval(400);
    connect(&resizeEnd_, &QTimer::timeout, this, [this] { saveSize(); });
}

DesktopCaptionPanel::~DesktopCaptionPanel() {
    delete window_;
}

// The area the panel must stay in: what screenArea returns if it is set and has a value, else the
// screen of the active window, else the primary screen, and a fixed 900 by 650 when there is no
// screen at all.
QRect DesktopCaptionPanel::availableArea() const {
    if (screenArea)
        if (const std::optional<QRect> area = screenArea())
            return *area;
    const QWidget* active = QApplication::activeWindow();
    QScreen* screen =
        active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    if (screen)
        return screen->availableGeometry();
    return QRect(0, 0, 900, 650);
}

// The feed and showTranscript are used only when the window is first built; once it exists, a call
// just shows and raises it.
void DesktopCaptionPanel::show(CaptionFeed* feed, std::function<void()> showTranscript) {
    if (window_) {
        // Window managers drop a window's states when it is hidden: ask again on every show.
        makeSticky();
        window_->show();
        window_->raise();
        makeSticky();
        setVisible(true);
        return;
    }
    const QRect screen = availableArea();
    const Defaults store = AccountWorkspace::defaults();
    double width = storedSide(store, Preferences::desktopCompactWidth);
    double height = storedSide(store, Preferences::desktopCompactHeight);
    // The upper bound is applied last and so wins over the minimum: on an area 320 wide, a stored
    // 600 becomes 286, below 300.
    width = std::min(std::max(width, 300.0), double(screen.width() - showMarginWidth));
    height = std::min(std::max(height, 110.0), double(screen.height() - showMarginHeight));
    const int w = int(std::lround(width));
    const int h = int(std::lround(height));
    // Centred, with the bottom edge bottomGap above the area's end. On an area of 1920 by 1040 at
    // (0, 0), a panel of 600 by 150 opens at x = 960 - 300 = 660 and y = 1040 - 18 - 150 = 872.
    const int x = screen.left() + int(std::lround(screen.width() / 2.0 - width / 2));
    const int y = screen.top() + screen.height() - bottomGap - h;

    auto* window = new PanelWindow;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view calls these back later, so they hold a guarded pointer and do nothing once the
    // panel object is gone.
    QPointer<DesktopCaptionPanel> self(this);
    DesktopCaptionView::Callbacks callbacks;
    callbacks.showTranscript = std::move(showTranscript);
    callbacks.close = [self] {
        if (self)
            self->hide();
    };
    callbacks.resize = [self](QSize size) {
        if (self)
            self->resize(size, true);
    };
    callbacks.finishResize = [self] {
        if (self)
            self->saveSize();
    };
    view_ = new DesktopCaptionView(feed, store, std::move(callbacks), window);
    layout->addWidget(view_);
    // Normally 300 by 110, but never more than the opening size; otherwise Qt would enlarge a
    // window fitted to a small screen beyond the width and height worked out above.
    minimumSize_ = QSize(std::min(w, 300), std::min(h, 110));
    window->setMinimumSize(minimumSize_);
    window->setGeometry(x, y, w, h);
    // Installed before the first show, so closes and edge resizes pass through eventFilter() from
    // the start.
    window->installEventFilter(this);
    window_ = window;
    window->winId(); // create the native window so its state can be set before mapping
    makeSticky();
    window->show();
    // Needed a second time because makeSticky() works differently on a visible window: the call
    // before show() writes the property, this one sends a request to the window manager.
    makeSticky();
    setVisible(true);
}

void DesktopCaptionPanel::hide() {
    if (window_)
        window_->hide();
    setVisible(false);
}

// Fits the wanted size between 300 by 110 and the available area, then shifts the window so it
// stays inside. It does not store the size; saveSize() does that when the drag ends.
void DesktopCaptionPanel::resize(QSize wanted, bool anchorTop) {
    if (!window_)
        return;
    const QRect screen = availableArea();
    const QRect frame = window_->geometry();
    const int width = std::min(std::max(wanted.width(), 300), screen.width());
    const int height = std::min(std::max(wanted.height(), 110), screen.height());
    // Left plus width, not QRect::right(), which is one less.
    const int screenRight = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();
    const int x = std::max(screen.left(), std::min(screenRight - width, frame.left()));
    // Qt's y grows downwards: keeping the top edge keeps frame.top(); keeping the bottom edge
    // moves the top by the change in height.
    const int y0 = anchorTop ? frame.top() : frame.top() + frame.height() - height;
    // The screen's top bound is applied last, so the top edge wins if the window doesn't fit.
    const int y = std::max(screen.top(), std::min(screenBottom - height, y0));
    const QRect next(x, y, width, height);
    if (next == frame)
        return;
    // Marks the resize event that setGeometry() causes, so eventFilter() does not start the save
    // timer for it.
    resizing_ = true;
    window_->setGeometry(next);
    resizing_ = false;
}

// Writes the two preferences that show() reads when it builds the window. Reached from the view's
// finishResize callback and from the timer.
void DesktopCaptionPanel::saveSize() {
    if (!window_)
        return;
    Defaults store = AccountWorkspace::defaults();
    Preferences::write(store, Preferences::desktopCompactWidth, window_->width());
    Preferences::write(store, Preferences::desktopCompactHeight, window_->height());
}

void DesktopCaptionPanel::setVisible(bool visible) {
    // Repeated shows or hides emit nothing; the flag is set before the signal, so a receiver
    // already sees the new state.
    if (visible == visible_)
        return;
    visible_ = visible;
    emit visibleChanged(visible);
}

bool DesktopCaptionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Close) {
            // The window manager's close command only hides the panel.
            event->ignore();
            // Going through hide() keeps visible_ and the signal in step with the window.
            // Returning true stops the event before the window handles it.
            hide();
            return true;
        }
        // A resize by the window edges ends when the sizes stop arriving.
        if (event->type() == QEvent::Resize && !resizing_ && window_->isVisible())
            resizeEnd_.start();
    }
    return QObject::eventFilter(watched, event);
}

// Asks the window manager to show the panel on all desktops and above other windows. It does
// nothing on platforms other than xcb or when a needed function or atom is missing.
void DesktopCaptionPanel::makeSticky() {
    if (!window_ || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    const Xcb& xcb = Xcb::get();
    if (!x11 || !x11->connection() || !xcb.ready())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window_->winId());
    const xcb_atom_t state = atom(xcb, connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(xcb, connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = atom(xcb, connection, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t skipTaskbar = atom(xcb, connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t desktop = atom(xcb, connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    if (!window_->isVisible()) {
        // Before mapping, the initial state is the window's own property.
        const xcb_atom_t states[] = {sticky, above, skipTaskbar};
        xcb.changeProperty(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 3,
                           states);
        // In the window manager convention for _NET_WM_DESKTOP, all bits set means every desktop.
        const uint32_t all = 0xFFFFFFFF;
        xcb.changeProperty(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                           &all);
    } else {
        // Once mapped, the window manager is asked through the root window.
        const xcb_setup_t* setup = xcb.getSetup(connection);
        if (!setup)
            return;
        const xcb_window_t root = xcb.rootsIterator(setup).data->root;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = 1; // add
        // One state message has room for two states, here sticky and above.
        message.data.data32[1] = sticky;
        message.data.data32[2] = above;
        message.data.data32[3] = 1; // from a normal application
        // Sent to the root window with the substructure masks, which is how a window manager
        // receives such requests.
        xcb.sendEvent(connection, 0, root,
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                      reinterpret_cast<const char*>(&message));
    }
    // xcb buffers requests, so without the flush they could wait until something else is sent.
    xcb.flush(connection);
}

} // namespace parvane
