#include "ui/shell/main_window.h"

#include "core/backup/backup_manager.h"

#include "core/country/money_text.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/date_format.h"
#include "core/platform/user_prefs.h"
#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/books/fy_manager.h"
#include "core/platform/paths.h"
#include "core/store/frame.h"
#include "core/store/models.h"
#include "ui/kit/calculator.h"
#include "ui/kit/screen_fit.h"
#include "ui/kit/theme.h"
#include "ui/shell/nav_flyout.h"
#include "ui/store/store_window.h"
#include "ui/shell/sidebar_sections.h"
#include "core/books/companies.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace

// ---------------------------------------------------------------------------
// Construction

MainWindow::MainWindow(CompanyContext company)
    : QMainWindow(nullptr), company_(std::move(company)), jobs_(new JobRunner(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        fy_manager::ensure_current_and_next(company_.db, company_.company_id);
    } catch (const std::exception& e) {
        qInfo().noquote() << "financial-year rows not ensured:" << error_text(e);
    }
    settle_store_posting();
    calculator_ = new CalculatorWidget(this);
    // Results of the calculator go to the amount field that took the focus last.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::on_focus_changed);
}

void MainWindow::settle_store_posting()
{
    // A store posting cut off after the books committed leaves an intent (in
    // the books, or a file beside the store); it is settled before anything
    // else writes.
    try {
        if (!company_.engine || company_.db.slug().isEmpty())
            return;
        const std::unique_ptr<store::StoreDB> store = store::StoreDB::for_company(company_.db.slug());
        if (store::settle_pending(*store, *company_.engine))
            qInfo().noquote() << "settled an unfinished store posting of" << company_.db.slug();
    } catch (const std::exception& e) {
        qWarning().noquote() << "store posting not settled:" << error_text(e);
    }
}

MainWindow::~MainWindow()
{
    // Focus moves while the child widgets go; this part of the object is gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    // Last resort for a window deleted without being closed: never let a page's
    // running thread be destroyed with it.
    const QStringList busy = jobs_->stop_all(std::chrono::seconds(30));
    if (!busy.isEmpty())
        qCritical().noquote() << "main window deleted while still running:" << busy.join(QStringLiteral(", "));
}

void MainWindow::build()
{
    if (built_)
        return;
    built_ = true;
    setup_window();
    build_layout();
    build_pages();
    wire_shortcuts();
    select_page(0);
    apply_nav_mode();
    apply_permissions();
    arm_startup_timers();
}

void MainWindow::setup_window()
{
    company_name_ = QStringLiteral("Company");
    try {
        if (const std::optional<QString> name = companies::company_name(company_.db, company_.company_id))
            company_name_ = *name;
    } catch (const std::exception& e) {
        qInfo().noquote() << "company name not read:" << error_text(e);
    }
    setWindowTitle(QStringLiteral("%1 %2 \u2014 %3").arg(branding::product_name(), app_release::version_text(), company_name_));
    setMinimumSize(900, 600);
    screen_fit::fit_main_window(this, QSize(1280, 780));
    // A product's start-up may have applied its theme already; keep it.
    if (qApp && qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(theme::get_stylesheet());
}

void MainWindow::build_pages()
{
    try {
        if (registers_engine_home())
            register_home_page();
        const QStringList tax = country::active_profile().tax_screens;
        for (const engine_pages::Planned& p : engine_pages::plan(engine_page_table(), tax, false))
            register_page_built_later(
                p.row.label, p.row.icon, [this, make = p.row.make] { return make(*this); }, p.section_above);
        register_product_pages();
    } catch (const std::exception& e) {
        const QString what = error_text(e);
        qCritical().noquote() << "STARTUP CRASH in build_pages:\n" + what;
        report_startup_error(QStringLiteral("Failed to build app pages:\n\n") + what);
        throw;
    }
    try {
        finalize_sidebar();
    } catch (const std::exception& e) {
        qInfo().noquote() << "sidebar grouping skipped:\n" + error_text(e);
    }
}

std::vector<engine_pages::Entry> MainWindow::engine_page_table() const { return engine_pages::rows(); }

void MainWindow::register_home_page()
{
    for (const engine_pages::Entry& row : engine_page_table()) {
        if (row.slot != engine_pages::HOME_SLOT)
            continue;
        if (!row.make) {
            qInfo() << "no engine home page in this build";
            return;
        }
        QWidget* page = row.make(*this);
        if (!page)
            throw std::runtime_error("the home page was not built");
        register_page(row.label, row.icon, page);
        // Home is reached by the logo, not by a sidebar entry.
        pages_.at(pages_.size() - 1).button->hide();
        return;
    }
}

nav_flyout::SectionFlyout* MainWindow::nav_flyout() const { return nav_flyout_.data(); }

void MainWindow::finalize_sidebar() { nav_flyout_ = sidebar_sections::regroup_into_sections(*this); }

void MainWindow::wire_shortcuts()
{
    const auto app_shortcut = [this](const QKeySequence& keys, void (MainWindow::*slot)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    app_shortcut(QKeySequence(QStringLiteral("Alt+C")), &MainWindow::show_calculator);
    // Ctrl+Q opens the launcher; it never quits.
    app_shortcut(QKeySequence(QStringLiteral("Ctrl+Q")), &MainWindow::open_launcher);
    app_shortcut(QKeySequence(Qt::Key_Menu), &MainWindow::open_launcher);
    app_shortcut(QKeySequence(QStringLiteral("Alt+Left")), &MainWindow::go_back);
    app_shortcut(QKeySequence(QStringLiteral("Alt+Right")), &MainWindow::go_forward);
    // Bound to registry positions: a key shows whatever page holds its place.
    for (int i = 0; i < 9; ++i) {
        auto* s = new QShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)), this);
        connect(s, &QShortcut::activated, this, [this, i] { select_page(i); });
    }
}

void MainWindow::stop_timers()
{
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
}

// ---------------------------------------------------------------------------
// Page registry and history

int MainWindow::register_page(const QString& label, const QString& icon, QWidget* widget,
                              const QString& section_above)
{
    const int index = register_page_built_later(label, icon, nullptr, section_above);
    stack_->addWidget(widget);
    pages_.set_built(index, widget);
    return index;
}

int MainWindow::register_page_built_later(const QString& label, const QString& icon, std::function<QWidget*()> make,
                                          const QString& section_above)
{
    if (!section_above.isEmpty()) {
        auto* heading = new QLabel(section_above, nav_host_);
        heading->setObjectName(QStringLiteral("nav_section"));
        heading->setMinimumHeight(34);
        nav_container_->addWidget(heading);
    }
    auto* button = new NavButton(icon, label, sidebar_);
    const int index = pages_.size();
    connect(button, &QPushButton::clicked, this, [this, index] { select_page(index); });
    nav_container_->addWidget(button);
    pages_.add({label, icon, nullptr, button, std::move(make)});
    return index;
}

int MainWindow::page_index(const QString& label) const { return pages_.index_of(label); }

QWidget* MainWindow::page_widget(const QString& label) const
{
    const int i = pages_.index_of(label);
    return i < 0 ? nullptr : page_at(i);
}

QWidget* MainWindow::built_page(const QString& label) const
{
    for (const PageEntry& e : pages_.entries())
        if (e.label == label && e.widget)
            return e.widget;
    return nullptr;
}

QWidget* MainWindow::current_page() const { return stack_ ? stack_->currentWidget() : nullptr; }

QWidget* MainWindow::page_at(int index) const
{
    if (index < 0 || index >= pages_.size())
        return nullptr;
    // Building a page on demand changes what the window holds, not what it shows.
    return const_cast<MainWindow*>(this)->ensure_built(index);
}

QWidget* MainWindow::ensure_built(int index)
{
    const PageEntry& e = pages_.at(index);
    if (e.widget)
        return e.widget;
    QWidget* widget = e.make ? e.make() : nullptr;
    if (!widget)
        throw std::runtime_error(QStringLiteral("the page \"%1\" was not built").arg(e.label).toStdString());
    stack_->addWidget(widget);
    pages_.set_built(index, widget);
    return widget;
}

bool MainWindow::show_label(const QString& label)
{
    const int i = page_index(label);
    if (i < 0)
        return false;
    select_page(i);
    return true;
}

bool MainWindow::select_page_by_label(const QString& label)
{
    if (show_label(label))
        return true;
    qInfo().noquote() << "no page labelled" << label;
    return false;
}

bool MainWindow::navigate_to_settings() { return select_page_by_label(key(engine_pages::SETTINGS)); }

void MainWindow::select_page(int index, bool record)
{
    if (pages_.empty())
        return;
    const int idx = NavHistory::clamp(index, pages_.size());
    const bool built_now = !pages_.at(idx).widget;
    try {
        ensure_built(idx);
    } catch (const std::exception& e) {
        const QString what = error_text(e);
        qCritical().noquote() << "page not built:\n" + what;
        show_warning(QStringLiteral("Page not available"),
                     QStringLiteral("The page \"%1\" could not be opened:\n\n%2").arg(pages_.at(idx).label, what));
        return;
    }
    history_.visit(idx, record);
    update_history_btns();
    pages_.mark_current(idx);
    const PageEntry& target = pages_.at(idx);
    stack_->setCurrentWidget(target.widget);
    crumb_label_->setText(QStringLiteral("  %1  |  %2  %3").arg(company_name_, target.icon, target.label));
    // Last, with the page already current and named in the crumb.
    if (auto* page = qobject_cast<ScreenPage*>(target.widget))
        refresh_on_visit(page, built_now);
}

void MainWindow::refresh_on_visit(ScreenPage* page, bool built_now)
{
    const bool loaded = built_now && page->loads_when_built();
    const bool on_change = page->reloads_on_change_only();
    if (!loaded && on_change && !page->visit_key().isEmpty() && page->visit_key() == visit_key_for(*page))
        return;
    // Others' commits are counted from before the load, so one landing while
    // it reads makes the next visit reload; the page's own writes from after
    // it, so what the load itself wrote is not taken for a change.
    std::optional<qint64> elsewhere;
    if (on_change) {
        try {
            elsewhere = company_.db.change_stamp().committed_elsewhere;
        } catch (const std::exception& e) {
            qInfo().noquote() << "no change stamp:" << error_text(e);
        }
    }
    page->visit_load_starts();
    if (!loaded)
        page->refresh();
    page->visit_load_ended(elsewhere ? visit_key_for(*page, elsewhere) : QString());
}

QString MainWindow::visit_key_for(const ScreenPage& page, std::optional<qint64> elsewhere) const
{
    ChangeStamp stamp;
    try {
        stamp = company_.db.change_stamp();
    } catch (const std::exception& e) {
        qInfo().noquote() << "no change stamp:" << error_text(e);
        return {};
    }
    return QStringLiteral("%1.%2.%3|%4|%5|")
               .arg(stamp.connection)
               .arg(elsewhere.value_or(stamp.committed_elsewhere))
               .arg(stamp.own_changes)
               .arg(date_format::local_today().toString(Qt::ISODate))
               .arg(prefs().change_count()) +
           page.visit_inputs();
}

void MainWindow::go_back()
{
    if (const auto target = history_.back())
        select_page(*target, false);
    update_history_btns();
}

void MainWindow::go_forward()
{
    if (const auto target = history_.forward())
        select_page(*target, false);
    update_history_btns();
}

void MainWindow::update_history_btns()
{
    if (back_btn_)
        back_btn_->setEnabled(history_.can_go_back());
    if (forward_btn_)
        forward_btn_->setEnabled(history_.can_go_forward());
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        go_back();
        event->accept();
        return;
    }
    if (event->button() == Qt::ForwardButton) {
        go_forward();
        event->accept();
        return;
    }
    QMainWindow::mousePressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == logo_label_ && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            select_page_by_label(key(engine_pages::HOME));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Drill-downs

void MainWindow::set_voucher_page(VoucherFormPage* page)
{
    if (voucher_page_)
        disconnect(voucher_page_, &VoucherFormPage::voucher_posted, this, nullptr);
    voucher_page_ = page;
    if (page)
        connect(page, &VoucherFormPage::voucher_posted, this, &MainWindow::on_voucher_posted);
}

VoucherFormPage* MainWindow::voucher_page() const
{
    // Its factory hands the form to set_voucher_page.
    if (!voucher_page_)
        page_widget(key(engine_pages::POST_VOUCHER));
    return voucher_page_;
}

void MainWindow::open_voucher_for_edit(qint64 voucher_id)
{
    if (!voucher_page())
        return;
    if (!can(key(permissions::EDIT_ACCOUNTS))) {
        show_warning(QStringLiteral("Not allowed"), QStringLiteral("Your role may not change vouchers."));
        return;
    }
    if (!voucher_page_->load_voucher_for_edit(voucher_id))
        return;
    voucher_origin_idx_ = current_index();
    show_label(key(engine_pages::POST_VOUCHER));
    // Else the focus falls on the first button of the page: "Delete voucher".
    voucher_page_->focus_first_field();
}

void MainWindow::open_voucher_for_create(const VoucherPrefill& prefill, VoucherFormPage::PostCallback on_post_callback,
                                         const QString& banner_text, VoucherFormPage::PostFn post)
{
    if (!voucher_page())
        return;
    if (!can(key(permissions::EDIT_ACCOUNTS))) {
        show_warning(QStringLiteral("Not allowed"), QStringLiteral("Your role may not post vouchers."));
        return;
    }
    voucher_page_->prefill_for_create(prefill, std::move(on_post_callback), banner_text, std::move(post));
    voucher_origin_idx_ = current_index();
    show_label(key(engine_pages::POST_VOUCHER));
}

void MainWindow::return_from_voucher_edit()
{
    const std::optional<int> origin = voucher_origin_idx_;
    voucher_origin_idx_.reset();
    if (origin)
        select_page(*origin);
}

void MainWindow::open_ledger_account(const QString& ledger_name, const QString& from_date, const QString& to_date)
{
    auto* view = dynamic_cast<LedgerAccountView*>(page_widget(key(engine_pages::LEDGER_ACCOUNT)));
    if (!view)
        return;
    if (!view->select_ledger_by_name(ledger_name))
        return;
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // The end date first, as the page's own date pickers expect.
    if (const QDate to = QDate::fromString(to_date, iso); !to_date.isEmpty() && to.isValid())
        view->set_to_date(to);
    if (const QDate from = QDate::fromString(from_date, iso); !from_date.isEmpty() && from.isValid())
        view->set_from_date(from);
    // One load, by the visit, with the ledger and the dates in place: a
    // statement of thousands of lines is read once, not once per step.
    show_label(key(engine_pages::LEDGER_ACCOUNT));
}

void MainWindow::on_voucher_posted(const QString& vno, const QString& /*vtype*/, double amount)
{
    crumb_label_->setText(QStringLiteral("  \u2713  %1  posted  |  %2  |  %3")
                              .arg(vno, fmt_money(amount), company_name_));
}

QString all_companies_text(int companies, qint64 vouchers)
{
    QString digits = QString::number(vouchers < 0 ? -vouchers : vouchers);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    if (vouchers < 0)
        digits.prepend(QLatin1Char('-'));
    return QStringLiteral("All companies: %1 co \u00B7 %2 vouchers").arg(companies).arg(digits);
}

void MainWindow::refresh_all_co_total()
{
    // Every company file is opened: not on the GUI thread. Only the newest
    // count is shown, and none once the window is gone.
    const int generation = ++count_generation_;
    jobs_->run(
        this, QStringLiteral("the all-companies count"),
        [](const CancelToken&) { return paths::all_companies_voucher_count(); },
        [this, generation](const JobOutcome<std::pair<int, qint64>>& counted) {
            if (generation != count_generation_)
                return;
            all_co_label_->setText(counted.ok() ? all_companies_text(counted.value->first, counted.value->second)
                                                : QString());
        });
}

// ---------------------------------------------------------------------------
// Company switch

void MainWindow::set_company_picker(CompanyPicker picker)
{
    company_switch_.set_picker(std::move(picker));
    if (built_)
        apply_permissions();
}

std::optional<CompanyContext> MainWindow::pick_company() { return company_switch_.pick(*this); }

MainWindow* MainWindow::create_window_for(CompanyContext next)
{
    auto* fresh = MainWindow::create<MainWindow>(std::move(next));
    fresh->set_company_picker(company_switch_.picker());
    return fresh;
}

void MainWindow::change_company()
{
    std::optional<CompanyContext> next = pick_company();
    if (!next)
        return;
    try {
        switch_company(std::move(*next));
    } catch (const UserError& e) {
        show_warning(QStringLiteral("Switch Company"), e.message());
    }
}

MainWindow* MainWindow::switch_company(CompanyContext next)
{
    return company_switch_.run(
        std::move(next), [this](CompanyContext chosen) { return create_window_for(std::move(chosen)); },
        [this](const Database& next_db) { retire(next_db); });
}

void MainWindow::retire(const Database& next_db)
{
    stop_timers();
    for (QShortcut* s : findChildren<QShortcut*>())
        s->setEnabled(false);
    calculator_->hide();
    const Database old_db = company_.db;
    close();
    CompanySwitch::release(old_db, next_db);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const QStringList busy = company_switch_.stop_workers();
    if (!busy.isEmpty()) {
        show_warning(QStringLiteral("Still working"),
                     QStringLiteral("The window cannot close while %1 is still running. "
                                    "Wait for it to finish, then try again.")
                         .arg(busy.join(QStringLiteral(", "))));
        event->ignore();
        return;
    }
    stop_timers();
    calculator_->hide();
    // The store window is this window's: it goes with it (and with its company).
    if (store_window_)
        delete store_window_.data();
    QMainWindow::closeEvent(event);
}

store::StoreAccess MainWindow::store_access()
{
    return {[this](const QString& permission) { return can(permission); }, {}};
}

bool MainWindow::offers_store() const { return can(QString::fromLatin1(permissions::EDIT_ACCOUNTS)); }

void MainWindow::open_store()
{
    if (!offers_store())
        return;
    if (!store_window_) {
        try {
            store_window_ = store::make_store_window(this, session(), company_name_, store_access());
        } catch (const std::exception& e) {
            qWarning().noquote() << "store not opened:" << error_text(e);
            store::store_critical(this, QStringLiteral("Store"), error_text(e));
            return;
        }
    }
    store_window_->show();
    store_window_->raise();
    store_window_->activateWindow();
}

// ---------------------------------------------------------------------------
// Permissions and message boxes

bool MainWindow::can(const QString& /*permission*/) const { return true; }

void MainWindow::apply_permissions()
{
    if (!built_)
        return;
    setup_btn_->setVisible(offers_setup_wizard());
    switch_btn_->setVisible(has_company_picker());
    store_btn_->setVisible(offers_store());
    menu_btn_->setVisible(offers_launcher());
}

void MainWindow::report_startup_error(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Startup Error"), text);
}

bool MainWindow::ask_yes_no(const QString& title, const QString& text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void MainWindow::show_warning(const QString& title, const QString& text)
{
    QMessageBox::warning(this, title, text);
}
