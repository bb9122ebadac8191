/*
 * Builds the dashboard's widgets once and refills them on every refresh. build_ui lays the page
 * out and wires the quick actions; refresh then fills the header, the figure tiles and the pending
 * list, in that order. The figures have to come before the list, because refresh_figures leaves
 * its result in figures_ and refresh_actions hands that same copy to pending_actions. Action rows
 * and quick cards both end in go_to, which passes the page label on to go_to_page. Colours are
 * written into style sheet strings, so a palette switch has to run apply_styles and rebuild the
 * rows.
 */
#include "app/pages/society/home_page.h"

#include "app/pages/common/assets.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lc_home_page, "app.pages.home_page")

namespace {

const QString HOME_DASH = QStringLiteral("\u2014");
const QString CLEAN_SLATE = QStringLiteral("Nothing pending \u2014 clean slate.");

// Looks the colour up at each call and keeps nothing, so a sheet composed after a palette switch
// gets the new value.
QString home_colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

// A frame painted as a card, with an optional title line.
std::pair<QFrame*, QVBoxLayout*> card(const QString& title, QWidget* parent, QLabel** title_label = nullptr)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, frame);
        layout->addWidget(label);
        // The out pointer is written only when there is a title; with an empty title the caller's
        // pointer stays as it was.
        if (title_label)
            *title_label = label;
    }
    return {frame, layout};
}

// An empty optional means the count is not known and gives the dash, while a count of zero is a
// real answer and gives "0".
template <typename T>
QString count_text(const std::optional<T>& n)
{
    return n ? QString::number(*n) : HOME_DASH;
}

// The target is what go_to receives and the title is only display text, so the two may differ:
// "Receipts" leads to "Billing". Targets are read as Latin-1, the other texts as UTF-8.
struct QuickAction {
    const char* icon;
    const char* title;
    const char* subtitle;
    const char* target;
};

// Broadcasts go out by e-mail and SMS only. The glyph sits in the card's icon box, not in its title.
const QuickAction QUICK_ACTIONS[] = {
    {"\U0001F4E4", "Broadcast", "Send e-mail / SMS to all flats", "Broadcasts"},
    {"\U0001F6C2", "Visitor pass", "Pre-authorise a guest entry", "Visitor Pass"},
    {"\U0001F9FE", "Receipts", "Run the monthly maintenance batch", "Billing"},
};

} // namespace

// The count arrives as finished text, so a dash fits as well as a number. The style sheet selects
// on the class name because QLabel is itself a QFrame, and a plain QFrame rule would reach the
// labels inside the row too.
DashboardActionRow::DashboardActionRow(const QString& label, const QString& count, const QString& status,
                                       std::function<void()> on_click, QWidget* parent)
    : QFrame(parent), on_click_(std::move(on_click))
{
    setObjectName(QStringLiteral("home_action_row"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    // Shaded only under the mouse; the card's own frame rule would shade every row.
    setStyleSheet(QStringLiteral("%1 { background:transparent; } %1:hover { background:%2; border-radius:8px; }")
                      .arg(QString::fromLatin1(metaObject()->className()), home_colour("bg_hover")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(10);
    auto* text = new QLabel(label, this);
    text->setStyleSheet(QStringLiteral("color:%1; font-size:13px;").arg(home_colour("text_primary")));
    row->addWidget(text, 1);
    auto* pill = new bento::StatusPill(count, status, this);
    pill->setMinimumWidth(34);
    row->addWidget(pill);
}

void DashboardActionRow::mousePressEvent(QMouseEvent* event)
{
    // Calling an empty std::function would throw, hence the second test. The row is still used
    // after the callback returns, so nothing the callback sets off may delete it at once.
    if (event->button() == Qt::LeftButton && on_click_)
        on_click_();
    QFrame::mousePressEvent(event);
}

HomePage::HomePage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), dashboard_(session), db_(session.db)
{
    // Only widgets are built here; the dashboard is not read until refresh runs.
    build_ui();
}

void HomePage::build_ui()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget(scroll);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(20);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    logo_ = new QLabel(host);
    logo_->setObjectName(QStringLiteral("home_society_logo"));
    logo_->setFixedSize(120, 64);
    logo_->setAlignment(Qt::AlignCenter);
    header->addWidget(logo_);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    name_ = new QLabel(QStringLiteral("Society"), host);
    name_->setObjectName(QStringLiteral("home_society_name"));
    sub_ = new QLabel(host);
    sub_->setObjectName(QStringLiteral("home_society_sub"));
    names->addWidget(name_);
    names->addWidget(sub_);
    names->addStretch(1);
    header->addLayout(names, 1);
    column->addLayout(header);

    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(14);
    // Equal stretch gives the tiles equal widths. The pointer is returned so that refresh_figures
    // can later change the value in place.
    auto tile = [&](const char* label, const QString& value) {
        auto* t = new bento::KPITile(QString::fromUtf8(label), value, QString(), QString(), host);
        tiles->addWidget(t, 1);
        return t;
    };
    overdue_ = tile("Maintenance dues owed", fmt_money_compact(0));
    collected_ = tile("Collected (maintenance receipts) \u00B7 month", fmt_money_compact(0));
    complaints_ = tile("Open complaints", QStringLiteral("0"));
    visitors_ = tile("Visitor passes today", QStringLiteral("0"));
    column->addLayout(tiles);

    // The title label comes back through actions_title_, which apply_styles needs in order to
    // recolour it.
    auto [actions_card, actions_layout] = card(QStringLiteral("ACTION REQUIRED"), host, &actions_title_);
    // The rows get a layout of their own below the title, so refresh_actions can empty it
    // completely and leave the title standing.
    actions_ = new QVBoxLayout();
    actions_->setSpacing(2);
    actions_layout->addLayout(actions_);
    column->addWidget(actions_card);

    auto [quick_card, quick_layout] = card(QString(), host);
    quick_layout->setSpacing(0);
    auto* quick = new QHBoxLayout();
    quick->setSpacing(12);
    for (const QuickAction& a : QUICK_ACTIONS) {
        auto* c = new bento::ActionCard(QString::fromUtf8(a.title), QString::fromUtf8(a.subtitle),
                                        QString::fromUtf8(a.icon), quick_card);
        // The slot captures its own copy, since it runs long after this loop variable is gone.
        const QString target = QString::fromLatin1(a.target);
        connect(c, &bento::ActionCard::clicked, this, [this, target] { go_to(target); });
        quick->addWidget(c, 1);
        quick_targets_ << target;
    }
    quick_layout->addLayout(quick);
    column->addWidget(quick_card);
    column->addStretch(1);

    scroll->setWidget(host);
    outer->addWidget(scroll);
    // Has to come after the labels are created, because apply_styles uses them without a null
    // check.
    apply_styles();
}

void HomePage::apply_styles()
{
    // The dashed box belongs to the placeholder only; while a logo is shown, a palette switch
    // leaves its empty style sheet alone.
    if (logo_->pixmap().isNull())
        logo_->setStyleSheet(QStringLiteral("border:1px dashed %1; border-radius:6px; color:%2; font-size:10px;")
                                 .arg(home_colour("border"), home_colour("text_dim")));
    name_->setStyleSheet(QStringLiteral("color:%1; font-size:24px; font-weight:700; letter-spacing:-0.02em;")
                             .arg(home_colour("text_primary")));
    sub_->setStyleSheet(QStringLiteral("color:%1; font-size:13px;").arg(home_colour("text_secondary")));
    actions_title_->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:700; letter-spacing:0.08em;")
                                      .arg(home_colour("text_secondary")));
}

// name_ is null until build_ui creates it, so a style change that arrives earlier goes straight to
// the base class. The event is passed on in every case.
bool HomePage::event(QEvent* event)
{
    // A light/dark switch: the labels and rows take the new palette.
    if (event->type() == QEvent::StyleChange && name_) {
        apply_styles();
        // The list is empty only before the first refresh_actions, which always leaves at least a
        // row or the note. A style change before the first visit therefore does not ask for
        // pending actions.
        if (actions_->count() > 0)
            refresh_actions();
    }
    return ScreenPage::event(event);
}

void HomePage::refresh()
{
    // Nothing may escape a visit: each part falls back on its own.
    try {
        refresh_header();
    } catch (const std::exception& e) {
        // A failed header keeps its previous texts, and the figures and actions below still get
        // their turn.
        qCWarning(lc_home_page).noquote() << "home header not refreshed:" << e.what();
    }
    refresh_figures();
    refresh_actions();
}

void HomePage::refresh_header()
{
    // Read in full before any label changes, so an exception here cannot leave a new name beside
    // old counts.
    const DashboardHeader h = dashboard_.header();
    name_->setText(h.name);
    sub_->setText(QStringLiteral("%1 flats \u00B7 %2 members").arg(count_text(h.flats), count_text(h.members)));
    const std::optional<QPixmap> logo = rwa_assets::society_logo_pixmap(db_);
    if (logo && !logo->isNull()) {
        // Fits the logo inside the label without distortion: 240x64 becomes 120x32, and 100x100
        // becomes 64x64.
        logo_->setPixmap(logo->scaled(120, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo_->setStyleSheet(QString());
    } else {
        // A QLabel holds either a pixmap or a text, so the pixmap goes first and the text after
        // it. With no pixmap left, apply_styles draws the placeholder box again.
        logo_->setPixmap(QPixmap());
        logo_->setText(QStringLiteral("logo"));
        apply_styles();
    }
}

void HomePage::refresh_figures()
{
    figures_ = dashboard_.figures(today_());
    const DashboardFigures& f = figures_;
    overdue_->set_value(f.overdue_total ? fmt_money_compact(*f.overdue_total) : HOME_DASH);
    // An unknown number of owing flats clears the line left from the previous visit; a known zero
    // still reads "0 flat(s) with dues".
    overdue_->set_delta(f.owing_flats ? QStringLiteral("%1 flat(s) with dues").arg(*f.owing_flats) : QString());
    collected_->set_value(f.collected_month ? fmt_money_compact(*f.collected_month) : HOME_DASH);
    collected_->set_delta(QStringLiteral("Members' payments to flat accounts this month"));
    complaints_->set_value(count_text(f.open_complaints));
    complaints_->set_delta(QStringLiteral("Across all categories"));
    visitors_->set_value(count_text(f.visitors_today));
    visitors_->set_delta(QStringLiteral("Pre-authorised today"));
}

void HomePage::refresh_actions()
{
    // Taking an item out of a layout does not delete its widget, which stays a child of the card.
    // The widget is therefore hidden now and deleted separately from its layout item.
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion waits for the event loop, so a row whose own press led here stays valid
            // until its handler has returned.
            w->deleteLater();
        }
        delete item;
    }
    bool any = false;
    for (const PendingAction& a : dashboard_.pending_actions(today_(), figures_)) {
        // A count that could not be read still shows, as "—", so a failure
        // never passes for a clean slate.
        if (a.count && *a.count <= 0)
            continue;
        const QString target = a.target;
        // The row is created without a parent and gets one from addWidget. A count of 5 shows "5"
        // with its status; an unread count shows the dash with an empty status.
        actions_->addWidget(new DashboardActionRow(a.label, count_text(a.count), a.count ? a.status : QString(),
                                                   [this, target] { go_to(target); }));
        any = true;
    }
    if (!any) {
        auto* note = new QLabel(CLEAN_SLATE);
        note->setObjectName(QStringLiteral("home_clean_slate"));
        note->setStyleSheet(QStringLiteral("color:%1; font-size:12px; padding:6px 10px;").arg(home_colour("text_dim")));
        actions_->addWidget(note);
    }
}

// Walks the layout rather than the card's children, so rows already taken out but not yet deleted
// do not appear.
QStringList HomePage::action_texts() const
{
    QStringList out;
    for (int i = 0; i < actions_->count(); ++i) {
        QWidget* w = actions_->itemAt(i)->widget();
        if (!w)
            continue;
        QStringList parts;
        for (QLabel* l : w->findChildren<QLabel*>())
            parts << l->text();
        // findChildren looks at descendants only, so the clean-slate note, a QLabel itself, has to
        // add its own text.
        if (auto* self = qobject_cast<QLabel*>(w))
            parts << self->text();
        out << parts.join(QStringLiteral(" \u00B7 "));
    }
    return out;
}

QStringList HomePage::quick_action_targets() const { return quick_targets_; }

void HomePage::go_to(const QString& target) { go_to_page(this, target); }
