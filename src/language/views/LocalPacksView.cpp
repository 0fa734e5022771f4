/*
 * Shows the speech languages with their download state and turns the row buttons into operations
 * of the shared store. The store's change signal drives `refresh`, which rebuilds the rows only
 * when the list of locales differs, updates each row in place and then fits the list's height.
 * Showing the view starts a load that hiding or destroying it cancels; downloads and removals take
 * no token and do not depend on the view staying visible. Since the view may be gone when such a
 * task resumes, the coroutines hold the store directly and reach the view only through a guarded
 * pointer.
 */
#include "language/views/LocalPacksView.h"

#include "language/LocalPackStore.h"
#include "platform/Locale.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace parvane {

namespace {

// The bounds of the list's height: a long list of languages scrolls inside the section
// instead of lengthening the page.
constexpr int minimumListHeight = 180;
constexpr int maximumListHeight = 280;

} // namespace

LocalPacksView::LocalPacksView(QWidget* parent)
    : QWidget(parent), store_(LocalPackStore::shared()) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->setContentsMargins(0, 0, 0, 0);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    // The note can contain names and error texts, which must appear as written and not be read as
    // markup.
    note_->setTextFormat(Qt::PlainText);
    TextStyle::caption(note_, true);
    layout->addWidget(note_);

    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("loading"));
    auto* loadingLayout = new QHBoxLayout(loading_);
    loadingLayout->setSpacing(8);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setAlignment(Qt::AlignHCenter);
    loadingLayout->addWidget(TextStyle::spinner(loading_));
    auto* loadingText = new QLabel(A(QStringLiteral("正在读取系统支持的语言…"),
                                     QStringLiteral("Loading the system’s supported languages…")),
                                   loading_);
    TextStyle::callout(loadingText);
    loadingLayout->addWidget(loadingText);
    layout->addWidget(loading_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("packs"));
    // Lets the list take the width of the viewport, which it needs because the horizontal scroll
    // bar is switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFixedHeight(minimumListHeight);
    scroll_->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setSpacing(0);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item for good: it pushes a few rows to the top, and `rebuildRows`
    // counts on exactly this one item remaining.
    listLayout_->addStretch(1);
    // The list's layout has to exist before this call, or the scroll area would not show the
    // contents properly.
    scroll_->setWidget(list_);
    layout->addWidget(scroll_);

    connect(&store_, &LocalPackStore::changed, this, &LocalPacksView::refresh);
    // The store may have been filled by an earlier view, in which case no signal would come to
    // draw the first state.
    refresh();
}

// When the view is destroyed while on screen, the base class hides it after this class's part is
// gone, so `hideEvent` above the base is no longer reached and the load has to be stopped here.
LocalPacksView::~LocalPacksView() {
    load_.cancel();
}

void LocalPacksView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The load belongs to the view's time on screen. It fills the process-wide store, from whose
    // change signal the view redraws, so the task itself never touches the view.
    load_.cancel();
    // The old source has just been cancelled, and a token from it would stop the new load at once.
    load_ = CancellationSource();
    loadStore(store_, load_.token());
}

void LocalPacksView::hideEvent(QHideEvent* event) {
    load_.cancel();
    QWidget::hideEvent(event);
}

void LocalPacksView::refresh() {
    note_->setText(store_.note());
    note_->setVisible(!store_.note().isEmpty());
    const bool listed = !store_.locales().isEmpty();
    // An empty list of locales stands for "still loading": the spinner and the list are never
    // visible together.
    loading_->setVisible(!listed);
    scroll_->setVisible(listed);
    // The comparison includes the order, so a new sorting of the same locales also rebuilds the
    // rows.
    if (store_.locales() != shownLocales_)
        rebuildRows();
    // Needed right after a rebuild as well, since new rows are created with all their state
    // widgets and only this call chooses which are seen.
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        updateRow(it.key(), it.value());
    fitList();
}

void LocalPacksView::fitList() {
    // As tall as the rows and their dividers within the list's bounds; only a longer list
    // scrolls. Rows just made are counted before they come on screen.
    int rows = 0;
    // The stretch has no widget and adds nothing. Size hints are used because a new row has no
    // geometry yet; they leave out hidden children, so the rows must be updated before this runs.
    for (int i = 0; i < listLayout_->count(); ++i)
        if (const QWidget* item = listLayout_->itemAt(i)->widget())
            rows += item->sizeHint().height();
    // Rows adding up to 100 pixels give 180, 230 gives 230, and 500 gives 280 with scrolling.
    scroll_->setFixedHeight(std::clamp(rows, minimumListHeight, maximumListHeight));
}

void LocalPacksView::rebuildRows() {
    // Deleting a widget also takes it out of its layout, so the loop below meets only the dividers
    // and the stretch.
    for (const Row& row : std::as_const(rows_))
        delete row.widget;
    rows_.clear();
    // Stops at one item to spare the stretch. `takeAt` hands over ownership of the item but not of
    // its widget, so both are deleted.
    while (listLayout_->count() > 1) {
        QLayoutItem* item = listLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Recorded before the rows are made; `refresh` compares the store with this copy to decide on
    // the next rebuild.
    shownLocales_ = store_.locales();
    int at = 0;
    for (const QString& locale : shownLocales_) {
        Row row;
        row.widget = new QWidget(list_);
        row.widget->setObjectName(QStringLiteral("row:") + LocalPackStore::id(locale));
        auto* line = new QHBoxLayout(row.widget);
        line->setSpacing(10);
        line->setContentsMargins(0, 6, 0, 6);
        row.name = new QLabel(LocalPackStore::name(locale), row.widget);
        row.name->setObjectName(QStringLiteral("name"));
        TextStyle::callout(row.name);
        line->addWidget(row.name);
        line->addStretch(1);

        row.bar = new QProgressBar(row.widget);
        row.bar->setObjectName(QStringLiteral("progress"));
        // Ten steps per percent let the bar move more smoothly than the number beside it.
        row.bar->setRange(0, 1000);
        row.bar->setTextVisible(false);
        row.bar->setFixedWidth(90);
        line->addWidget(row.bar);
        row.percent = new QLabel(row.widget);
        row.percent->setObjectName(QStringLiteral("percent"));
        // A fixed width keeps the bar from shifting as the number grows from one digit to three.
        row.percent->setFixedWidth(40);
        row.percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        TextStyle::caption(row.percent, false, true);
        line->addWidget(row.percent);

        // Every row gets the label and both buttons whatever its state, so a change of state only
        // switches visibility and no widget is created or destroyed.
        row.installed =
            new QLabel(A(QStringLiteral("已下载"), QStringLiteral("Installed")), row.widget);
        row.installed->setObjectName(QStringLiteral("installed"));
        TextStyle::caption(row.installed, true);
        line->addWidget(row.installed);
        row.remove =
            new QPushButton(A(QStringLiteral("移除"), QStringLiteral("Remove")), row.widget);
        row.remove->setObjectName(QStringLiteral("remove"));
        TextStyle::small(row.remove);
        line->addWidget(row.remove);
        row.download =
            new QPushButton(A(QStringLiteral("下载"), QStringLiteral("Download")), row.widget);
        row.download->setObjectName(QStringLiteral("download"));
        TextStyle::small(row.download);
        line->addWidget(row.download);

        // The locale is captured by value, because the loop variable refers into `shownLocales_`,
        // which the next rebuild replaces.
        connect(row.download, &QPushButton::clicked, this, [this, locale] { download(locale); });
        connect(row.remove, &QPushButton::clicked, this, [this, locale] { remove(locale); });

        // `at` counts rows and dividers alike: three locales fill the positions 0 to 5, rows on
        // the even ones, and push the stretch to 6.
        listLayout_->insertWidget(at++, row.widget);
        auto* divider = new QFrame(list_);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        listLayout_->insertWidget(at++, divider);
        rows_.insert(locale, row);
    }
}

void LocalPacksView::updateRow(const QString& locale, Row& row) {
    const QString key = LocalPackStore::id(locale);
    // Set again on each update, because the name follows the interface language.
    row.name->setText(LocalPackStore::name(locale));
    // Busy goes before installed: at the very end of a download both hold, and the row keeps
    // showing its progress until the store has let go of the key.
    const bool busy = store_.busy().contains(key);
    const bool installed = !busy && store_.installed().contains(Locale::maximalIdentifier(locale));
    if (busy) {
        const double fraction = std::clamp(store_.progress().value(key, 0.0), 0.0, 1.0);
        // Both displays round down: 0.4567 gives 456 of 1000 on the bar and "45%" in the text, so
        // neither looks complete before the fraction reaches 1.
        row.bar->setValue(int(std::floor(fraction * 1000)));
        row.percent->setText(percentText(fraction));
    }
    // The flags leave four separate states: busy shows the bar and percentage, a system pack the
    // label alone, a pack of this application the label with Remove, and anything else Download.
    row.bar->setVisible(busy);
    row.percent->setVisible(busy);
    // A pack only the system provides cannot be removed here: the row says who owns it instead
    // of offering a button that would change nothing.
    const bool system =
        installed && store_.systemInstalled().contains(Locale::maximalIdentifier(locale));
    row.installed->setText(system ? L("由系统安装")
                                  : A(QStringLiteral("已下载"), QStringLiteral("Installed")));
    row.installed->setToolTip(system ? LocalPackStore::systemPackNote() : QString());
    row.installed->setVisible(installed);
    row.remove->setVisible(installed && !system);
    row.download->setVisible(!busy && !installed);
}

// Works only with its parameters and no member, so it can finish after the view has been
// destroyed.
DetachedTask LocalPacksView::loadStore(LocalPackStore& store, CancellationToken cancel) {
    co_await store.load(cancel);
}

QString LocalPacksView::percentText(double fraction) {
    // Truncates after clamping: 0.999 gives "99%", and a value above 1 gives "100%".
    return QString::number(int(std::trunc(std::clamp(fraction, 0.0, 1.0) * 100))) +
           QLatin1Char('%');
}

// The locale is taken by value, so the coroutine keeps its own copy while it is suspended. The
// store reference is fetched before the wait for the same reason: afterwards `this` may no longer
// exist.
DetachedTask LocalPacksView::download(QString locale) {
    QPointer<LocalPacksView> self = this;
    LocalPackStore& store = store_;
    const bool installed = co_await store.install(locale);
    // A false result opens no dialog; the outcome of a failed download reaches the user through
    // the store's note.
    if (installed && self)
        self->setSuccess(LocalPackStore::name(locale));
}

// Touches nothing of the view after the wait, so it needs no guarded pointer; the row changes
// through the store's signal.
DetachedTask LocalPacksView::remove(QString locale) {
    LocalPackStore& store = store_;
    co_await store.remove(locale);
}

void LocalPacksView::setSuccess(const QString& name) {
    success_ = name;
    // The dialog is built once and reused. A second success while it is still open replaces the
    // text instead of stacking another dialog.
    if (!alert_) {
        alert_ = new QMessageBox(this);
        alert_->setObjectName(QStringLiteral("success"));
        alert_->setIcon(QMessageBox::Information);
        alert_->setTextFormat(Qt::PlainText);
        // The button is added by hand so that its caption follows this application's interface
        // language and not Qt's own translations.
        alert_->setStandardButtons(QMessageBox::NoButton);
        alert_->addButton(A(QStringLiteral("好"), QStringLiteral("OK")), QMessageBox::AcceptRole);
        connect(alert_, &QMessageBox::finished, this, [this] { success_.clear(); });
    }
    // The title leads the alert's body as well: many window managers draw no title bar on a
    // dialog, and the body is what a screen reader reads first.
    const QString title =
        A(QStringLiteral("语言包下载成功"), QStringLiteral("Language pack downloaded"));
    alert_->setWindowTitle(title);
    alert_->setText(title);
    alert_->setInformativeText(success_ +
                               A(QStringLiteral(" 已下载，可以开始本地同传。"),
                                 QStringLiteral(" is ready for on-device interpretation.")));
    // Qt offers no accessor for these labels, so they are found by their internal object names; if
    // a name is not found, only the styling is skipped.
    if (auto* heading = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        TextStyle::headline(heading);
    // Must follow `setInformativeText`, which creates this label when it is first given text.
    // Plain text keeps a language name from being read as markup.
    if (auto* informative =
            alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Returns at once and blocks only the parent window, so no nested event loop runs inside the
    // coroutine that called this.
    alert_->open();
}

} // namespace parvane
