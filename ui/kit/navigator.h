#pragma once
// What a screen may ask of the window it lives in: open a page by its label,
// drill down to a ledger or a voucher, ask the signed-in session, and (for
// the Settings page and the setup wizard) the window-wide look and the update
// check. The main windows implement it; screens hold or look up this instead
// of the window, so they never depend on the shell.
//
// GUI thread only.

#include "ui/kit/page.h"

#include <QString>
#include <QVariantMap>

class Database;
class QAbstractButton;
class JobRunner;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Permission names checked before an action that changes data; the same
// names the users service grants.
namespace permissions {
inline constexpr const char* EDIT_ACCOUNTS = "edit_accounts";
inline constexpr const char* EDIT_SETTINGS = "edit_settings";
} // namespace permissions

class Navigator {
public:
    virtual ~Navigator() = default;

    // ---- pages
    // Shows the first page of that label (exact match) and records the visit.
    // False when no such page is registered.
    virtual bool select_page_by_label(const QString& label) = 0;
    // The page's widget, built now if it was not yet (a failing build
    // throws); none when no page has the label.
    virtual QWidget* page_widget(const QString& label) const = 0;
    // The first page of that label only when it has been built already.
    virtual QWidget* built_page(const QString& label) const = 0;
    // The page on show; none before the first one.
    virtual QWidget* current_page() const = 0;

    // ---- drill-downs
    // Dates are "yyyy-MM-dd"; empty leaves the page's own date.
    virtual void open_ledger_account(const QString& ledger_name, const QString& from_date = QString(),
                                     const QString& to_date = QString()) = 0;
    virtual void open_voucher_for_edit(qint64 voucher_id) = 0;
    virtual void open_voucher_for_create(const VoucherPrefill& prefill, VoucherFormPage::PostCallback on_post_callback = {},
                                         const QString& banner_text = QString(), VoucherFormPage::PostFn post = {}) = 0;
    // Back to the page that opened the voucher form, once.
    virtual void return_from_voucher_edit() = 0;

    // ---- the session
    virtual const Database& db() const = 0;
    virtual qint64 company_id() const = 0;
    // Whether the signed-in user may do what `permission` governs.
    virtual bool can(const QString& permission) const = 0;
    // The runner of every worker thread of the window and its pages.
    virtual JobRunner& jobs() = 0;

    // ---- the window's look, its navigation mode and the update check
    // "launcher" or "sidebar".
    virtual QString nav_mode() const = 0;
    virtual void apply_nav_mode() = 0;
    // "light" or "dark"; anything else, or the current mode, does nothing.
    virtual void set_theme(const QString& mode) = 0;
    // The chrome in the current mode, after an outside change of the palette.
    virtual void reskin_chrome() = 0;
    // Two checkable mode buttons the window keeps in step with the mode.
    virtual void set_theme_buttons(QAbstractButton* light, QAbstractButton* dark) = 0;
    // `manual` shows every outcome.
    virtual void check_updates(bool manual) = 0;
    // The button the update check disables while it runs.
    virtual void set_update_button(QPushButton* button) = 0;
    // The product's own Settings cards, after the engine's.
    virtual void build_extra_settings_cards(QVBoxLayout* layout) = 0;

protected:
    Navigator() = default;
    Navigator(const Navigator&) = default;
    Navigator& operator=(const Navigator&) = default;
};

// The navigator of the window holding `widget` (its top-level window); none
// outside a main window, also in a dialog of its own.
Navigator* navigator_of(const QWidget* widget);

// Shows a page of the window that `from` (a page, or a dialog over one)
// belongs to. `target` is a page label, optionally followed by "#" and a
// sub-tab key handed to the page's select_sub_tab(QString) when it has one.
// False when there is no such window or no page carries the label.
bool go_to_page(const QWidget* from, const QString& target);
