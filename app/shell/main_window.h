#pragma once
// The society main window: the engine window with the society's identity in
// the sidebar header and title, its home page and pages, the sidebar grouped
// into sections, the signed-in user the screens find through SessionHost, the
// society card of the settings hub, and a company switch that signs in anew.
//
// Made with MainWindow::create<RWAMainWindow>(company, session); the caller
// shows it. GUI thread only.

#include "app/pages/common/session_host.h"
#include "app/pages/common/society_page_labels.h"
#include "ui/shell/main_window.h"
#include "ui/kit/page.h"
#include "core/platform/cancel_token.h"

#include <QDateTime>
#include <QVariant>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class CollapsibleSection;
struct DueScan;
class QLabel;
class QPushButton;
class QThread;
class QTimer;
class QVBoxLayout;
class RWAMainWindow;

namespace bento {
class KPITile;
}

// Opening books of an earlier version sets their past receipts against the
// flats' bills once, on a worker. A test holds that work here (called on the
// worker first, with its stop token) to look at the program meanwhile.
namespace past_receipts_work {
void set_before(std::function<void(const CancelToken& stop)> hook);
}

// The company's name; "" when it has no row, none when the look-up fails.
std::optional<QString> read_company_name(const Database& db, qint64 company_id);

// The society pages after the engine's, in registration order.
//
// Every page the society window offers has a row here, its factory written
// in the row: a page is built from the window's session alone, e.g.
//   row(MEMBERS, "\U0001F465", page<MembersPage>()),
// in rows() (main_window.cpp, including the page's header there). A row
// without a factory is skipped: no stand-in takes a missing page's place.
namespace society_pages {

// Builds a page for the window; may throw, which fails the window.
using Factory = std::function<QWidget*(RWAMainWindow&)>;

struct Entry {
    QString label;
    QString icon;
    // Empty: registered for everyone. Otherwise only for a signed-in user who
    // holds this permission (asked once, when the window is built).
    QString permission;
    Factory make;
};

// The whole table, factories filled in for the pages that exist.
std::vector<Entry> rows();

} // namespace society_pages

class RWAMainWindow : public MainWindow, public SessionHost {
    Q_OBJECT
public:
    // Applies the society schema to the company file first (a failure is
    // logged and the window is built anyway). Call build() (through
    // MainWindow::create) next.
    explicit RWAMainWindow(CompanyContext company, std::optional<AuthSession> auth = std::nullopt);
    ~RWAMainWindow() override;

    // ---- the signed-in user
    const std::optional<AuthSession>& auth() const { return auth_; }
    const AuthSession* auth_session() const override { return auth_ ? &*auth_ : nullptr; }
    std::optional<Database> host_database() const override { return db(); }
    qint64 host_company_id() const override { return company_id(); }
    // The session's answer; nothing is allowed without a signed-in user.
    bool can(const QString& permission) const override;
    Actor acting_user() const override;
    // The company's session acting for the signed-in user (nobody without
    // one): what every society page is built from.
    const CompanySession& session() const { return session_; }
    store::StoreAccess store_access() override;

    // "RWA Qelvo <version label>  —  <society>  —  <user label>", the society
    // and user parts only when there are any.
    static QString compose_title(const QString& company_name, const AuthSession* auth);

    // ---- company switch
    // The society picker: the chosen company (database, id, tree) or none.
    using CompanyChooser = std::function<std::optional<CompanyContext>(RWAMainWindow&)>;
    // The sign-in for the chosen society: the session or none when cancelled.
    using SignIn = std::function<std::optional<AuthSession>(const Database& db, qint64 company_id,
                                                            const QString& company_name)>;
    // The society picker and the sign-in dialog unless replaced; both are
    // needed for "Switch Company…" to show, and a new window gets them too.
    void set_switch_dialogs(CompanyChooser chooser, SignIn sign_in);
    // Picker, society schema, sign-in, then a fresh window built for the
    // signed-in user; any cancel keeps this window as it is.
    void change_company() override;
    // After a restore the company's users may differ: the sign-in comes
    // first, and the window closes when it is cancelled or the reopen fails.
    void reopen_after_restore() override;

    // ---- settings hub
    // The "RWA settings" card: doors to the society settings on other screens.
    void build_extra_settings_cards(QVBoxLayout* layout) override;
    void open_whatsapp_settings();
    void open_broadcast_settings();

    // ---- what the window holds, for the shell and its tests
    QPushButton* home_button() const;
    const QList<CollapsibleSection*>& sections() const { return sections_; }
    // Built now when not visited yet; none when the window has no such page.
    QWidget* auto_billing_page() const;
    QWidget* society_settings_page() const;
    QLabel* society_logo_label() const;
    QLabel* sync_status_label() const { return sync_status_label_; }

    // ---- automatic cloud sync (5 s after the build, then every 30 minutes)
    QTimer* sync_timer() const { return sync_timer_; }
    QTimer* sync_label_timer() const { return sync_label_timer_; }
    QTimer* first_sync_timer() const { return first_sync_timer_; }
    // The running automatic sync's thread; null when none runs.
    QThread* sync_thread() const { return sync_job_.thread(); }
    const std::optional<QDateTime>& last_sync_at() const { return last_sync_at_; }
    // The local clock the label reads; tests put a fake one in.
    void set_sync_clock(std::function<QDateTime()> now) { sync_clock_ = std::move(now); }
    // "just now", "5 min ago", "3h ago", or the time as "05 Mar 14:30".
    static QString sync_age_phrase(const QDateTime& last, const QDateTime& now);

Q_SIGNALS:
    // An automatic sync's result was taken in (tests wait on it).
    void auto_sync_finished();

public Q_SLOTS:
    // After the society profile changed: the home page, the sidebar's society
    // logo and the title, each on its own; a failing step is skipped quietly.
    void on_society_changed();

protected:
    // Home goes first, so the window opens on it; the identity of the sidebar
    // header and the title are set just before.
    bool registers_engine_home() const override { return true; }
    void register_home_page() override;
    void register_product_pages() override;
    // The society sidebar is grouped at the end of its own registration.
    void finalize_sidebar() override {}
    virtual std::vector<society_pages::Entry> society_page_table() const;

    // The society setup wizard, 0.9 s after the first start and on request.
    bool has_setup_wizard() const override { return true; }
    QDialog* make_setup_wizard(const QString& company_slug) override;

    bool has_company_picker() const override;
    MainWindow* create_window_for(CompanyContext next) override;
    // Failures of the build leave the constructor; whoever built the window
    // reports them.
    void report_startup_error(const QString& text) override;

    // The messaging settings dialogs (WhatsApp, broadcast e-mail and SMS);
    // their card rows show only when the dialogs are in this build.
    enum class MessagingDialog { WhatsApp, Broadcast };
    virtual bool has_messaging_dialogs() const { return false; }
    virtual QDialog* make_messaging_dialog(MessagingDialog kind);

    // Call points of the start-of-window billing catch-up (first turn of the
    // event loop) and of the automatic cloud sync (5 s after the build, then
    // every 30 minutes; the status text every 30 s). They do nothing while
    // those subsystems are not in this build.
    virtual void auto_billing_catch_up();
    virtual void auto_sync_now();
    virtual void refresh_sync_label();
    void on_auto_sync_done(const QVariant& report, const QString& err);
    // Asks about the periods the catch-up found due, once no other box is open.
    void offer_catch_up(const DueScan& due, const QString& basis);
    void clear_sync_refs();

private:
    void swap_sidebar_logo();
    void add_sidebar_society_logo();
    void hide_transactions_header();
    void register_rwa_pages();
    void regroup_sidebar_into_sections();
    void arm_society_timers();
    void open_messaging_dialog(MessagingDialog kind, const char* failure_text);
    // Signs in to `chosen` and switches to it; false when the sign-in was
    // cancelled or the switch failed (a warning shown): this window is as it
    // was.
    bool open_signed_in(CompanyContext chosen);

    std::optional<AuthSession> auth_;
    CompanySession session_;
    CompanyChooser company_chooser_;
    SignIn sign_in_;
    // The session a switch hands to the window it builds.
    std::optional<AuthSession> pending_auth_;

    int home_index_ = -1;
    QList<CollapsibleSection*> sections_;
    int billing_index_ = -1;
    int settings_index_ = -1;

    std::optional<QDateTime> last_sync_at_;
    QLabel* sync_status_label_ = nullptr;
    QTimer* sync_timer_ = nullptr;
    QTimer* sync_label_timer_ = nullptr;
    QTimer* first_sync_timer_ = nullptr;
    Job sync_job_;
    std::function<QDateTime()> sync_clock_;
};
