#pragma once
// The engine's main window: a sidebar of navigation buttons, the stack of
// pages and a status bar, with the page registry and history, the jumps
// between pages, window shortcuts and the calculator, the company switch,
// the light/dark switch and the two navigation modes.
//
// Two-phase construction: the constructor keeps the company and makes the
// calculator; build() makes the widgets and pages and calls the virtual
// product hooks, which a constructor cannot reach in a subclass. Make windows
// with MainWindow::create<T>(...), which does both.
//
// Windows delete themselves when closed. GUI thread only.

#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "core/books/voucher_engine.h"
#include "ui/kit/new_built.h"
#include "ui/shell/company_switch.h"
#include "ui/shell/engine_page_table.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/page_registry.h"
#include "ui/kit/page.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/navigator.h"
#include "ui/shell/theme_switch.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace backup {
class BackupManager;
}
namespace store {
struct StoreAccess;
}

class AmountEdit;
class CalculatorWidget;
class QAbstractButton;
class QDialog;
class QFrame;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class UpdateCheck;

namespace nav_flyout {
class SectionFlyout;
}

// The full-window tile launcher, as the window drives it.
class NavLauncherBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void open_launcher() = 0;
    // Restyles from the live palette; the window's theme switch calls it.
    virtual void apply_theme() {}
};

class MainWindow : public QMainWindow, public Navigator {
    Q_OBJECT
public:
    // Constructs and builds a window; deletes it again when the build fails
    // and passes the failure on.
    template <class T = MainWindow, class... Args>
    static T* create(Args&&... args)
    {
        return new_built<T>(std::forward<Args>(args)...);
    }

    // Keeps the company, makes sure its financial-year rows exist (failures
    // are logged and ignored) and makes the calculator. Call build() next.
    explicit MainWindow(CompanyContext company);
    ~MainWindow() override;

    // Builds the window: frame, pages (through the product hooks), shortcuts,
    // first page, navigation mode and the start-up timers. Runs once; a home
    // page that cannot be built fails it, the other pages are built on their
    // first visit.
    void build();

    const Database& db() const override { return company_.db; }
    qint64 company_id() const override { return company_.company_id; }
    AccountTree& tree() const { return *company_.tree; }
    VoucherEngine& engine() const { return *company_.engine; }
    const CompanyContext& company() const { return company_; }
    // The company acting for acting_user(): what the pages are built from.
    CompanySession session() const { return company_.acting_for(acting_user()); }
    const QString& company_name() const { return company_name_; }
    CalculatorWidget* calculator() const { return calculator_; }

    // ---- pages
    // Adds a page: a heading above its button when section_above is given,
    // its button, and the widget in the stack. Returns its registry index.
    // Neither shows the page nor refreshes it.
    int register_page(const QString& label, const QString& icon, QWidget* widget,
                      const QString& section_above = QString());
    // The same, but the page is built on its first visit or look-up, so
    // signing in does not wait for pages nobody opens. A factory that fails
    // or gives none fails that visit; the window stays where it was.
    int register_page_built_later(const QString& label, const QString& icon, std::function<QWidget*()> make,
                                  const QString& section_above = QString());
    // Entries of pages not visited yet have no widget.
    const std::vector<PageEntry>& pages() const { return pages_.entries(); }
    // First index registered under exactly that label; -1 when none.
    int page_index(const QString& label) const;
    // The page's widget, built now if it was not yet (a failing build
    // throws); none when no page has the label.
    QWidget* page_widget(const QString& label) const override;
    QWidget* built_page(const QString& label) const override;
    QWidget* current_page() const override;
    QWidget* page_at(int index) const;
    int current_index() const { return history_.current(); }
    const NavHistory& history() const { return history_; }

    // Shows the first page of that label (exact match) and records the visit.
    // False, with only a log line, when no such page is registered.
    bool select_page_by_label(const QString& label) override;
    // The one way a page becomes current: clamps the index, records history,
    // marks the button, switches the stack, writes the crumb, then refreshes
    // the page when it is a ScreenPage.
    void select_page(int index, bool record = true);
    void go_back();
    void go_forward();
    bool navigate_to_settings();

    // ---- drill-downs
    // The voucher form the drill-downs open; its voucher_posted reaches
    // on_voucher_posted.
    void set_voucher_page(VoucherFormPage* page);
    // The voucher form, built now when its page was not visited yet.
    VoucherFormPage* voucher_page() const;
    void open_voucher_for_edit(qint64 voucher_id) override;
    void open_voucher_for_create(const VoucherPrefill& prefill, VoucherFormPage::PostCallback on_post_callback = {},
                                 const QString& banner_text = QString(), VoucherFormPage::PostFn post = {}) override;
    // Back to the page that opened the voucher form, once.
    void return_from_voucher_edit() override;
    std::optional<int> voucher_origin() const { return voucher_origin_idx_; }
    // Dates are "yyyy-MM-dd"; empty leaves the page's own date.
    void open_ledger_account(const QString& ledger_name, const QString& from_date = QString(),
                             const QString& to_date = QString()) override;
    void on_voucher_posted(const QString& vno, const QString& vtype, double amount);
    // Counts every company's vouchers on a worker thread and fills the
    // status-bar label when the count arrives; emptied when it fails.
    void refresh_all_co_total();

    // ---- shortcuts and calculator
    // Places the calculator beside the sidebar, shows and raises it. The one
    // Alt+C of the application: pages call this instead of binding it again.
    void show_calculator();

    // ---- company switch
    using CompanyPicker = CompanySwitch::Picker;
    // The dialog that chooses the next company; the button shows only with one.
    void set_company_picker(CompanyPicker picker);
    // Picks a company and switches to it; a refused switch shows its sentence.
    virtual void change_company();
    // Stops this window's workers (refused with a UserError sentence when one
    // does not stop in time), builds and shows the window for `next`, then
    // stops this window's timers and shortcuts, closes it (it deletes itself)
    // and closes its database connections. Returns the new window.
    MainWindow* switch_company(CompanyContext next);
    // The runner of every worker thread of this window and its pages.
    JobRunner& jobs() override { return *jobs_; }
    void set_worker_stop_bound(std::chrono::milliseconds bound) { company_switch_.set_stop_bound(bound); }

    // ---- theme
    // "light" or "dark" (exact): switches the palette, stores the preference
    // and re-skins the application and the chrome. Anything else, or the
    // current mode, does nothing.
    void set_theme(const QString& mode) override;
    void toggle_theme();
    // Restyles the inline-styled chrome from the live palette.
    void apply_chrome_theme();
    // The chrome, the navigation buttons, the theme button text and the
    // Settings theme buttons, in the current mode; after any outside change
    // of the palette (the setup wizard).
    void reskin_chrome() override;
    QString theme_btn_label() const;
    static QString sidebar_btn_qss();
    static QString status_btn_qss();
    // The Settings page's two checkable mode buttons, kept in step with the mode.
    void set_theme_buttons(QAbstractButton* light, QAbstractButton* dark) override;

    // ---- navigation modes
    // The mode the window shows: "launcher" or "sidebar" (also when the
    // stored mode asks for a launcher this window does not offer).
    QString nav_mode() const override;
    void apply_nav_mode() override;
    void toggle_sidebar();
    void open_launcher();
    NavLauncherBase* ensure_launcher();
    // The flyout of the section rail; none until the sidebar is grouped into
    // it (and in a product window that groups its sidebar otherwise).
    nav_flyout::SectionFlyout* nav_flyout() const;

    // ---- start-up prompts
    void open_setup_wizard();
    // Whether this build has a setup wizard that the signed-in user may run.
    bool offers_setup_wizard() const;
    void maybe_setup_wizard();
    // Shows the backup reminder when it is due and the user may back up; while
    // another start-up box is open it waits and comes after it.
    void check_backup_reminder();
    void show_backup_reminder(int days_since_backup);
    bool setup_wizard_open() const { return wizard_open_; }
    // One start-up box at a time (the setup wizard, the backup reminder, the
    // update box, a product's own): while one is open, held or any other
    // modal box is up, `fn` waits and runs once it has closed, after those
    // that waited before it; with none open it runs now.
    bool prompt_open() const { return prompt_open_ || prompt_holds_ > 0; }
    void when_no_prompt(std::function<void()> fn);
    // Runs `show` (which opens a box and returns once it has closed) as the
    // open start-up box; the boxes that waited meanwhile follow.
    void show_prompt(const std::function<void()>& show);
    // Holds the start-up boxes back until as many release_prompts: work a
    // start-up box started shows its own outcome box first.
    void hold_prompts() { ++prompt_holds_; }
    void release_prompts();

    // ---- backups
    // The open company's backup manager, acting for acting_user(); made on
    // first use and shared by the backup page and the reminder.
    std::shared_ptr<backup::BackupManager> backup_manager();
    // Before a restore: stops the workers (a UserError naming those still
    // running refuses it) and closes the company's connections, as a company
    // switch does.
    void close_company_for_restore();
    // After a restore: opens the company anew in a fresh window and closes
    // this one. The society window signs in anew first.
    virtual void reopen_after_restore();

    // ---- permissions
    // Whether the signed-in user may do what `permission` governs; everyone
    // may until a session is held.
    bool can(const QString& permission) const override;
    // The user services act for: the books' owner in the engine alone.
    virtual Actor acting_user() const { return Actor::books_owner(); }
    // Shows or hides the chrome's actions by can() and the available hooks.
    void apply_permissions();

    // ---- the store
    // Opens the company's store in its own window (edit_accounts only); a
    // second call raises the window already open. The window closes with
    // this one.
    void open_store();
    // Whether the Store is offered (its sidebar button, its launcher tile).
    bool offers_store() const;
    QWidget* store_window() const { return store_window_; }
    QPushButton* store_btn() const { return store_btn_; }

    // ---- product hooks used from outside
    // The settings page adds the product's cards after its own.
    void build_extra_settings_cards(QVBoxLayout* layout) override;
    // The update check; `manual` shows every outcome.
    void check_updates(bool manual) override;
    // A start-up prompt's timer by its startup_prompts name; none before build().
    QTimer* startup_timer(const char* name) const;
    // The window's update check, made on first use.
    UpdateCheck& update_check();
    void set_update_button(QPushButton* button) override;

    // ---- chrome, for the pages and product windows that work with it
    QFrame* sidebar() const { return sidebar_; }
    QFrame* logo_box() const { return logo_box_; }
    QLabel* logo_label() const { return logo_label_; }
    QLabel* company_label() const { return company_label_; }
    QLabel* transactions_label() const { return transactions_label_; }
    QScrollArea* nav_scroll() const { return nav_scroll_; }
    QWidget* nav_host() const { return nav_host_; }
    QVBoxLayout* nav_container() const { return nav_container_; }
    QStackedWidget* stack() const { return stack_; }
    QPushButton* theme_btn() const { return theme_btn_; }
    QPushButton* setup_btn() const { return setup_btn_; }
    QPushButton* switch_btn() const { return switch_btn_; }
    QPushButton* calc_btn() const { return calc_btn_; }
    QLabel* version_label() const { return ver_lbl_; }
    QPushButton* back_btn() const { return back_btn_; }
    QPushButton* forward_btn() const { return forward_btn_; }
    QPushButton* menu_btn() const { return menu_btn_; }
    QPushButton* sidebar_toggle_btn() const { return sidebar_toggle_btn_; }
    QLabel* crumb_label() const { return crumb_label_; }
    QLabel* all_co_label() const { return all_co_label_; }

protected:
    // The engine home page goes first; a product window registers its own
    // home page later and answers false.
    virtual bool registers_engine_home() const { return true; }
    // Registers the table's home row (when its page exists), its button hidden.
    virtual void register_home_page();
    // The engine page table; a subclass may narrow it.
    virtual std::vector<engine_pages::Entry> engine_page_table() const;
    // A product window's own pages, after the engine's.
    virtual void register_product_pages() {}
    // Groups the flat sidebar into the section rail once all pages are registered.
    virtual void finalize_sidebar();

    // The Quick Setup wizard for this company (parent: the window): the
    // engine's SetupWizard, acting for acting_user(); a product makes its own.
    virtual bool has_setup_wizard() const { return true; }
    // Whether build() starts the start-up prompts' timers (setup wizard,
    // backup reminder, update check); they are made either way, named as in
    // startup_prompts, so a test can start or fire them itself.
    virtual bool starts_startup_timers() const { return true; }
    virtual QDialog* make_setup_wizard(const QString& company_slug);
    // The company's newest logged backup time stamp ("" when it has none);
    // no value while the window has no backup manager.
    virtual std::optional<QString> last_backup_timestamp();
    // The tile launcher, made on first use.
    virtual bool offers_launcher() const { return true; }
    virtual NavLauncherBase* make_launcher();
    // The company chosen for a switch; none when cancelled.
    virtual std::optional<CompanyContext> pick_company();
    virtual bool has_company_picker() const { return company_switch_.has_picker(); }
    // The window a switch opens; the engine window by default.
    virtual MainWindow* create_window_for(CompanyContext next);

    // What the store window may do and where its audit entries go: this
    // window's permission check, and no audit entries in the engine alone.
    virtual store::StoreAccess store_access();

    // Message boxes, one place each so tests can answer them.
    virtual void report_startup_error(const QString& text);
    virtual bool ask_yes_no(const QString& title, const QString& text);
    virtual void show_warning(const QString& title, const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_window();
    void build_layout();
    void build_pages();
    void wire_shortcuts();
    void arm_startup_timers();
    void stop_timers();
    void run_waiting_prompts();
    void retire(const Database& next_db);
    bool show_label(const QString& label);
    void update_history_btns();
    // Loads the page shown by a visit unless it is loaded from what it would
    // read now (ScreenPage::reloads_on_change_only).
    void refresh_on_visit(ScreenPage* page, bool built_now);
    // What a page would be loaded from now (the file's change stamp, the day,
    // the preferences, the page's inputs); `elsewhere`, when given, stands
    // for others' commits. Empty when the file cannot say.
    QString visit_key_for(const ScreenPage& page, std::optional<qint64> elsewhere = std::nullopt) const;
    void settle_store_posting();
    // Builds a registered page that has not been built yet.
    QWidget* ensure_built(int index);
    void on_focus_changed(QWidget* old, QWidget* now);

    CompanyContext company_;
    QString company_name_;
    bool built_ = false;
    bool wizard_open_ = false;
    bool prompt_open_ = false;
    int prompt_holds_ = 0;
    bool reminder_waiting_ = false;
    std::vector<std::function<void()>> waiting_prompts_;
    // The modal box of someone else that start-up boxes wait for.
    QPointer<QWidget> foreign_box_;
    UpdateCheck* update_check_ = nullptr;

    CalculatorWidget* calculator_ = nullptr;
    PageRegistry pages_;
    NavHistory history_;
    NavLauncherBase* launcher_ = nullptr;
    QPointer<nav_flyout::SectionFlyout> nav_flyout_;
    QPointer<VoucherFormPage> voucher_page_;
    std::optional<int> voucher_origin_idx_;

    JobRunner* jobs_ = nullptr;
    CompanySwitch company_switch_{*jobs_};
    std::shared_ptr<backup::BackupManager> backup_manager_;
    int count_generation_ = 0;

    ThemeSwitch theme_switch_;

    QFrame* sidebar_ = nullptr;
    QFrame* logo_box_ = nullptr;
    QLabel* logo_label_ = nullptr;
    QLabel* company_label_ = nullptr;
    QLabel* transactions_label_ = nullptr;
    QScrollArea* nav_scroll_ = nullptr;
    QWidget* nav_host_ = nullptr;
    QVBoxLayout* nav_container_ = nullptr;
    QPushButton* theme_btn_ = nullptr;
    QPushButton* setup_btn_ = nullptr;
    QPushButton* switch_btn_ = nullptr;
    QPushButton* calc_btn_ = nullptr;
    QLabel* ver_lbl_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* back_btn_ = nullptr;
    QPushButton* forward_btn_ = nullptr;
    QPushButton* menu_btn_ = nullptr;
    QPushButton* sidebar_toggle_btn_ = nullptr;
    QPushButton* store_btn_ = nullptr;
    QPointer<QWidget> store_window_;
    QLabel* crumb_label_ = nullptr;
    QLabel* all_co_label_ = nullptr;
};

// "All companies: 2 co · 1,234,567 vouchers": groups of three whatever the
// country.
QString all_companies_text(int companies, qint64 vouchers);

// Where the calculator goes: 12 px right of and 60 px below the sidebar's
// top-right corner (global), kept 8 px inside the screen's available area;
// the left and top margins win on a screen too small for it.
QPoint calculator_position(const QPoint& sidebar_top_right, const QSize& calculator, const QRect& screen);

// The engine's own entry point: an application object (made from argc/argv
// when none exists), the main window for `company`, and the event loop.
// Returns the loop's exit code for the caller to end the process with.
int launch_app(CompanyContext company, int argc = 0, char** argv = nullptr);

// Runs the event loop, then deletes the main windows still alive, so their
// pages close their work before the process ends. Returns the loop's code.
int exec_main_windows();
