#include "ui/shell/main_window.h"

#include "core/backup/backup_manager.h"

#include "core/country/money_text.h"
#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/config.h"
#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/books/fy_manager.h"
#include "core/platform/paths.h"
#include "core/platform/user_prefs.h"
#include "core/store/frame.h"
#include "core/store/models.h"
#include "core/updates/background_calls.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/reload_on_change.h"
#include "ui/shell/nav_flyout.h"
#include "ui/shell/nav_launcher.h"
#include "ui/store/store_window.h"
#include "ui/shell/sidebar_sections.h"
#include "ui/kit/screen_fit.h"
#include "ui/setup_wizard/wizard_frame.h"
#include "ui/shell/startup_prompts.h"
#include "ui/shell/update_check.h"
#include "ui/kit/theme.h"
#include "core/books/companies.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

QString window_colour(const char* name) { return theme::THEME().value(QString::fromLatin1(name)); }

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
    // A store posting cut off after the books committed leaves an intent
    // file; it is settled before anything else writes.
    try {
        if (!company_.engine || company_.db.slug().isEmpty())
            return;
        const std::unique_ptr<store::StoreDB> store = store::StoreDB::for_company(company_.db.slug());
        if (QFileInfo::exists(store->pending_path()) && store::settle_pending(*store, *company_.engine))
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

void MainWindow::build_layout()
{
    auto* central = new QWidget(this);
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    sidebar_ = new QFrame(central);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    // The stylesheet's rule for the sidebar widens it to 220 px.
    sidebar_->setFixedWidth(200);
    auto* side = new QVBoxLayout(sidebar_);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);

    logo_box_ = new QFrame(sidebar_);
    logo_box_->setObjectName(QStringLiteral("sidebar_logo"));
    auto* logo_layout = new QVBoxLayout(logo_box_);
    logo_layout->setContentsMargins(16, 14, 16, 12);
    logo_layout->setSpacing(2);
    logo_label_ = new QLabel(logo_box_);
    const QPixmap logo(branding::logo_path());
    if (!logo.isNull())
        logo_label_->setPixmap(logo.scaledToWidth(140, Qt::SmoothTransformation));
    logo_label_->setAlignment(Qt::AlignCenter);
    logo_label_->setCursor(Qt::PointingHandCursor);
    logo_label_->setToolTip(QStringLiteral("Go to Home"));
    logo_label_->installEventFilter(this);
    logo_layout->addWidget(logo_label_);
    company_label_ = new QLabel(company_name_.left(26), logo_box_);
    company_label_->setObjectName(QStringLiteral("company_text"));
    company_label_->setWordWrap(true);
    company_label_->setAlignment(Qt::AlignCenter);
    logo_layout->addWidget(company_label_);
    side->addWidget(logo_box_);

    nav_scroll_ = new QScrollArea(sidebar_);
    nav_scroll_->setWidgetResizable(true);
    nav_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_scroll_->setFrameShape(QFrame::NoFrame);
    nav_host_ = new QWidget();
    auto* host = new QVBoxLayout(nav_host_);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    transactions_label_ = new QLabel(key(engine_pages::SECTION_TRANSACTIONS), nav_host_);
    transactions_label_->setObjectName(QStringLiteral("nav_section"));
    transactions_label_->setMinimumHeight(34);
    host->addWidget(transactions_label_);
    nav_container_ = new QVBoxLayout();
    nav_container_->setSpacing(0);
    nav_container_->setContentsMargins(0, 0, 0, 0);
    host->addLayout(nav_container_);
    host->addSpacing(10);

    const auto side_button = [this](const QString& text) {
        auto* b = new QPushButton(text, nav_host_);
        b->setFixedHeight(36);
        return b;
    };
    theme_btn_ = side_button(theme_btn_label());
    theme_btn_->setObjectName(QStringLiteral("theme_toggle"));
    connect(theme_btn_, &QPushButton::clicked, this, &MainWindow::toggle_theme);
    setup_btn_ = side_button(QStringLiteral("  \u2699   Setup"));
    connect(setup_btn_, &QPushButton::clicked, this, &MainWindow::open_setup_wizard);
    switch_btn_ = side_button(QStringLiteral("  \U0001F504   Switch Company\u2026"));
    connect(switch_btn_, &QPushButton::clicked, this, &MainWindow::change_company);
    calc_btn_ = side_button(QStringLiteral("  \u2328   Calculator   (Alt+C)"));
    connect(calc_btn_, &QPushButton::clicked, this, &MainWindow::show_calculator);
    store_btn_ = side_button(QStringLiteral("  \U0001F3EA   Store"));
    store_btn_->setObjectName(QStringLiteral("store_command"));
    connect(store_btn_, &QPushButton::clicked, this, &MainWindow::open_store);
    for (QPushButton* b : {store_btn_, theme_btn_, setup_btn_, switch_btn_, calc_btn_})
        host->addWidget(b);

    ver_lbl_ = new QLabel(QStringLiteral("%1 %2  |  Qt %3 + SQLite")
                              .arg(branding::product_name(), app_release::version_text(), QString::fromLatin1(qVersion())),
                          nav_host_);
    ver_lbl_->setWordWrap(true);
    host->addWidget(ver_lbl_);
    host->addStretch();
    nav_scroll_->setWidget(nav_host_);
    side->addWidget(nav_scroll_, 1);
    root->addWidget(sidebar_);

    stack_ = new QStackedWidget(central);
    stack_->setObjectName(QStringLiteral("content_area"));
    root->addWidget(stack_, 1);
    setCentralWidget(central);

    auto* status = new QStatusBar(this);
    setStatusBar(status);
    const auto status_button = [status](const QString& text, const char* name, const QString& tip) {
        auto* b = new QPushButton(text, status);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setCursor(Qt::PointingHandCursor);
        status->addWidget(b);
        return b;
    };
    back_btn_ = status_button(QStringLiteral("  \u2190  Back  "), "nav_back_btn",
                              QStringLiteral("Back to the previous screen  (Alt+\u2190)"));
    back_btn_->setEnabled(false);
    connect(back_btn_, &QPushButton::clicked, this, &MainWindow::go_back);
    forward_btn_ = status_button(QStringLiteral("  \u2192  "), "nav_forward_btn",
                                 QStringLiteral("Forward to the next screen  (Alt+\u2192)"));
    forward_btn_->setEnabled(false);
    connect(forward_btn_, &QPushButton::clicked, this, &MainWindow::go_forward);
    menu_btn_ = status_button(QStringLiteral("  \u2630  Menu  "), "nav_menu_btn",
                              QStringLiteral("Open the menu launcher  (Ctrl+Q)"));
    connect(menu_btn_, &QPushButton::clicked, this, &MainWindow::open_launcher);
    sidebar_toggle_btn_ = status_button(QStringLiteral("  \u25E7  "), "nav_sidebar_toggle",
                                        QStringLiteral("Show / hide the sidebar"));
    connect(sidebar_toggle_btn_, &QPushButton::clicked, this, &MainWindow::toggle_sidebar);
    crumb_label_ = new QLabel(status);
    crumb_label_->setObjectName(QStringLiteral("nav_crumb"));
    status->addWidget(crumb_label_, 1);
    all_co_label_ = new QLabel(status);
    status->addPermanentWidget(all_co_label_);
    // Vouchers posted anywhere (a billing run, a payment dialog) count too.
    reload_on_change(all_co_label_, {RecordKind::Vouchers}, [this] { refresh_all_co_total(); });

    refresh_all_co_total();
    crumb_label_->setText(QStringLiteral("  %1  |  Ready").arg(company_name_));
    apply_chrome_theme();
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

std::vector<engine_pages::Row> MainWindow::engine_page_table() const { return engine_pages::rows(); }

void MainWindow::register_home_page()
{
    for (const engine_pages::Row& row : engine_page_table()) {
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

void MainWindow::arm_startup_timers()
{
    const bool start = starts_startup_timers();
    const auto arm = [this, start](const char* name, int delay_ms, std::function<void()> fn) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setSingleShot(true);
        t->setInterval(delay_ms);
        connect(t, &QTimer::timeout, this, std::move(fn));
        if (start)
            t->start();
    };
    arm(startup_prompts::BACKUP_REMINDER_TIMER, startup_prompts::BACKUP_REMINDER_DELAY_MS,
        [this] { check_backup_reminder(); });
    arm(startup_prompts::SETUP_WIZARD_TIMER, startup_prompts::SETUP_WIZARD_DELAY_MS, [this] { maybe_setup_wizard(); });
    arm(startup_prompts::UPDATE_CHECK_TIMER, startup_prompts::UPDATE_CHECK_DELAY_MS, [this] { check_updates(false); });
}

QTimer* MainWindow::startup_timer(const char* name) const
{
    return findChild<QTimer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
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
    if (auto* page = qobject_cast<ScreenPage*>(target.widget); page && !(built_now && page->loads_when_built()))
        page->refresh();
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
}

void MainWindow::open_voucher_for_create(const QVariantMap& prefill, VoucherFormPage::PostCallback on_post_callback,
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
    view->refresh();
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
// Calculator

QPoint calculator_position(const QPoint& anchor, const QSize& calc, const QRect& screen)
{
    int x = anchor.x() + 12;
    int y = anchor.y() + 60;
    if (x + calc.width() > screen.right() - 8)
        x = screen.right() - calc.width() - 8;
    if (y + calc.height() > screen.bottom() - 8)
        y = screen.bottom() - calc.height() - 8;
    if (x < screen.left() + 8)
        x = screen.left() + 8;
    if (y < screen.top() + 8)
        y = screen.top() + 8;
    return {x, y};
}

void MainWindow::show_calculator()
{
    if (auto* page = qobject_cast<ScreenPage*>(stack_ ? stack_->currentWidget() : nullptr); page && page->show_own_calculator())
        return;
    const QPoint anchor = sidebar_->mapToGlobal(sidebar_->rect().topRight());
    QRect screen(0, 0, 1920, 1080);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    calculator_->move(calculator_position(anchor, calculator_->size(), screen));
    calculator_->show();
    calculator_->raise();
}

void MainWindow::on_focus_changed(QWidget* /*old*/, QWidget* now)
{
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* amount = qobject_cast<AmountEdit*>(w)) {
            if (amount->window() == this)
                calculator_->connect_to(amount);
            return;
        }
    }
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
            store_window_ = store::make_store_window(this, company_.db, company_.company_id, company_.engine,
                                                     company_name_, acting_user(), store_access());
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
// Theme

QString MainWindow::theme_btn_label() const { return ThemeSwitch::button_label(); }

QString MainWindow::sidebar_btn_qss()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 7px;"
                          " padding: 0px 14px; text-align: left; font-size: 12px; color: %1;"
                          " height: 36px; min-height: 36px; max-height: 36px; }"
                          " QPushButton:hover { background-color: %2; color: %3; }")
        .arg(window_colour("text_secondary"), window_colour("bg_hover"), window_colour("text_primary"));
}

QString MainWindow::status_btn_qss()
{
    return QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 6px;"
                          " padding: 2px 8px; margin: 2px 2px; font-size: 11px; font-weight: bold; color: %2; }"
                          " QPushButton:hover { border-color: %3; color: %3; }"
                          " QPushButton:disabled { color: %4; }")
        .arg(window_colour("border"), window_colour("text_secondary"), window_colour("accent"), window_colour("text_dim"));
}

void MainWindow::apply_chrome_theme()
{
    nav_scroll_->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }").arg(window_colour("bg_sidebar")));
    nav_host_->setStyleSheet(QStringLiteral("background: %1;").arg(window_colour("bg_sidebar")));
    const QString side_qss = sidebar_btn_qss();
    for (QPushButton* b : {store_btn_, theme_btn_, setup_btn_, switch_btn_, calc_btn_})
        b->setStyleSheet(side_qss);
    ver_lbl_->setStyleSheet(QStringLiteral("color:%1; font-size:9px; padding:8px 16px;").arg(window_colour("text_dim")));
    all_co_label_->setStyleSheet(
        QStringLiteral("color:%1; font-size:10px; padding-right:10px;").arg(window_colour("text_dim")));
    if (crumb_label_) {
        crumb_label_->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:bold; padding-left:6px;")
                                        .arg(window_colour("text_secondary")));
    }
    const QString status_qss = status_btn_qss();
    for (QPushButton* b : {back_btn_, forward_btn_, menu_btn_, sidebar_toggle_btn_}) {
        if (b)
            b->setStyleSheet(status_qss);
    }
}

void MainWindow::reskin_chrome()
{
    apply_chrome_theme();
    pages_.restyle_buttons(current_index());
    if (theme_btn_)
        theme_btn_->setText(theme_btn_label());
    if (nav_flyout_)
        nav_flyout_->apply_theme();
    if (launcher_)
        launcher_->apply_theme();
    theme_switch_.sync_buttons();
}

void MainWindow::set_theme(const QString& mode)
{
    ThemeSwitch::switch_to(mode, this, [this] { reskin_chrome(); });
}

void MainWindow::toggle_theme() { set_theme(ThemeSwitch::other_mode()); }

void MainWindow::set_theme_buttons(QAbstractButton* light, QAbstractButton* dark)
{
    theme_switch_.set_buttons(light, dark);
}

// ---------------------------------------------------------------------------
// Navigation modes

QString MainWindow::nav_mode() const
{
    QString mode = QStringLiteral("sidebar");
    try {
        mode = prefs().get(QStringLiteral("nav_mode"), QStringLiteral("launcher")).toString();
    } catch (const std::exception& e) {
        qInfo().noquote() << "navigation preferences not read:" << error_text(e);
        mode = QStringLiteral("sidebar");
    }
    // Without a launcher the rail is the only way in, whatever the mode says.
    return mode == QLatin1String("launcher") && offers_launcher() ? mode : QStringLiteral("sidebar");
}

void MainWindow::apply_nav_mode()
{
    const bool launcher = nav_mode() == QLatin1String("launcher");
    bool shown = !launcher;
    try {
        // The launcher hides the rail unless the user showed it with the toggle.
        if (launcher)
            shown = startup_prompts::truthy(prefs().get(key(startup_prompts::LAUNCHER_SIDEBAR_SHOWN_KEY), false));
        else
            shown = !startup_prompts::truthy(prefs().get(QStringLiteral("sidebar_hidden"), false));
    } catch (const std::exception& e) {
        qInfo().noquote() << "navigation preferences not read:" << error_text(e);
    }
    sidebar_->setVisible(shown);
}

void MainWindow::toggle_sidebar()
{
    // The rail's own state, also while the window itself is not on screen.
    const bool show = sidebar_->isHidden();
    sidebar_->setVisible(show);
    try {
        prefs().set(QStringLiteral("sidebar_hidden"), !show);
        // Remembered for the launcher too, so the next start shows it the same.
        if (nav_mode() == QLatin1String("launcher"))
            prefs().set(key(startup_prompts::LAUNCHER_SIDEBAR_SHOWN_KEY), show);
    } catch (const std::exception& e) {
        qInfo().noquote() << "sidebar state not stored:" << error_text(e);
    }
}

NavLauncherBase* MainWindow::make_launcher() { return new NavLauncher(*this); }

NavLauncherBase* MainWindow::ensure_launcher()
{
    if (!launcher_)
        launcher_ = make_launcher();
    return launcher_;
}

void MainWindow::open_launcher()
{
    if (NavLauncherBase* launcher = ensure_launcher())
        launcher->open_launcher();
    else
        qInfo() << "no tile launcher in this build";
}

// ---------------------------------------------------------------------------
// Start-up prompts

QDialog* MainWindow::make_setup_wizard(const QString& company_slug)
{
    return SetupWizard::create<SetupWizard>(company_.db, company_.company_id, company_slug, acting_user(), this);
}

std::optional<QString> MainWindow::last_backup_timestamp()
{
    const std::shared_ptr<backup::BackupManager> mgr = backup_manager();
    if (!mgr)
        return std::nullopt;
    return mgr->last_backup_timestamp();
}

std::shared_ptr<backup::BackupManager> MainWindow::backup_manager()
{
    if (!backup_manager_) {
        try {
            backup_manager_ = std::make_shared<backup::BackupManager>(company_.db.path(), company_.db.slug(), acting_user());
        } catch (const std::exception& e) {
            qInfo().noquote() << "no backup manager:" << error_text(e);
        }
    }
    return backup_manager_;
}

void MainWindow::close_company_for_restore()
{
    const QStringList busy = company_switch_.stop_workers();
    if (!busy.isEmpty())
        throw UserError(QStringLiteral("The backup cannot be restored while %1 is still running. Wait for it to "
                                       "finish, then try again. Nothing was changed.")
                            .arg(busy.join(QStringLiteral(", "))));
    // The store window holds the store file open; the restore replaces it.
    if (store_window_)
        delete store_window_.data();
    company_.db.close_all();
}

void MainWindow::reopen_after_restore()
{
    try {
        // A handle of its own: nothing of this window's connections goes along.
        CompanyContext next(Database::at_path(company_.db.path()), company_.company_id);
        switch_company(std::move(next));
    } catch (const std::exception& e) {
        // The company is closed already: a window left open on it could
        // only fail, so it closes once the user has read why.
        show_warning(QStringLiteral("Reopen Company"), error_text(e));
        close();
    }
}

void MainWindow::check_updates(bool manual) { update_check().start(manual); }

UpdateCheck& MainWindow::update_check()
{
    if (!update_check_) {
        update_check_ = new UpdateCheck(this);
        // The update box is a start-up box like the others: one at a time.
        update_check_->set_deferral([this](std::function<void()> fn) {
            when_no_prompt([this, fn = std::move(fn)] { show_prompt(fn); });
        });
    }
    return *update_check_;
}

void MainWindow::when_no_prompt(std::function<void()> fn)
{
    if (prompt_open_)
        waiting_prompts_.push_back(std::move(fn));
    else
        fn();
}

void MainWindow::show_prompt(const std::function<void()>& show)
{
    // A box opened from inside the open one belongs to it.
    const bool outermost = !prompt_open_;
    prompt_open_ = true;
    const auto closed = qScopeGuard([this, outermost] {
        if (!outermost)
            return;
        prompt_open_ = false;
        run_waiting_prompts();
    });
    show();
}

void MainWindow::run_waiting_prompts()
{
    // On the next turn of the loop, once the closed box has gone; each waiting
    // prompt runs in turn, and one that opens a box holds the rest until it
    // closes (its own close runs them on).
    QTimer::singleShot(0, this, [this] {
        while (!prompt_open_ && !waiting_prompts_.empty()) {
            std::function<void()> next = std::move(waiting_prompts_.front());
            waiting_prompts_.erase(waiting_prompts_.begin());
            next();
        }
    });
}

void MainWindow::build_extra_settings_cards(QVBoxLayout* /*layout*/) {}

void MainWindow::maybe_setup_wizard()
{
    if (!has_setup_wizard())
        return;
    try {
        if (startup_prompts::setup_wizard_due(prefs().get(key(startup_prompts::SETUP_WIZARD_DONE_KEY)),
                                              prefs().get(key(startup_prompts::SETUP_WIZARD_PENDING_KEY)),
                                              company_.db.slug()))
            when_no_prompt([this] { open_setup_wizard(); });
    } catch (const std::exception& e) {
        qInfo().noquote() << "setup wizard check skipped:" << error_text(e);
    }
}

void MainWindow::open_setup_wizard()
{
    if (!can(key(permissions::EDIT_SETTINGS)))
        return;
    try {
        std::unique_ptr<QDialog> wizard(make_setup_wizard(company_.db.slug()));
        if (!wizard) {
            qInfo() << "no setup wizard in this build";
            return;
        }
        // Boxes due meanwhile wait for the wizard, then show in order.
        show_prompt([this, &wizard] {
            wizard_open_ = true;
            const auto reopen = qScopeGuard([this] { wizard_open_ = false; });
            wizard->exec();
        });
        wizard.reset();
        // The wizard may have changed the theme and the navigation mode.
        reskin_chrome();
        apply_nav_mode();
    } catch (const std::exception& e) {
        qWarning().noquote() << "setup wizard error:\n" + error_text(e);
    }
}

bool MainWindow::offers_setup_wizard() const
{
    return has_setup_wizard() && can(key(permissions::EDIT_SETTINGS));
}

void MainWindow::check_backup_reminder()
{
    if (prompt_open_) {
        when_no_prompt([this] { check_backup_reminder(); });
        return;
    }
    const std::optional<QString> last = last_backup_timestamp();
    // Nobody is asked to do what they may not.
    if (!last || !can(key(permissions::EDIT_ACCOUNTS)))
        return;
    const int threshold = startup_prompts::reminder_threshold_days(
        prefs().get(key(startup_prompts::BACKUP_REMINDER_DAYS_KEY)));
    // The manager's clock, so the reminder and the page agree on "today".
    const QDate today = backup_manager_ ? backup_manager_->now().date() : date_format::local_today();
    if (startup_prompts::backup_reminder_due(*last, threshold, today))
        show_backup_reminder(startup_prompts::days_since_backup(*last, today));
}

void MainWindow::show_backup_reminder(int days_since_backup)
{
    bool back_up = false;
    show_prompt([&] {
        back_up = ask_yes_no(key(startup_prompts::BACKUP_REMINDER_TITLE),
                             startup_prompts::backup_reminder_text(days_since_backup));
    });
    if (back_up)
        show_label(key(engine_pages::BACKUP_RESTORE));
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

MainWindow* main_window_of(const QWidget* widget)
{
    return widget ? qobject_cast<MainWindow*>(widget->window()) : nullptr;
}

bool go_to_page(const QWidget* from, const QString& target)
{
    // A dialog is a window of its own: its parent leads on to the main window.
    MainWindow* window = nullptr;
    for (const QWidget* w = from; w && !window; w = w->window()->parentWidget())
        window = main_window_of(w);
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    const QString label = hash < 0 ? target : target.left(hash);
    const QString key = hash < 0 ? QString() : target.mid(hash + 1);
    if (!window || !window->select_page_by_label(label))
        return false;
    if (key.isEmpty())
        return true;
    for (const PageEntry& e : window->pages()) {
        if (e.label == label && e.widget && e.widget->metaObject()->indexOfMethod("select_sub_tab(QString)") >= 0) {
            QMetaObject::invokeMethod(e.widget, "select_sub_tab", Q_ARG(QString, key));
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

int launch_app(CompanyContext company, int argc, char** argv)
{
    static int app_argc = 1;
    static char app_name[] = "acctarsk";
    static char* fallback_argv[] = {app_name, nullptr};
    std::unique_ptr<QApplication> own;
    if (!qApp) {
        if (argc > 0 && argv) {
            app_argc = argc;
            own = std::make_unique<QApplication>(app_argc, argv);
        } else {
            own = std::make_unique<QApplication>(app_argc, fallback_argv);
        }
    }
    QCoreApplication::setApplicationName(QStringLiteral("AccTarsk"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    screen_fit::keep_dialogs_on_screen();
    MainWindow* window = MainWindow::create<MainWindow>(std::move(company));
    window->show();
    return exec_main_windows();
}

int exec_main_windows()
{
    const int rc = QApplication::exec();
    // Calls nobody waits for (the update check) end before the windows go.
    background_calls::stop_all();
    // Windows closed on the way out delete themselves here; any left open go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<MainWindow>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<MainWindow*>(w))
            left << mw;
    }
    for (const QPointer<MainWindow>& mw : left)
        delete mw.data();
    return rc;
}
