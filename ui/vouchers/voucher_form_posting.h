#pragma once
// The writing half of the voucher form: what voucher the form works on (a
// new one, one loaded for edit, or one another page hands over in create
// mode) and writing it: posting and updating, cancelling a voucher, the bill
// allocation of a receipt or payment and the multi-party voucher. It fills
// and reads the form through the page's own face; every write goes through
// the VoucherEngine. GUI thread only.

#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "ui/vouchers/voucher_form.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class VoucherFormPosting : public QObject {
    Q_OBJECT
public:
    // What the writer asks of the form beyond its public face.
    struct Form {
        // Refuses with a sentence when the user may not write.
        std::function<bool()> may_write;
        // The controls follow what the user may do.
        std::function<void()> follow_permissions;
        // The balance strip follows the form.
        std::function<void()> update_balance;
        // The form shows another voucher: a reading under way no longer fits.
        std::function<void()> moved_on;
    };

    // `page` holds the writer; `tree` must outlive it.
    VoucherFormPosting(VoucherEntryPage& page, std::shared_ptr<VoucherEngine> engine, AccountTree& tree, Form form);

    // ---- what the page's actions do
    bool load_for_edit(qint64 voucher_id);
    void prefill_for_create(const VoucherPrefill& prefill, VoucherFormPage::PostCallback on_post_callback,
                            const QString& banner_text, VoucherFormPage::PostFn post);
    void post();
    void cancel_edit();
    void delete_from_edit();
    void open_alloc_dialog();
    void open_multi_party_dialog();
    // After a switch of type: the hand-over's values, in create mode.
    void apply_create_prefill();
    // The bill allocation chosen is dropped, the button says so.
    void reset_allocations();

    // ---- state
    bool in_create_mode() const;
    std::optional<qint64> edit_voucher_id() const { return edit_voucher_id_; }
    const QString& edit_voucher_number() const { return edit_voucher_number_; }
    bool locked() const { return locked_; }
    const QVector<Allocation>& pending_allocations() const { return pending_allocations_; }
    std::optional<std::pair<qint64, double>> alloc_for() const { return alloc_for_; }

private:
    const VoucherEntryPage::Parts& ui() const;
    void return_to_origin();
    void post_journal_or_smart();
    std::optional<VoucherDraft> read_draft();
    void after_new_post(const PostedVoucher& pv, const VoucherDraft& draft);
    void exit_edit_mode();
    void exit_create_mode();

    VoucherEntryPage& page_;
    std::shared_ptr<VoucherEngine> engine_;
    AccountTree& tree_;
    Form form_;

    std::optional<qint64> edit_voucher_id_;
    QString edit_voucher_number_;
    QString edit_voucher_type_;
    bool locked_ = false;
    // What the form does not show of each loaded line, by line id.
    QHash<qint64, VoucherLine> loaded_lines_;
    VoucherFormPage::PostCallback create_callback_;
    VoucherFormPage::PostFn create_post_;
    VoucherPrefill create_prefill_;
    QVector<Allocation> pending_allocations_;
    std::optional<std::pair<qint64, double>> alloc_for_;
};
