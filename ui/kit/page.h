#pragma once
// What the main window asks of a page. Any QWidget can be registered as a
// page; one derived from ScreenPage also gets the window's calls below. A page
// reaches other pages only through the Navigator (ui/kit/navigator.h: open a
// page by its label, the drill-downs), never directly and never through a
// main window.

#include "core/books/voucher_types.h"
#include "core/platform/actor.h"

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// A screen whose controls depend on what its acting user may do. A page may
// be built before it is placed in its window, so the state is set again
// whenever the page gets a parent or is shown (ScreenPage does this for those
// derived from it), and at once when the acting user changes.
class ActsForUser {
public:
    virtual ~ActsForUser() = default;
    // Takes a new acting user; the controls follow at once. Handlers check
    // that user again before they act.
    virtual void act_for(const Actor& actor) = 0;
    // Enables or disables every control by what the acting user may do.
    virtual void apply_permissions() = 0;
};

// Hands `actor` to `root` and every screen below it that acts for a user:
// what a window does when its signed-in user changes.
void hand_acting_user(QWidget* root, const Actor& actor);

class ScreenPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Called on every visit, also when the page is already shown and when it
    // is reached by Back: reload the page's data here.
    virtual void refresh() {}
    // True for a page whose constructor has already loaded what refresh()
    // would: the visit that builds it then skips the refresh (the same data
    // twice made every first visit cost two). Later visits refresh as usual.
    virtual bool loads_when_built() const { return false; }
    // True for a page that shows only what its company file holds, read by
    // the page's own inputs: the window then reloads it on a visit only when
    // the file was written since it last did, the page's inputs differ, or
    // the day or the preferences changed. Otherwise every visit reloads it.
    // A press of its Refresh always reloads.
    virtual bool reloads_on_change_only() const { return false; }
    // What the page's load reads besides the file (dates, filters, choices):
    // by default the values of every editor on the page.
    virtual QString visit_inputs() const;
    // The next visit reloads, whatever changed (after a load that failed).
    void reload_on_next_visit()
    {
        visit_key_.clear();
        stale_ = true;
    }
    // The window's record of what the page was last loaded from: a load
    // starts, then it ends with the key, which is dropped when the load
    // asked for the next visit to reload.
    const QString& visit_key() const { return visit_key_; }
    void visit_load_starts() { stale_ = false; }
    void visit_load_ended(const QString& key)
    {
        visit_key_ = stale_ ? QString() : key;
        stale_ = false;
    }
    // Called after the debit/credit wording preference changed.
    virtual void apply_label_style() {}
    // The window's calculator key while this page is current: a page that
    // places the calculator itself does so and answers true.
    virtual bool show_own_calculator() { return false; }

protected:
    // Sets the permission state of a page that acts for a user when it is
    // attached to a parent and when it is shown.
    bool event(QEvent* event) override;

private:
    QString visit_key_;
    bool stale_ = false;
};

// What a caller fills the voucher form with when it opens it to create a
// voucher (a statement line to book, say). Empty fields leave the form's own.
// Every field has its default, so a caller names only what it fills.
struct VoucherPrefill {
    QString voucher_type{}; // empty: a journal
    QDate voucher_date{};   // null: the form's date
    QString narration{};
    QString reference{};
    // The party's line: set when the name is given and the amount is above
    // zero; "DR" (the default when empty) or "CR".
    QString party_ledger_name{};
    double party_amount = 0.0;
    QString party_side{};

    bool operator==(const VoucherPrefill&) const = default;
    bool empty() const { return *this == VoucherPrefill{}; }
};

// The voucher form as the drill-downs drive it. The window connects
// voucher_posted to its status-bar message.
class VoucherFormPage : public ScreenPage {
    Q_OBJECT
public:
    using ScreenPage::ScreenPage;
    using PostCallback = std::function<void(const PostedVoucher&)>;
    // Posts the form's draft in the page's stead, with whatever must be
    // written with it (a link to a statement line) in the same transaction.
    using PostFn = std::function<PostedVoucher(const VoucherDraft&)>;

    // Puts the voucher into the form for editing. False after the page has
    // told the user why it cannot (missing or cancelled voucher).
    virtual bool load_voucher_for_edit(qint64 voucher_id) = 0;
    // Create mode filled from `prefill`. After a successful post the page calls on_post_callback with the
    // posted voucher, then the window's return_from_voucher_edit. With
    // `post`, the voucher is posted through it; when it throws, nothing is
    // booked and the form stays in create mode with the refusal shown.
    virtual void prefill_for_create(const VoucherPrefill& prefill, PostCallback on_post_callback,
                                    const QString& banner_text, PostFn post = {}) = 0;
    // Puts the focus on the first field the user may change; the window
    // calls it once the page is shown.
    virtual void focus_first_field() {}

Q_SIGNALS:
    void voucher_posted(const QString& voucher_number, const QString& voucher_type, double total_amount);
};

// One ledger's account for a period, as the report drill-down opens it.
// An interface beside ScreenPage (the account page is a report page too); the
// window finds it on a registered page with dynamic_cast.
class LedgerAccountView {
public:
    virtual ~LedgerAccountView() = default;

    // Selects the ledger of that name (trimmed) without loading its
    // statement (refresh() or the page's next visit does); false, changing
    // nothing, when no ledger has it (a group heading or a computed report
    // line).
    virtual bool select_ledger_by_name(const QString& name) = 0;
    virtual void set_from_date(const QDate& date) = 0;
    virtual void set_to_date(const QDate& date) = 0;
    // Loads the statement of the picked ledger for the dates shown.
    virtual void refresh() = 0;
};
