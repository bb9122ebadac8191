// The main window's chrome: the sidebar, the page stack and the status bar
// with their look in either theme, the two navigation modes and the
// calculator beside the sidebar.
#include "ui/shell/main_window.h"

#include "core/platform/app_release.h"
#include "core/platform/branding.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/theme.h"
#include "ui/shell/nav_flyout.h"
#include "ui/shell/nav_launcher.h"
#include "ui/shell/startup_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// QStringLiteral takes only a literal, so keys held as const char* constants become a QString
// here; fromLatin1 keeps them to Latin-1 text.
QString chrome_key(const char* name) { return QString::fromLatin1(name); }

// Looks the colour up on each call and caches nothing, so a style string built after a theme
// switch gets the new palette, while one built earlier keeps the old colours until it is built
// again.
QString chrome_colour(const char* name) { return theme::THEME().value(QString::fromLatin1(name)); }

} // namespace

// Builds the window from the outside in: the sidebar and the page stack side by side, then the
// status bar. Colours are left to apply_chrome_theme, which runs last because it uses the widgets
// created here, most of them without a null check.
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
    // With no readable logo image the label stays without a picture, but keeps its tooltip, cursor
    // and event filter.
    if (!logo.isNull())
        logo_label_->setPixmap(logo.scaledToWidth(140, Qt::SmoothTransformation));
    logo_label_->setAlignment(Qt::AlignCenter);
    logo_label_->setCursor(Qt::PointingHandCursor);
    logo_label_->setToolTip(QStringLiteral("Go to Home"));
    // A QLabel has no clicked signal, so the window watches the label's events through its own
    // event filter.
    logo_label_->installEventFilter(this);
    logo_layout->addWidget(logo_label_);
    // Only the first 26 characters fit the box, wrapped if need be; the status bar's crumb shows
    // the name uncut.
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
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it and everything inside.
    nav_host_ = new QWidget();
    auto* host = new QVBoxLayout(nav_host_);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    transactions_label_ = new QLabel(chrome_key(engine_pages::SECTION_TRANSACTIONS), nav_host_);
    transactions_label_->setObjectName(QStringLiteral("nav_section"));
    transactions_label_->setMinimumHeight(34);
    host->addWidget(transactions_label_);
    // Still empty at this point. It holds the place between the section label and the fixed
    // buttons, so whatever is added to it later lands above those buttons.
    nav_container_ = new QVBoxLayout();
    nav_container_->setSpacing(0);
    nav_container_->setContentsMargins(0, 0, 0, 0);
    host->addLayout(nav_container_);
    host->addSpacing(10);

    // The fixed 36 px here agrees with the height, min-height and max-height in sidebar_btn_qss;
    // change them together.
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
    // This list sets the order on screen, Store first, whatever order the buttons were created in.
    // apply_chrome_theme walks the same five, so a new button belongs in both lists.
    for (QPushButton* b : {store_btn_, theme_btn_, setup_btn_, switch_btn_, calc_btn_})
        host->addWidget(b);

    // The three values go into one arg() call, which fills all places in one pass; chained calls
    // would also replace a %1 or %2 that came in with a product name or version.
    ver_lbl_ = new QLabel(QStringLiteral("%1 %2  |  Qt %3 + SQLite")
                              .arg(branding::product_name(), app_release::version_text(), QString::fromLatin1(qVersion())),
                          nav_host_);
    ver_lbl_->setWordWrap(true);
    host->addWidget(ver_lbl_);
    // Takes up the spare height, so the entries stay together at the top when the sidebar is
    // taller than its content.
    host->addStretch();
    // Set only after the host has its layout, as QScrollArea needs in order to size and show the
    // widget properly.
    nav_scroll_->setWidget(nav_host_);
    side->addWidget(nav_scroll_, 1);
    root->addWidget(sidebar_);

    stack_ = new QStackedWidget(central);
    stack_->setObjectName(QStringLiteral("content_area"));
    root->addWidget(stack_, 1);
    setCentralWidget(central);

    auto* status = new QStatusBar(this);
    setStatusBar(status);
    // Adds the button to the bar as it creates it, so the order of the calls below is the order
    // from left to right.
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
    // Back and Forward both start disabled, as no screen has been left yet.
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
    // A permanent widget stays visible at the right end while a temporary status message covers
    // the ordinary ones.
    status->addPermanentWidget(all_co_label_);
    // Vouchers posted anywhere (a billing run, a payment dialog) count too.
    reload_on_change(all_co_label_, {RecordKind::Vouchers}, [this] { refresh_all_co_total(); });

    refresh_all_co_total();
    crumb_label_->setText(QStringLiteral("  %1  |  Ready").arg(company_name_));
    apply_chrome_theme();
}


// ---------------------------------------------------------------------------
// Calculator

QPoint calculator_position(const QPoint& anchor, const QSize& calc, const QRect& screen)
{
    // The preferred place is 12 px right of and 60 px below the anchor. The checks after it keep
    // an 8 px margin to the screen's edges.
    int x = anchor.x() + 12;
    int y = anchor.y() + 60;
    // On a screen of 0,0 1920x1080, right() is 1919. An anchor at x 1700 gives 1712; a calculator
    // 300 wide would end at 2012, past 1911, so x becomes 1919 - 300 - 8 = 1611.
    if (x + calc.width() > screen.right() - 8)
        x = screen.right() - calc.width() - 8;
    if (y + calc.height() > screen.bottom() - 8)
        y = screen.bottom() - calc.height() - 8;
    // Left and top are checked last so that they win when the calculator is larger than the
    // screen: a width of 1950 gives x = -39 above, and this brings it back to 8, keeping the left
    // edge in view.
    if (x < screen.left() + 8)
        x = screen.left() + 8;
    if (y < screen.top() + 8)
        y = screen.top() + 8;
    return {x, y};
}

void MainWindow::show_calculator()
{
    // The current page goes first: if it reports that it showed a calculator of its own, the
    // shared one stays as it is. A missing stack or a page of another type falls through to the
    // shared one.
    if (auto* page = qobject_cast<ScreenPage*>(stack_ ? stack_->currentWidget() : nullptr); page && page->show_own_calculator())
        return;
    const QPoint anchor = sidebar_->mapToGlobal(sidebar_->rect().topRight());
    // Stands in only when Qt reports no primary screen; otherwise the available geometry, which
    // leaves out taskbars and the like, replaces it.
    QRect screen(0, 0, 1920, 1080);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->availableGeometry();
    calculator_->move(calculator_position(anchor, calculator_->size(), screen));
    calculator_->show();
    calculator_->raise();
}

void MainWindow::on_focus_changed(QWidget* /*old*/, QWidget* now)
{
    // Focus may land on a child inside an amount field, so the search climbs through the parents
    // to the nearest AmountEdit and stops there. Without one, or when focus leaves the application
    // and now is null, the calculator's connection is left unchanged.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* amount = qobject_cast<AmountEdit*>(w)) {
            // Amount fields in dialogs and other separate windows are passed over; only those in
            // this window are connected.
            if (amount->window() == this)
                calculator_->connect_to(amount);
            return;
        }
    }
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
        .arg(chrome_colour("text_secondary"), chrome_colour("bg_hover"), chrome_colour("text_primary"));
}

QString MainWindow::status_btn_qss()
{
    // %3 appears twice, so the accent colours both the border and the text on hover; %4 dims the
    // disabled Back and Forward.
    return QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 6px;"
                          " padding: 2px 8px; margin: 2px 2px; font-size: 11px; font-weight: bold; color: %2; }"
                          " QPushButton:hover { border-color: %3; color: %3; }"
                          " QPushButton:disabled { color: %4; }")
        .arg(chrome_colour("border"), chrome_colour("text_secondary"), chrome_colour("accent"), chrome_colour("text_dim"));
}

void MainWindow::apply_chrome_theme()
{
    // Each style sheet has its colours written in as text, so nothing here follows a theme change
    // by itself; the whole method has to run again.
    nav_scroll_->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }").arg(chrome_colour("bg_sidebar")));
    nav_host_->setStyleSheet(QStringLiteral("background: %1;").arg(chrome_colour("bg_sidebar")));
    const QString side_qss = sidebar_btn_qss();
    for (QPushButton* b : {store_btn_, theme_btn_, setup_btn_, switch_btn_, calc_btn_})
        b->setStyleSheet(side_qss);
    ver_lbl_->setStyleSheet(QStringLiteral("color:%1; font-size:9px; padding:8px 16px;").arg(chrome_colour("text_dim")));
    all_co_label_->setStyleSheet(
        QStringLiteral("color:%1; font-size:10px; padding-right:10px;").arg(chrome_colour("text_dim")));
    if (crumb_label_) {
        crumb_label_->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:bold; padding-left:6px;")
                                        .arg(chrome_colour("text_secondary")));
    }
    const QString status_qss = status_btn_qss();
    for (QPushButton* b : {back_btn_, forward_btn_, menu_btn_, sidebar_toggle_btn_}) {
        if (b)
            b->setStyleSheet(status_qss);
    }
}

// Run after a theme switch and again after the setup wizard closes. It takes no mode, but reads
// the current theme, so running it with nothing changed does no harm.
void MainWindow::reskin_chrome()
{
    apply_chrome_theme();
    pages_.restyle_buttons(current_index());
    if (theme_btn_)
        theme_btn_->setText(theme_btn_label());
    // The flyout and the launcher may not exist yet, so each is restyled only if it does.
    if (nav_flyout_)
        nav_flyout_->apply_theme();
    if (launcher_)
        launcher_->apply_theme();
    theme_switch_.sync_buttons();
}

void MainWindow::set_theme(const QString& mode)
{
    // The repainting is passed along as a callback, leaving it to ThemeSwitch when to run it.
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
        // The launcher is the default when nothing is stored, but a failed read falls back to the
        // sidebar, which needs no launcher. A stored value other than "launcher" also ends as
        // "sidebar" below.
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
    // The answer if the preferences cannot be read: rail shown in sidebar mode, hidden in launcher
    // mode. Each mode has its own key with the opposite sense, so with nothing stored the result
    // is the same as this.
    bool shown = !launcher;
    try {
        // The launcher hides the rail unless the user showed it with the toggle.
        if (launcher)
            shown = startup_prompts::truthy(prefs().get(chrome_key(startup_prompts::LAUNCHER_SIDEBAR_SHOWN_KEY), false));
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
    // Changed before anything is stored, so the button still works for this session when saving
    // fails.
    sidebar_->setVisible(show);
    try {
        // Written in both modes. Showing a hidden rail in launcher mode stores sidebar_hidden =
        // false and the launcher's own key = true; in sidebar mode only the first is written.
        prefs().set(QStringLiteral("sidebar_hidden"), !show);
        // Remembered for the launcher too, so the next start shows it the same.
        if (nav_mode() == QLatin1String("launcher"))
            prefs().set(chrome_key(startup_prompts::LAUNCHER_SIDEBAR_SHOWN_KEY), show);
    } catch (const std::exception& e) {
        qInfo().noquote() << "sidebar state not stored:" << error_text(e);
    }
}

NavLauncherBase* MainWindow::make_launcher() { return new NavLauncher(*this); }

NavLauncherBase* MainWindow::ensure_launcher()
{
    // Created on first use and kept for later openings. If make_launcher gives null, nothing is
    // kept and the next call tries again.
    if (!launcher_)
        launcher_ = make_launcher();
    return launcher_;
}

void MainWindow::open_launcher()
{
    // A null launcher is an accepted outcome: it is logged and the window stays as it was.
    if (NavLauncherBase* launcher = ensure_launcher())
        launcher->open_launcher();
    else
        qInfo() << "no tile launcher in this build";
}
