/*
 * Prepares a society's books, builds the main window's pages and sidebar around them, and later
 * replaces that window when another company is opened. The constructor passes the company through
 * with_society_schema before the base window exists, so pages find their tables in place.
 * Registration then adds the home page, the product pages, the sidebar sections and the timers, in
 * that order. The page indexes noted on the way let later steps find the home, billing and
 * settings pages without relying on their displayed labels. A switch signs in against the chosen
 * file first and parks the session in pending_auth_, where create_window_for picks it up.
 */
#include "app/shell/main_window.h"

#include "app/pages/common/assets.h"
#include "app/shell/company_dialog.h"
#include "app/shell/opening_work.h"
#include "app/models/rwa_schema.h"
#include "app/pages/portal/approvals_page.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/users/audit_log_page.h"
#include "app/pages/messaging/broadcasts_page.h"
#include "app/pages/portal/cloud_sync_page.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/office/documents_page.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/register/flats_page.h"
#include "app/pages/society/home_page.h"
#include "app/pages/portal/join_link_page.h"
#include "app/pages/users/login_dialog.h"
#include "app/pages/register/members_page.h"
#include "app/pages/society/rwa_reports_page.h"
#include "app/pages/society/society_settings_page.h"
#include "app/pages/portal/soft_kyc_page.h"
#include "app/pages/users/users_page.h"
#include "app/pages/community/complaints_page.h"
#include "app/pages/community/notices_page.h"
#include "app/pages/community/polls_page.h"
#include "app/pages/office/vendors_page.h"
#include "app/pages/facilities/visitor_passes_page.h"
#include "app/pages/common/audit_hooks.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/register/owners_service.h"
#include "ui/store/store_widgets.h"
#include "app/services/users/settings.h"
#include "app/shell/setup_wizard.h"
#include "app/shell/sidebar.h"
#include "app/pages/common/theme.h"
#include "app/pages/common/version.h"
#include "core/books/companies.h"
#include "core/platform/errors.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/job_runner.h"
#include "core/platform/worker_hook.h"
#include "ui/shell/menu_tree.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lc_main_window, "app.main_window")

namespace {

// Turns each byte into one character, so it suits plain constants; labels and icons with wider
// characters go through fromUtf8 instead, as in society_pages::rows.
QString latin(const char* text) { return QString::fromLatin1(text); }

// Looked up at each call: a style string keeps the colour that was current when it was built.
QString shell_colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

// The society schema on a company file; a failure is logged, never raised.
void apply_schema_logged(const Database& db, const char* what)
{
    try {
        apply_rwa_schema(db);
    } catch (const std::exception& e) {
        // The `what` text tells a failure while a window is being built from one during a company
        // switch.
        qCCritical(lc_main_window).noquote() << QStringLiteral("%1 failed:\n%2").arg(latin(what), error_text(e));
    }
}

// One hook shared by past_receipts_work::set_before and the worker that settles the receipts;
// being a local static, it is made on first use, and that is thread-safe.
WorkerHook& past_receipts_hook()
{
    static WorkerHook hook;
    return hook;
}

// Books of an earlier version kept their receipts apart from the bills they
// paid. Setting them right once takes seconds on a large society: it runs on
// a worker while a box shows how far it is, the program answering meanwhile.
void settle_past_receipts_shown(const CompanyContext& company)
{
    // Plain copies, so the worker's lambda holds its own values and does not reach into the
    // context.
    const Database db = company.db;
    const qint64 company_id = company.company_id;
    try {
        // Asked first so that books already settled open without a box or a worker. If even this
        // look-up fails, the window still opens and the receipts stay as they are.
        if (DuesSettlement(db, company_id).past_receipts_settled())
            return;
    } catch (const std::exception& e) {
        qWarning("settling past receipts against bills: %s", e.what());
        return;
    }
    // The empty button text leaves out the cancel button, and the range 0 to 0 shows a busy bar
    // until the first progress report brings a real total.
    QProgressDialog box(QStringLiteral("Setting the past receipts against the flats' bills, once for books of an "
                                       "earlier version\u2026"),
                        QString(), 0, 0);
    set_up_opening_box(box);
    JobRunner runner;
    // This local loop keeps the function synchronous for its caller, which must not build the
    // window yet, while paint events and the queued progress calls are still handled.
    QEventLoop loop;
    // The box outlives the job: the loop below ends only after it.
    QProgressDialog* shown = &box;
    runner.run(
        &box, QStringLiteral("setting past receipts against the bills"),
        [db, company_id, shown](const CancelToken& stop) {
            // Runs on the worker thread before any receipt is touched, so a hook can hold the job
            // at this point.
            past_receipts_hook()(stop);
            DuesSettlement(db, company_id).settle_past_receipts_once([shown](int done, int total) {
                // The progress callback runs on the worker, and widgets may be touched only from
                // the GUI thread, so the update is queued to the box's thread.
                QMetaObject::invokeMethod(
                    shown,
                    [shown, done, total] {
                        // The maximum goes first so that the value falls inside the range: a
                        // report of 40 out of 200 sets the range to 200, then shows 20 percent.
                        shown->setMaximum(total);
                        shown->setValue(done);
                    },
                    Qt::QueuedConnection);
            });
            // The value says nothing in itself; the handler below judges success by outcome.ok().
            return true;
        },
        [&loop](const JobOutcome<bool>& outcome) {
            if (!outcome.ok())
                qWarning("settling past receipts against bills: %s", qPrintable(outcome.error));
            // Reached after a failure as well as a success; without it the wait below would not
            // end and the window would not open.
            loop.quit();
        });
    loop.exec();
}

// Called from the constructor's initialiser list, so both steps are over before the base window
// sees the company.
CompanyContext with_society_schema(CompanyContext company)
{
    // The schema comes first because the settling step reads and writes the society's books
    // through it.
    apply_schema_logged(company.db, "apply_rwa_schema");
    settle_past_receipts_shown(company);
    return company;
}

QString link_button_qss()
{
    // A single arg() fills every %1 in the text, so the text, the border and the hover background
    // share one colour.
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                          " border-radius: 6px; padding: 2px 12px; font-size: 11px; }"
                          " QPushButton:hover { background: %1; color: #ffffff; }")
        .arg(shell_colour("accent"));
}

} // namespace

// Has to be set before a window is constructed, since the constructor is what starts the work the
// hook precedes.
void past_receipts_work::set_before(std::function<void(const CancelToken& stop)> hook)
{
    past_receipts_hook().set(std::move(hook));
}

// Keeps two cases apart: an empty string means the look-up worked but found no name, while nullopt
// means it failed. on_society_changed relies on this to keep the old title after a failure; other
// callers turn both into an empty name.
std::optional<QString> read_company_name(const Database& db, qint64 company_id)
{
    try {
        return companies::company_name(db, company_id).value_or(QString());
    } catch (const std::exception& e) {
        qCInfo(lc_main_window).noquote() << "company name not read:" << error_text(e);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Page table

namespace society_pages {

// The factory of a page built from the window's session (acting for the
// signed-in user).
template <class Page>
Factory page()
{
    // The page is made when the factory is called, not when the table is built, so building the
    // table creates no widgets.
    return [](RWAMainWindow& w) -> QWidget* { return new Page(w.session()); };
}

// The row order is the order of registration. Rows named by a constant can be recognised elsewhere
// by that label, as register_rwa_pages does for flats, billing and settings, so a changed constant
// has to stay the one used in both places.
std::vector<Entry> rows()
{
    // An empty permission, the default, means the page is registered for everyone; a named one is
    // checked in register_rwa_pages.
    const auto row = [](const char* label, const char* icon, Factory make, const char* permission = "") {
        return Entry{QString::fromUtf8(label), QString::fromUtf8(icon), QString::fromLatin1(permission), std::move(make)};
    };
    return {
        row(FLATS, "\U0001F3E0", page<FlatsPage>()),
        row(MEMBERS, "\U0001F465", page<MembersPage>()),
        row(NOTICE_BOARD, "\U0001F4E2", page<NoticeBoardPage>()),
        row(COMPLAINTS, "\u26A0", page<ComplaintsPage>()),
        row(BROADCASTS, "\U0001F4E3", page<BroadcastsPage>()),
        row(POLLS, "\U0001F5F3", page<PollsPage>()),
        row(VISITOR_PASS, "\U0001F3AB", page<VisitorPassPage>()),
        row(FACILITIES, "\U0001F3F8", page<FacilitiesPage>()),
        row(ASSETS, "\U0001F6E0", page<AssetsPage>()),
        row(DOCUMENTS, "\U0001F4C1", page<DocumentsPage>()),
        row(VENDORS, "\U0001F91D", page<VendorsPage>()),
        row(RWA_REPORTS, "\U0001F4CA", page<RWAReportsPage>()),
        row(BILLING, "\U0001F9FE", page<AutoBillingPage>()),
        row(CLOUD_SYNC, "\u2601", page<CloudSyncPage>()),
        row("Join Link", "\U0001F517", page<JoinLinkPage>()),
        row(APPROVALS, "\U0001F4E5", page<ApprovalsPage>()),
        row("Verification", "\U0001F4C4", page<SoftKycPage>()),
        row(SOCIETY_SETTINGS, "\u2699", page<SocietySettingsPage>()),
        row(USERS, "\U0001F464", page<UsersPage>(), auth::MANAGE_USERS),
        row(AUDIT_LOG, "\U0001F4DC", page<AuditLogPage>(), auth::VIEW_AUDIT),
    };
}

} // namespace society_pages

// ---------------------------------------------------------------------------
// Construction

namespace {

std::optional<CompanyContext> run_company_dialog(RWAMainWindow& window)
{
    CompanyDialog dialog(&window);
    // An accepted dialog without a database or company id counts as a cancel, so the dereferences
    // below are sound.
    if (dialog.exec() != QDialog::Accepted || !dialog.selected_db() || !dialog.selected_cid())
        return std::nullopt;
    // The empty braces stand in the voucher engine's place: the engine needs the signed-in user,
    // so open_signed_in adds it after the sign-in. The hold travels in the context, so this
    // program's claim on the society outlives the dialog.
    return CompanyContext(*dialog.selected_db(), *dialog.selected_cid(), dialog.selected_tree(), {},
                          dialog.selected_hold());
}

// Works on the database handed in rather than the window's own, because during a switch the user
// signs in to the chosen company while the old window is still open.
std::optional<AuthSession> run_login_dialog(const Database& db, qint64 company_id, const QString& company_name)
{
    LoginDialog dialog(db, company_id, company_name);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.session();
}

} // namespace

// The parameter has been moved into the base class by the time session_ is set up, hence
// this->company(). session_ also reads auth_, so auth_ must be initialised before it. Without a
// sign-in the session acts for an empty Actor.
RWAMainWindow::RWAMainWindow(CompanyContext company, std::optional<AuthSession> auth)
    : MainWindow(with_society_schema(std::move(company))), auth_(std::move(auth)),
      session_(this->company().acting_for(auth_ ? auth_->actor() : Actor{})), company_chooser_(&run_company_dialog),
      sign_in_(&run_login_dialog)
{
    // The accent is in the palettes before any of the window's styles are made.
    // The society's rules are the books' own (society_books::install), not the window's.
    rwa_theme::apply_rwa_overrides();
}


// With nobody signed in this is false for every permission.
bool RWAMainWindow::can(const QString& permission) const { return auth_ && auth_->can(permission); }

store::StoreAccess RWAMainWindow::store_access()
{
    // Starts from the base window's access and replaces just the audit callback, so the rest stays
    // as the base set it.
    store::StoreAccess access = MainWindow::store_access();
    // Entries of the store's screens are the signed-in user's, in this company.
    access.audit = [this](const QWidget*, const QString& action, const QString& entity_type,
                          std::optional<qint64> entity_id, const QString& summary) {
        page_audit(this, acting_user(), action, entity_type, entity_id, summary);
    };
    return access;
}

Actor RWAMainWindow::acting_user() const
{
    // Nobody signed in may do nothing.
    return auth_ ? auth_->actor() : Actor{};
}

// Joins only the parts that exist, so a missing one takes its dash with it: with no company name
// and no session the title is the product name and version alone.
QString RWAMainWindow::compose_title(const QString& company_name, const AuthSession* auth)
{
    QStringList parts;
    parts << latin(rwa_version::PRODUCT_NAME) + QLatin1Char(' ') + rwa_version::version_label();
    if (!company_name.isEmpty())
        parts << company_name;
    if (auth)
        parts << auth->label();
    return parts.join(QStringLiteral("  \u2014  "));
}

void RWAMainWindow::register_home_page()
{
    // The frame is built: brand it before the pages arrive.
    swap_sidebar_logo();
    // Comes after swap_sidebar_logo, which replaces the picture on the first label it finds in the
    // frame; at that point the society's own label is not there to be mistaken for the wordmark.
    add_sidebar_society_logo();
    hide_transactions_header();
    // A failed name look-up gives a title without the company rather than stopping the start.
    setWindowTitle(compose_title(read_company_name(db(), company_id()).value_or(QString()), auth_session()));
    version_label()->setText(QStringLiteral("%1 %2  |  Qt %3 + SQLite")
                                 .arg(latin(rwa_version::PRODUCT_NAME), rwa_version::version_label(),
                                      QString::fromLatin1(qVersion())));

    auto* home = new HomePage(session());
    // Kept so that home_button and the regrouping can find this page by position.
    home_index_ = register_page(latin(society_pages::HOME), QStringLiteral("\U0001F3E0"), home);
}

void RWAMainWindow::register_product_pages()
{
    // Pages go first: the catch-up timer armed next depends on billing_index_, which registration
    // sets.
    register_rwa_pages();
    arm_society_timers();
}

std::vector<society_pages::Entry> RWAMainWindow::society_page_table() const { return society_pages::rows(); }

void RWAMainWindow::register_rwa_pages()
{
    QString units_label = latin(society_pages::FLATS);
    try {
        // Only the displayed name of the flats page changes; its table label stays the same and is
        // what the code compares.
        units_label = SettingsService(session()).unit_noun(true);
    } catch (...) {
        // An unreadable setting keeps the default label.
    }
    for (const society_pages::Entry& row : society_page_table()) {
        // A row without a factory gets no sidebar entry.
        if (!row.make)
            continue;
        // Checked once, at registration: a user without the permission has no such page at all.
        // Positions therefore differ between users, which is why the indexes are recorded below
        // instead of assumed.
        if (!row.permission.isEmpty() && !(auth_ && auth_->can(row.permission)))
            continue;
        const QString label = row.label == QLatin1String(society_pages::FLATS) ? units_label : row.label;
        // The row is captured by value because the factory runs later, when the table this loop
        // walks over has been destroyed.
        const int index = register_page_built_later(label, row.icon, [this, row]() -> QWidget* {
            QWidget* page = row.make(*this);
            if (page && row.label == QLatin1String(society_pages::SOCIETY_SETTINGS)) {
                // Any page with this signal will do; the settings page announces saves and image changes.
                if (page->metaObject()->indexOfSignal("society_changed()") >= 0)
                    connect(page, SIGNAL(society_changed()), this, SLOT(on_society_changed()));
            }
            return page;
        });
        // The index is known now although the page itself is not built yet.
        if (row.label == QLatin1String(society_pages::BILLING))
            billing_index_ = index;
        if (row.label == QLatin1String(society_pages::SOCIETY_SETTINGS))
            settings_index_ = index;
    }
    // Has to follow the loop, since it works on the buttons that registration has just added.
    regroup_sidebar_into_sections();
}

// Moves the existing buttons into collapsible sections and creates no new ones, so the button
// pointers in pages() and the page indexes stay valid.
void RWAMainWindow::regroup_sidebar_into_sections()
{
    // The sections and groups of the menu tree, as the launcher shows them.
    struct Entry {
        QString label;
        NavButton* button;
    };
    std::vector<Entry> entries;
    NavButton* home = nullptr;
    for (size_t i = 0; i < pages().size(); ++i) {
        const PageEntry& e = pages()[i];
        if (rwa_sidebar::hidden_from_sidebar(e.label)) {
            // Still registered and reachable by its label; only the button
            // leaves the sidebar (the window keeps owning it).
            e.button->setParent(this);
            e.button->hide();
            continue;
        }
        // Home is kept out of the tree because it is placed on its own above the sections.
        if (int(i) == home_index_) {
            home = e.button;
            continue;
        }
        entries.push_back({e.label, e.button});
    }

    // Headings the registration added go; buttons are placed again below.
    QVBoxLayout* column = nav_container();
    // takeAt hands over the layout item, which must be deleted here; deleting it leaves its widget
    // alive. Navigation buttons are thus kept for the new sections, while headings are disposed of
    // separately.
    while (column->count() > 0) {
        QLayoutItem* item = column->takeAt(0);
        QWidget* w = item->widget();
        if (w && !qobject_cast<NavButton*>(w)) {
            // deleteLater waits for the event loop, so the heading is hidden now to keep it from
            // showing among the new sections.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // Home stays in sight above the sections.
    if (home) {
        home->setParent(nav_host());
        column->addWidget(home);
        // setParent hides a widget, so the button has to be shown again.
        home->show();
    }
    const auto tree = menu_tree::build_tree(entries, [](const Entry& e) { return e.label; });
    for (const auto& section : tree) {
        // The first section opens.
        auto* box = new CollapsibleSection(section.name, sections_.isEmpty(), nav_host());
        QString name = section.name.toLower();
        // Each run of other characters becomes one underscore: a section called "Bills & Dues"
        // would get the object name "sidebar_section_bills_dues".
        name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
        box->setObjectName(QStringLiteral("sidebar_section_") + name);
        for (const auto& group : section.groups) {
            // A group without a name adds its buttons straight to the section, with no heading.
            if (!group.name.isEmpty())
                box->add_heading(group.name);
            for (const Entry& e : group.items)
                box->add_button(e.button);
        }
        column->addWidget(box);
        // Appended after the box is made, so the isEmpty() test above holds for the first section
        // alone. The list has to be empty on entry, or no section would start open.
        sections_ << box;
    }
    // Linked last, when the list holds every section.
    rwa_sidebar::link_accordion(sections_);
}

QPushButton* RWAMainWindow::home_button() const
{
    return home_index_ >= 0 ? pages().at(size_t(home_index_)).button : nullptr;
}

// Several labels share the object name "nav_section", so the right one is picked by its text,
// ignoring case and outer spaces.
void RWAMainWindow::hide_transactions_header()
{
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("nav_section"))) {
        if (label->text().trimmed().toUpper() == QLatin1String("TRANSACTIONS"))
            label->hide();
    }
}

// ---------------------------------------------------------------------------
// Sidebar logos

void RWAMainWindow::swap_sidebar_logo()
{
    const std::optional<QString> path = rwa_assets::logo_path();
    if (!path)
        return;
    const QPixmap logo(*path);
    // A file that exists but cannot be decoded gives a null pixmap; the wordmark already in the
    // frame then stays.
    if (logo.isNull())
        return;
    auto* frame = findChild<QFrame*>(QStringLiteral("sidebar_logo"));
    QLabel* label = frame ? frame->findChild<QLabel*>() : nullptr;
    if (!label)
        return;
    // Scaling by width keeps the proportions: a picture of 280 by 100 becomes 140 by 50.
    label->setPixmap(logo.scaledToWidth(140, Qt::SmoothTransformation));
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QStringLiteral("Go to Home"));
    // The engine window already sends a left press on its wordmark to "Home".
}

void RWAMainWindow::add_sidebar_society_logo()
{
    const std::optional<QPixmap> logo = rwa_assets::society_logo_pixmap(db());
    if (!logo)
        return;
    auto* frame = findChild<QFrame*>(QStringLiteral("sidebar_logo"));
    auto* layout = frame ? qobject_cast<QVBoxLayout*>(frame->layout()) : nullptr;
    if (!layout)
        return;
    auto* label = new QLabel(frame);
    // society_logo_label finds the label by this name, and on_society_changed depends on that to
    // replace it.
    label->setObjectName(QStringLiteral("sidebar_society_logo"));
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(logo->scaledToWidth(120, Qt::SmoothTransformation));
    // Position 1 is just below the first item of the frame; in an empty layout qMin gives 0, the
    // only valid place.
    layout->insertWidget(qMin(1, layout->count()), label);
}

QLabel* RWAMainWindow::society_logo_label() const { return findChild<QLabel*>(QStringLiteral("sidebar_society_logo")); }

// Refreshes the home page, the sidebar logo and the title as three separate steps, each with its
// own catch, so a failure in one does not hold up the others.
void RWAMainWindow::on_society_changed()
{
    for (const PageEntry& e : pages()) {
        if (e.label != QLatin1String(society_pages::HOME))
            continue;
        // Gives null for a widget that is not a ScreenPage, and the refresh is then skipped.
        if (auto* page = qobject_cast<ScreenPage*>(e.widget)) {
            try {
                page->refresh();
            } catch (...) {
                // The header stays as it was; the logo and title still follow.
            }
        }
    }
    try {
        while (QLabel* old = society_logo_label()) {
            // Takes the label out of the window at once, so the loop's next search cannot find it
            // again. With deleteLater alone the same label would keep turning up and the loop
            // would not end.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // Adds nothing when the society has no logo now, so a removed picture disappears from the
        // sidebar.
        add_sidebar_society_logo();
    } catch (...) {
        // No thumbnail rather than a broken window.
    }
    try {
        // A failed look-up leaves the title as it was.
        if (const std::optional<QString> name = read_company_name(db(), company_id()))
            setWindowTitle(compose_title(*name, auth_session()));
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Timers of the later subsystems

void RWAMainWindow::arm_society_timers()
{
    // Child timers, so a close or a switch stops them with the engine's own.
    auto* catch_up = new QTimer(this);
    catch_up->setSingleShot(true);
    connect(catch_up, &QTimer::timeout, this, &RWAMainWindow::auto_billing_catch_up);
    // A zero delay fires once control is back in the event loop, after the current construction
    // step has finished.
    catch_up->start(0);

    last_sync_at_.reset();
    sync_status_label_ = new QLabel(QStringLiteral("Cloud sync: \u2026"), statusBar());
    sync_status_label_->setObjectName(QStringLiteral("sync_status"));
    sync_status_label_->setStyleSheet(QStringLiteral("color:#6b7280; padding:0 8px;"));
    statusBar()->addPermanentWidget(sync_status_label_);

    sync_timer_ = new QTimer(this);
    // 1,800,000 ms is 30 minutes. A repeating timer first fires after a full interval, so the
    // separate single-shot timer below brings the first sync forward to 5 seconds.
    sync_timer_->setInterval(1800000);
    connect(sync_timer_, &QTimer::timeout, this, &RWAMainWindow::auto_sync_now);
    sync_timer_->start();
    sync_label_timer_ = new QTimer(this);
    // The label is refreshed every 30 seconds, independently of the syncs, so its text can keep up
    // between them.
    sync_label_timer_->setInterval(30000);
    connect(sync_label_timer_, &QTimer::timeout, this, &RWAMainWindow::refresh_sync_label);
    sync_label_timer_->start();
    first_sync_timer_ = new QTimer(this);
    first_sync_timer_->setSingleShot(true);
    connect(first_sync_timer_, &QTimer::timeout, this, &RWAMainWindow::auto_sync_now);
    first_sync_timer_->start(5000);
}

QWidget* RWAMainWindow::auto_billing_page() const { return page_at(billing_index_); }

QWidget* RWAMainWindow::society_settings_page() const { return page_at(settings_index_); }

// Looks for billing that is due in three steps: read the schedule here, scan on a worker, then let
// offer_catch_up ask the user.
void RWAMainWindow::auto_billing_catch_up()
{
    // Without a billing page there is nowhere to run the catch-up.
    if (billing_index_ < 0)
        return;
    // A start-up box: it waits while another one is open.
    if (prompt_open()) {
        // Starts again from the top once the other box is gone, so the schedule is read afresh
        // after the wait.
        when_no_prompt([this] { auto_billing_catch_up(); });
        return;
    }
    // Quiet: billing off, nothing due or a failed scan shows nothing.
    QString basis;
    try {
        const BillingSchedule schedule = AutoBillingService(company()).get_schedule();
        // Leaving here spares a society with billing switched off the whole scan.
        if (!schedule.enabled)
            return;
        basis = schedule.billing_basis;
    } catch (const std::exception& e) {
        qCCritical(lc_main_window).noquote() << QStringLiteral("auto-billing catch-up scan failed:\n%1").arg(error_text(e));
        return;
    }
    // Read on a worker: years of bills take a while, and the window is in use.
    JobRunner::of(this)->run(
        this, QStringLiteral("the look for billing due"),
        [books = session()](const CancelToken& stop) { return scan_due(books, true, stop); },
        [this, basis](const JobOutcome<DueScan>& outcome) {
            if (!outcome.ok()) {
                qCCritical(lc_main_window).noquote()
                    << QStringLiteral("auto-billing catch-up scan failed:\n%1").arg(outcome.error);
                return;
            }
            // The basis read before the scan goes along with its results, so the dialog gets the
            // one that was in force when the scan was started.
            offer_catch_up(*outcome.value, basis);
        });
}

void RWAMainWindow::offer_catch_up(const DueScan& due, const QString& basis)
{
    // Late fees alone wait for "Assess late fees now"; a user who may not run
    // billing is not asked.
    if (due.previews.isEmpty())
        return;
    // A box opened while it read: this one waits.
    if (prompt_open()) {
        // The scan result is copied into the callback because the job's outcome is gone by the
        // time it runs. Only the question is repeated, not the scan.
        when_no_prompt([this, due, basis] { offer_catch_up(due, basis); });
        return;
    }
    // The page is built only when there is something to ask about. A run or
    // a look the user started meanwhile answers for this one.
    auto* page = qobject_cast<AutoBillingPage*>(auto_billing_page());
    // Asks for the page only now, after the empty case has been ruled out, and gives up if the
    // user may not manage billing or the page is already running or scanning.
    if (!page || !page->can_manage() || page->is_running() || page->scanning())
        return;
    CatchUpConfirmDialog dialog(due.previews, due.fees, basis, this);
    bool accepted = false;
    // The lambda refers to local variables, and `accepted` is read right after, so this relies on
    // show_prompt returning once the dialog is closed.
    show_prompt([&] { accepted = dialog.exec() == QDialog::Accepted; });
    if (!accepted)
        return;
    // Passes on the very previews and fees the user confirmed, not the result of a new scan.
    page->run_catch_up(due.previews, due.fees, dialog.area_fallback_confirmed());
    // If no run began, no end signal would come to release the prompts, so they must not be held.
    if (!page->is_running())
        return;
    // The run's outcome box ("Billing complete") belongs to the box that
    // started it: the other start-up boxes wait until it has been read.
    hold_prompts();
    // The handle exists only once connect has returned, yet the slot needs it to disconnect
    // itself; the shared pointer lets the lambda hold it beforehand.
    auto held = std::make_shared<QMetaObject::Connection>();
    *held = connect(page, &AutoBillingPage::run_state_changed, this, [this, held](bool running) {
        if (running)
            return;
        // Makes this a one-time handler: a later run started from the page must not release
        // prompts that this function did not hold.
        disconnect(*held);
        release_prompts();
    });
}

// ---------------------------------------------------------------------------
// Settings hub

void RWAMainWindow::build_extra_settings_cards(QVBoxLayout* layout)
{
    // Made without a parent; adding it to the layout below gives it one.
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("card"));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("RWA settings"), card);
    title->setObjectName(QStringLiteral("card_title"));
    title->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: %1;").arg(shell_colour("text_primary")));
    inner->addWidget(title);
    layout->addWidget(card);

    auto* hint = new QLabel(QStringLiteral("Billing rules, facility approvals and messaging keys live on their own "
                                           "screens \u2014 open them here."),
                            card);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#8a93a8; font-size:10px;"));
    inner->addWidget(hint);

    const QString qss = link_button_qss();
    // Captures the locals by reference, which is fine because link is called only within this
    // function. The click handler outlives it and therefore owns its action by move.
    const auto link = [&](const QString& text, std::function<void()> action) {
        auto* b = new QPushButton(text, card);
        b->setFixedHeight(34);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(qss);
        connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        inner->addWidget(b);
        return b;
    };
    link(QStringLiteral("Billing settings  \u2014  waivers, caps, schedules, reminders \u2192"),
         [this] { select_page_by_label(latin(society_pages::BILLING)); });
    link(QStringLiteral("Facility booking approvals  (set per facility) \u2192"),
         [this] { select_page_by_label(latin(society_pages::FACILITIES)); });
    // The two buttons appear only where the window has such dialogs. A user without the permission
    // sees them greyed out.
    if (has_messaging_dialogs()) {
        // Credentials: only for users who run the broadcasts.
        const bool allowed = can(latin(auth::EDIT_BROADCASTS));
        link(QStringLiteral("WhatsApp / Meta settings\u2026"), [this] { open_whatsapp_settings(); })->setEnabled(allowed);
        link(QStringLiteral("Broadcast settings\u2026"), [this] { open_broadcast_settings(); })->setEnabled(allowed);
    }
}

// This class supplies no dialog; open_messaging_dialog treats null as nothing to open and just
// logs it.
QDialog* RWAMainWindow::make_messaging_dialog(MessagingDialog /*kind*/) { return nullptr; }

void RWAMainWindow::open_whatsapp_settings()
{
    open_messaging_dialog(MessagingDialog::WhatsApp, "open WhatsApp settings failed:\n");
}

void RWAMainWindow::open_broadcast_settings()
{
    open_messaging_dialog(MessagingDialog::Broadcast, "open Broadcast settings failed:\n");
}

void RWAMainWindow::open_messaging_dialog(MessagingDialog kind, const char* failure_text)
{
    // Checked again here, because these functions can be called without going through the disabled
    // buttons.
    if (!can(latin(auth::EDIT_BROADCASTS))) {
        show_warning(QStringLiteral("Not allowed"),
                     QStringLiteral("You do not have permission to change the messaging settings."));
        return;
    }
    try {
        // The unique_ptr deletes the dialog on every way out, including an exception from exec.
        std::unique_ptr<QDialog> dialog(make_messaging_dialog(kind));
        if (!dialog) {
            qCInfo(lc_main_window) << "no messaging settings dialog in this build";
            return;
        }
        dialog->exec();
    } catch (const std::exception& e) {
        // The settings page stays usable; the failure goes to the console only.
        std::fputs(failure_text, stdout);
        // Converted to the local 8-bit encoding, which is what a console expects.
        std::fputs(error_text(e).toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        // Standard output may be buffered, so the text is pushed out now rather than when the
        // buffer fills.
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------------------
// Company switch

void RWAMainWindow::set_switch_dialogs(CompanyChooser chooser, SignIn sign_in)
{
    company_chooser_ = std::move(chooser);
    sign_in_ = std::move(sign_in);
    // has_company_picker may answer differently with the new functions, so the permissions are
    // applied again.
    apply_permissions();
}

// Both are needed: a chosen company cannot be opened without a sign-in.
bool RWAMainWindow::has_company_picker() const { return bool(company_chooser_) && bool(sign_in_); }

void RWAMainWindow::change_company()
{
    if (!has_company_picker())
        return;
    std::optional<CompanyContext> chosen = company_chooser_(*this);
    if (!chosen)
        return;
    open_signed_in(std::move(*chosen));
}

void RWAMainWindow::reopen_after_restore()
{
    // The company stays closed unless the reopen works: the window goes then.
    bool reopened = false;
    try {
        // Without a sign-in function the left side is false and the file is not opened at all. A
        // cancelled sign-in also gives false, so both end in closing the window.
        reopened = sign_in_ && open_signed_in(CompanyContext(Database::at_path(db().path()), company_id()));
    } catch (const std::exception& e) {
        show_warning(QStringLiteral("Reopen Company"), error_text(e));
    }
    if (!reopened)
        close();
}

// Opens the chosen company in a new window after a fresh sign-in. Returns false, with this window
// unchanged, when the user cancels the sign-in or the switch is refused with a UserError; other
// errors are passed on after the chosen file's handle is closed.
bool RWAMainWindow::open_signed_in(CompanyContext chosen)
{
    const Database next_db = chosen.db;
    // The chosen file's own handle: closing it never touches this window's.
    const auto drop_next = [&next_db] {
        try {
            // An error while closing is dropped so that it cannot hide the refusal or exception
            // that led here.
            next_db.close_all();
        } catch (...) {
        }
    };
    // The name look-up and the sign-in read this file before any window exists for it, so the
    // schema cannot wait for the new window's constructor.
    apply_schema_logged(next_db, "apply_rwa_schema (switch)");
    const QString name = read_company_name(next_db, chosen.company_id).value_or(QString());
    std::optional<AuthSession> session;
    try {
        session = sign_in_(next_db, chosen.company_id, name);
    } catch (...) {
        drop_next();
        throw;
    }
    if (!session) {
        drop_next();
        return false;
    }
    // Postings of the new window carry the signed-in user, and need their permission.
    CompanyContext next(next_db, chosen.company_id, chosen.tree,
                        std::make_shared<VoucherEngine>(next_db, chosen.company_id, session->actor()), chosen.hold);
    // create_window_for receives only a context, so the session is left here for it to pick up
    // during switch_company.
    pending_auth_ = std::move(session);
    try {
        switch_company(std::move(next));
    } catch (const UserError& e) {
        // Cleared on failure so that a later switch cannot pick up the session of this one.
        pending_auth_.reset();
        drop_next();
        show_warning(QStringLiteral("Switch Company"), e.message());
        return false;
    } catch (...) {
        pending_auth_.reset();
        drop_next();
        throw;
    }
    return true;
}

MainWindow* RWAMainWindow::create_window_for(CompanyContext next)
{
    // The session is passed to the new window and then cleared, so each sign-in serves one window.
    auto* fresh = MainWindow::create<RWAMainWindow>(std::move(next), pending_auth_);
    pending_auth_.reset();
    // Hands on the functions this window uses, replacing the constructor's defaults, so dialogs
    // set through set_switch_dialogs survive a switch.
    fresh->set_switch_dialogs(company_chooser_, sign_in_);
    return fresh;
}

QDialog* RWAMainWindow::make_setup_wizard(const QString& company_slug)
{
    // Built on the window's session, so what the wizard does is done as the signed-in user.
    return SetupWizard::create<RWASetupWizard>(session(), company_slug, this);
}

void RWAMainWindow::report_startup_error(const QString& text)
{
    // Goes to the log alone; no box interrupts the start.
    qCCritical(lc_main_window).noquote() << text;
}
