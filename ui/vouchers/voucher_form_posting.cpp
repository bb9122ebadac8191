/*
 * Turns what is typed in the voucher page into a posted, updated or cancelled voucher, and
 * switches the page between plain entry, edit mode and create mode. Posting runs from post()
 * through read_draft(), which builds a VoucherDraft with the engine's builders, and then branches
 * on edit_voucher_id_ and locked_. Edit mode loads a voucher of whatever type into the journal
 * grid, while create mode starts from another caller's prefill, post function and callback. The
 * two modes exclude each other: entering one first leaves the other. The exit functions reset mode
 * state and banner but not the typed fields, which their callers clear or overwrite.
 */
#include "ui/vouchers/voucher_form_posting.h"

#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/amount_edit.h"
#include "ui/vouchers/bill_allocation_dialog.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/navigator.h"
#include "ui/vouchers/multi_party_voucher_dialog.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/vouchers/voucher_form.h"
#include "ui/vouchers/voucher_journal_grid.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Kept in one place because exit_edit_mode and prefill_for_create both put it back after edit mode
// has changed the button to the update caption.
const QString POST_CAPTION = QStringLiteral("Post Voucher  (Ctrl+S)");

// A message box with the page as parent, no icon, the single button OK.
void show_done_box(QWidget* parent, const QString& title, const QString& text, const QString& informative)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    box.setText(text);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// One bulleted line per error, so a voucher that fails several checks shows them all in a single
// box.
QString validation_text(const VoucherValidationError& e)
{
    QStringList lines;
    for (const QString& m : e.errors())
        lines << QStringLiteral("\u2022 ") + m;
    return lines.join(QLatin1Char('\n'));
}

// Adds in whole cents so that binary fractions do not pile up, and counts a negative amount as
// zero. The result is back in money units, not cents: 10.50, 2.50 and -3.00 give 1050 + 250 + 0 =
// 1300 cents, returned as 13.0.
double sum_cents(const QVector<Allocation>& list)
{
    qint64 cents = 0;
    for (const Allocation& a : list)
        cents += std::max<qint64>(0, to_cents(a.amount));
    return double(cents) / 100.0;
}

} // namespace

// The page is also the QObject parent, so this object is deleted along with the page it refers to.
// The engine is held by shared pointer.
VoucherFormPosting::VoucherFormPosting(VoucherEntryPage& page, std::shared_ptr<VoucherEngine> engine,
                                       AccountTree& tree, Form form)
    : QObject(&page), page_(page), engine_(std::move(engine)), tree_(tree), form_(std::move(form))
{
}

const VoucherEntryPage::Parts& VoucherFormPosting::ui() const { return page_.parts(); }

// The lines and the party and amount they were chosen for are dropped together; read_draft needs
// both before it attaches any allocation.
void VoucherFormPosting::reset_allocations()
{
    pending_allocations_.clear();
    alloc_for_.reset();
    ui().alloc_button->setText(QStringLiteral("\U0001F9FE  Allocate to bills\u2026  (Against Reference)"));
}

// Derived from the hand-over itself, with no separate flag: a callback or a non-empty prefill is
// enough. A custom post function alone does not count.
bool VoucherFormPosting::in_create_mode() const
{
    return bool(create_callback_) || !create_prefill_.empty();
}

// Does nothing when the page has no navigator, so callers need not check.
void VoucherFormPosting::return_to_origin()
{
    if (Navigator* nav = navigator_of(&page_))
        nav->return_from_voucher_edit();
}

// ---------------------------------------------------------------------------
// Posting

std::optional<VoucherDraft> VoucherFormPosting::read_draft()
{
    // Returns nullopt once the user has been told what is missing, so the caller just stops.
    // Failures inside the builders come out as exceptions instead and are shown by post().
    const QString type = page_.current_type();
    const QString date = page_.get_date_str();
    const QString narration = ui().narration_edit->text().trimmed();
    const QString reference = ui().reference_edit->text().trimmed();

    if (type == voucher_type::JOURNAL) {
        QVector<VoucherLine> lines;
        for (VoucherLineRow* row : ui().journal->rows()) {
            const double dr = row->dr_amount();
            const double cr = row->cr_amount();
            // A row with no amount on either side is skipped before its ledger is checked, so the
            // blank row at the end of the grid does not raise the missing ledger warning.
            if (to_cents(dr) <= 0 && to_cents(cr) <= 0)
                continue;
            const std::optional<qint64> lid = row->ledger_id();
            if (!lid) {
                QMessageBox::warning(&page_, QStringLiteral("Missing ledger"),
                                     QStringLiteral("Line %1: please select a ledger account.").arg(row->row_num()));
                return std::nullopt;
            }
            VoucherLine line;
            // A loaded line keeps what the grid does not show.
            if (edit_voucher_id_ && row->line_id() && loaded_lines_.contains(*row->line_id()))
                line = loaded_lines_.value(*row->line_id());
            // These assignments come after the copy from loaded_lines_ and overwrite it, because
            // the stored copy holds only the fields the grid does not show. For a new row they
            // fill an otherwise default line.
            line.ledger_id = *lid;
            line.ledger_name.clear();
            line.dr_amount = dr;
            line.cr_amount = cr;
            const QString note = row->narration()->text().trimmed();
            line.line_narration = note.isEmpty() ? QString() : note; // NULL, as posted
            lines.append(line);
        }
        VoucherDraft d = engine_->build_journal(date, lines, narration, reference);
        // Every voucher under edit is shown in the journal grid, whatever its type. The type it
        // was loaded with is put back here; otherwise an edited payment would be saved under the
        // type build_journal gives it.
        if (edit_voucher_id_ && !edit_voucher_type_.isEmpty())
            d.voucher_type = edit_voucher_type_;
        return d;
    }

    const std::optional<qint64> f1 = ui().field1_ledger->selected_id();
    const std::optional<qint64> f2 = ui().field2_ledger->selected_id();
    const double amount = ui().amount_edit->value();
    if (!f1) {
        QMessageBox::warning(&page_, QStringLiteral("Missing"), QStringLiteral("Please select ") + ui().field1_label->text());
        return std::nullopt;
    }
    if (!f2) {
        QMessageBox::warning(&page_, QStringLiteral("Missing"), QStringLiteral("Please select ") + ui().field2_label->text());
        return std::nullopt;
    }
    // Tested in whole cents rather than on the raw double, the same test the journal rows use.
    if (to_cents(amount) <= 0) {
        QMessageBox::warning(&page_, QStringLiteral("Missing"), QStringLiteral("Amount must be greater than zero."));
        return std::nullopt;
    }
    const double rate = page_.tax_rate_in_force();
    VoucherDraft d;
    // Sales and purchase pass the second field ahead of the first, while the other types pass the
    // first field first. Both ids have the same type, so the compiler will not notice a swap.
    if (type == voucher_type::SALES)
        d = engine_->build_sales(date, *f2, *f1, amount, rate, narration, reference);
    else if (type == voucher_type::PURCHASE)
        d = engine_->build_purchase(date, *f2, *f1, amount, rate, narration, reference);
    else if (type == voucher_type::PAYMENT)
        d = engine_->build_payment_with_tds(date, *f1, *f2, amount, page_.tds_in_force(), narration, reference);
    else if (type == voucher_type::RECEIPT)
        d = engine_->build_receipt(date, *f1, *f2, amount, narration, reference);
    else if (type == voucher_type::CONTRA) {
        d = engine_->build_contra(date, *f1, *f2, amount, narration);
        // The builder takes no reference; the typed cheque number stays.
        d.reference = reference;
    } else if (type == voucher_type::DEBIT_NOTE)
        d = engine_->build_debit_note(date, *f1, *f2, amount, rate, narration, reference);
    else if (type == voucher_type::CREDIT_NOTE)
        d = engine_->build_credit_note(date, *f1, *f2, amount, rate, narration, reference);
    else
        throw UserError(QStringLiteral("Unknown voucher type %1.").arg(type));

    // Allocations go along only if the party and amount are still those the dialog was accepted
    // with. Chosen for 5000.00 and then changed to 4500.00, the draft is built without them. Exact
    // comparison of the doubles works because both values are read from the same amount field.
    if ((type == voucher_type::RECEIPT || type == voucher_type::PAYMENT) && !pending_allocations_.isEmpty()
        && alloc_for_ && alloc_for_->first == *f1 && alloc_for_->second == amount)
        d.allocations = pending_allocations_;
    return d;
}

void VoucherFormPosting::post()
{
    // The permission check comes before anything is read from the form. An exception from the
    // engine skips the steps that leave the mode and clear the page, so the user's entries are
    // still there to correct after the message.
    if (!form_.may_write())
        return;
    try {
        post_journal_or_smart();
    } catch (const VoucherValidationError& e) {
        QMessageBox::critical(&page_, QStringLiteral("Validation Error"), validation_text(e));
    } catch (const std::exception& e) {
        QMessageBox::critical(&page_, QStringLiteral("Error"), error_text(e));
    }
}

// Takes one of three routes: a constrained update for a voucher with reconciled lines, a full
// update for any other voucher under edit, and a new post. The locked test has to come first,
// since a locked voucher also has an edit id and would otherwise get the full update.
void VoucherFormPosting::post_journal_or_smart()
{
    // Built for the locked route too, where the draft itself is not used but a row with an amount
    // and no ledger still stops the update.
    const std::optional<VoucherDraft> draft = read_draft();
    if (!draft)
        return;
    const QString narration = ui().narration_edit->text().trimmed();

    if (edit_voucher_id_ && locked_) {
        ConstrainedEdit edit;
        // Only rows that came from the stored voucher are sent. The narration goes along for each
        // of them, the ledger only when the line is not bank-cleared and the choice differs from
        // the ledger it was loaded with.
        for (VoucherLineRow* row : ui().journal->rows()) {
            if (!row->line_id())
                continue;
            edit.line_narrations.insert(*row->line_id(), row->narration()->text().trimmed());
            const std::optional<qint64> lid = row->ledger_id();
            if (!row->cleared() && lid && lid != row->orig_ledger_id())
                edit.ledger_changes.insert(*row->line_id(), *lid);
        }
        edit.narration = narration;
        edit.reference = ui().reference_edit->text().trimmed();
        engine_->update_voucher_constrained(*edit_voucher_id_, edit);
        QMessageBox::information(&page_, QStringLiteral("Updated"),
                                 QStringLiteral("\u270E  %1 updated (party / details).\nDate & amount unchanged "
                                                "\u2014 reconciliation preserved.")
                                     .arg(edit_voucher_number_));
        exit_edit_mode();
        page_.clear();
        return_to_origin();
        return;
    }

    if (edit_voucher_id_) {
        // read_draft returns from its journal branch before it reaches the pending allocations, so
        // the settlements must be read from the books and set here, before update_voucher is
        // called with the draft.
        VoucherDraft d = *draft;
        // The voucher's settlements are applied again as they stand.
        d.allocations = BillWiseEngine(engine_->db, engine_->company_id).voucher_allocations(*edit_voucher_id_);
        const PostedVoucher pv = engine_->update_voucher(*edit_voucher_id_, d);
        // The type is taken from the saved voucher, because the page's current type during an edit
        // is journal.
        Q_EMIT page_.voucher_posted(pv.voucher_number, pv.voucher_type, pv.total_amount);
        show_done_box(&page_, QStringLiteral("Updated"),
                      QStringLiteral("\u270E  %1 updated\n%2").arg(pv.voucher_number, fmt_money(pv.total_amount)),
                      narration.isEmpty() ? pv.voucher_type : narration);
        exit_edit_mode();
        page_.clear();
        return_to_origin();
        return;
    }

    // A supplier bill the books hold already is named; the user chooses.
    const std::optional<PostedVoucher> pv =
        page_parts::post_asking_same_bill(&page_, *draft, [this](const VoucherDraft& d) {
            // A caller of create mode may supply its own way to post; without one the engine posts
            // directly. Either way the post goes through the same-bill question.
            return create_post_ ? create_post_(d) : engine_->post(d);
        });
    // An empty result means nothing was posted: the form and its mode stay as they are.
    if (pv)
        after_new_post(*pv, *draft);
}

void VoucherFormPosting::after_new_post(const PostedVoucher& pv, const VoucherDraft& draft)
{
    // Read now because the page is cleared further down. The form must still hold the posted entry
    // when this function is called.
    const QString narration = ui().narration_edit->text().trimmed();
    Q_EMIT page_.voucher_posted(pv.voucher_number, page_.current_type(), pv.total_amount);

    // A bill that is gone refuses the whole post, but an allocation can still
    // be dropped without one (the party left the debtors group): say so when
    // it did not land as chosen.
    QString bill_warning;
    // Only the totals are compared, not which bills were settled. With 600.00 and 400.00 chosen
    // and only 600.00 stored, 60000 differs from 100000 cents and the warning appears. A failure
    // to read them back also becomes a warning, since the voucher is already posted.
    if (!draft.allocations.isEmpty()) {
        try {
            const QVector<Allocation> stored =
                BillWiseEngine(engine_->db, engine_->company_id).voucher_allocations(pv.voucher_id);
            if (to_cents(sum_cents(stored)) != to_cents(sum_cents(draft.allocations)))
                bill_warning = QStringLiteral("The bill allocation was not recorded; the voucher stands on account. "
                                              "Check the party's bills before allocating again.");
        } catch (const std::exception& e) {
            bill_warning = QStringLiteral("The bill allocation could not be checked: ") + error_text(e);
        }
    }
    const QString done_text =
        QStringLiteral("\u2713  %1\n%2").arg(pv.voucher_number, fmt_money(pv.total_amount));
    // The warning is shown whatever the after_post_toast preference says; that preference, on by
    // default, governs only the plain success box.
    if (!bill_warning.isEmpty())
        QMessageBox::warning(&page_, QStringLiteral("Posted with a warning"),
                             done_text + QStringLiteral("\n\n") + bill_warning);
    else if (prefs().get(QStringLiteral("after_post_toast"), true).toBool())
        show_done_box(&page_, QStringLiteral("Posted"), done_text, narration.isEmpty() ? page_.current_type() : narration);

    // The callback is copied first because exit_create_mode sets the member to null. Create mode
    // is already over when the callback runs, and whatever it throws is caught here: the voucher
    // exists by then, so a failure is reported and the page is still cleared and left.
    if (create_callback_) {
        VoucherFormPage::PostCallback callback = create_callback_;
        exit_create_mode();
        try {
            callback(pv);
        } catch (const std::exception& e) {
            QMessageBox::warning(&page_, QStringLiteral("Post-link failed"), error_text(e));
        } catch (...) {
            QMessageBox::warning(&page_, QStringLiteral("Post-link failed"), QStringLiteral("Unknown error."));
        }
        page_.clear();
        return_to_origin();
        return;
    }
    page_.clear();
}

// ---------------------------------------------------------------------------
// Edit mode

bool VoucherFormPosting::load_for_edit(qint64 voucher_id)
{
    // The checks that can refuse come first and change nothing, so a missing or cancelled voucher
    // leaves the form and its current mode as they were.
    if (!form_.may_write())
        return false;
    const std::optional<VoucherForEdit> v = engine_->voucher_for_edit(voucher_id);
    if (!v) {
        QMessageBox::warning(&page_, QStringLiteral("Not found"), QStringLiteral("Voucher %1 not found.").arg(voucher_id));
        return false;
    }
    if (v->voucher.cancelled) {
        QMessageBox::warning(&page_, QStringLiteral("Cannot edit"),
                             QStringLiteral("Voucher %1 is cancelled.").arg(v->voucher.voucher_number));
        return false;
    }
    // A document still being read no longer has a form to fill.
    form_.moved_on();
    // Edit mode replaces create mode: its hand-over is dropped.
    if (in_create_mode())
        exit_create_mode();

    // One reconciled line is enough to lock the whole voucher: with three lines and a clearing
    // date on one, date and amounts are fixed for all three.
    bool locked = false;
    for (const VoucherForEdit::Line& l : v->lines)
        locked = locked || !l.cleared_date.isEmpty();
    edit_voucher_id_ = voucher_id;
    edit_voucher_number_ = v->voucher.voucher_number;
    edit_voucher_type_ = v->voucher.voucher_type;
    // The lock of a voucher edited before this one is lifted while the grid is emptied and
    // refilled; the new lock is set only once all rows are in place.
    locked_ = false;
    ui().journal->set_rows_locked(false);
    page_.select_type(voucher_type::JOURNAL);
    ui().journal->clear_rows();

    ui().date_edit->setDate(QDate::fromString(v->voucher.voucher_date, QStringLiteral("yyyy-MM-dd")));
    ui().narration_edit->setText(v->voucher.narration);
    ui().reference_edit->setText(v->voucher.reference);

    loaded_lines_.clear();
    for (const VoucherForEdit::Line& loaded : v->lines) {
        const VoucherLine& l = loaded.line;
        VoucherLineRow* row = ui().journal->add_row();
        row->ledger_search()->set_ledger(l.ledger_name);
        const double dr = l.dr_amount;
        const double cr = l.cr_amount;
        // Index 0 of the toggle is debit and index 1 credit. A line with no debit lands on the
        // credit side, even when its credit is zero.
        if (dr > 0) {
            row->type_toggle()->setCurrentIndex(0);
            row->amount_edit()->setValue(dr);
        } else {
            row->type_toggle()->setCurrentIndex(1);
            row->amount_edit()->setValue(cr);
        }
        row->narration()->setText(l.line_narration);
        // The line id ties the row to its stored line: read_draft uses it to find the hidden
        // fields, and the constrained update to address the line. The original ledger id is what a
        // changed ledger is later detected against.
        row->set_line_id(loaded.id);
        row->set_orig_ledger_id(l.ledger_id);
        row->set_cleared(!loaded.cleared_date.isEmpty());

        // What the grid does not show, kept for the update.
        VoucherLine kept;
        kept.cost_centre = l.cost_centre;
        kept.bill_ref = l.bill_ref;
        kept.is_tax_line = l.is_tax_line;
        kept.tax_type = l.tax_type;
        kept.tax_rate = l.tax_rate;
        loaded_lines_.insert(loaded.id, kept);
    }
    form_.update_balance();

    locked_ = locked;
    ui().date_edit->setEnabled(!locked);
    if (locked) {
        // Amount and side are disabled on every row, but the ledger only on rows that are
        // themselves cleared, so the party on the uncleared side can still be changed.
        for (VoucherLineRow* row : ui().journal->rows()) {
            row->amount_edit()->setEnabled(false);
            row->type_toggle()->setEnabled(false);
            if (row->cleared())
                row->ledger_search()->setEnabled(false);
        }
    }
    ui().journal->set_rows_locked(locked);

    QString banner = QStringLiteral("\u270E Editing  %1  \u00B7  %2")
                         .arg(edit_voucher_number_, QString(edit_voucher_type_).replace(QLatin1Char('_'), QLatin1Char(' ')));
    if (locked)
        banner += QStringLiteral("   \U0001F512 Bank-reconciled \u2014 date & amount locked; change party / details only");
    ui().edit_banner_label->setText(banner);
    ui().edit_banner->show();
    ui().delete_edit_button->show();
    ui().post_button->setText(QStringLiteral("Update Voucher  (Ctrl+S)"));
    // The type controls are hidden because the voucher keeps the type it was loaded with;
    // exit_edit_mode shows them again.
    ui().header_strip->hide();
    ui().type_frame->hide();
    form_.follow_permissions();
    return true;
}

// Undoes the mode but leaves the loaded values in the fields. Without the page_.clear() that its
// callers run next, the old voucher would sit there as a new entry, and posting it would book it a
// second time.
void VoucherFormPosting::exit_edit_mode()
{
    edit_voucher_id_.reset();
    edit_voucher_number_.clear();
    edit_voucher_type_.clear();
    loaded_lines_.clear();
    locked_ = false;
    ui().journal->set_rows_locked(false);
    ui().date_edit->setEnabled(true);
    ui().edit_banner->hide();
    ui().post_button->setText(POST_CAPTION);
    ui().header_strip->show();
    ui().type_frame->show();
}

void VoucherFormPosting::cancel_edit()
{
    // Also serves as the way out of create mode, and does nothing in plain entry. Which mode it
    // was is noted first, because the exit call wipes the state that tells.
    const bool editing = edit_voucher_id_.has_value();
    if (!editing && !in_create_mode())
        return;
    if (editing)
        exit_edit_mode();
    else
        exit_create_mode();
    page_.clear();
    page_.select_type(voucher_type::PAYMENT);
    return_to_origin();
}

void VoucherFormPosting::delete_from_edit()
{
    if (!edit_voucher_id_)
        return;
    if (!form_.may_write())
        return;
    // The voucher is not erased but cancelled in the engine with the reason given. Backing out of
    // the reason prompt, or a failure in the engine, leaves the form in edit mode with its
    // contents intact.
    const qint64 id = *edit_voucher_id_;
    const QString name = edit_voucher_number_.isEmpty() ? QStringLiteral("#%1").arg(id) : edit_voucher_number_;
    const std::optional<QString> reason = page_parts::ask_cancel_reason(&page_, name);
    if (!reason)
        return;
    try {
        engine_->cancel_voucher(id, *reason);
    } catch (const std::exception& e) {
        QMessageBox::critical(&page_, QStringLiteral("Cancel failed"), error_text(e));
        return;
    }
    exit_edit_mode();
    page_.clear();
    page_.select_type(voucher_type::PAYMENT);
    return_to_origin();
}

// ---------------------------------------------------------------------------
// Create mode

void VoucherFormPosting::prefill_for_create(const VoucherPrefill& prefill,
                                            VoucherFormPage::PostCallback on_post_callback,
                                            const QString& banner_text, VoucherFormPage::PostFn post)
{
    if (!form_.may_write())
        return;
    form_.moved_on();
    // Create mode replaces edit mode and starts from an empty form.
    if (edit_voucher_id_)
        exit_edit_mode();
    if (in_create_mode())
        exit_create_mode();
    // Leaving the old modes and clearing the page come before the new hand-over is stored, since
    // exit_create_mode would wipe the callback, post function and prefill just set.
    page_.clear();
    create_callback_ = std::move(on_post_callback);
    create_post_ = std::move(post);
    create_prefill_ = prefill;
    if (!banner_text.isEmpty()) {
        ui().edit_banner_label->setText(banner_text);
        ui().edit_banner->show();
        ui().delete_edit_button->hide();
        ui().header_strip->hide();
    }
    ui().post_button->setText(POST_CAPTION);
    // Selected last, when the prefill and callback are in place and in_create_mode() already
    // answers true. A prefill that names no type opens as a journal.
    page_.select_type(prefill.voucher_type.isEmpty() ? voucher_type::JOURNAL : prefill.voucher_type);
}

// Does nothing without a prefill. It reads the stored copy and leaves it in place, so it can be
// run again for another type and fill that type's fields.
void VoucherFormPosting::apply_create_prefill()
{
    if (create_prefill_.empty())
        return;
    const VoucherPrefill& p = create_prefill_;
    if (p.voucher_date.isValid())
        ui().date_edit->setDate(p.voucher_date);
    const QString& narration = p.narration;
    ui().narration_edit->setText(narration);
    ui().reference_edit->setText(p.reference);
    const QString& party = p.party_ledger_name;
    // An infinite or NaN amount becomes zero and is then left out by the checks below, so it does
    // not reach an amount field.
    const double amount = std::isfinite(p.party_amount) ? p.party_amount : 0.0;
    // An empty side counts as debit, and so does DR in upper or lower case; any other text means
    // credit.
    const bool debit = p.party_side.isEmpty() || p.party_side.compare(u"DR", Qt::CaseInsensitive) == 0;

    if (page_.current_type() == voucher_type::JOURNAL) {
        ui().journal->clear_rows();
        if (!party.isEmpty() && to_cents(amount) > 0) {
            VoucherLineRow* row = ui().journal->add_row();
            row->ledger_search()->set_ledger(party);
            row->type_toggle()->setCurrentIndex(debit ? 0 : 1);
            row->amount_edit()->setValue(amount);
            row->narration()->setText(narration);
        }
        // A blank row always follows, ready for the other side. Without a party or a positive
        // amount it is the only row.
        ui().journal->add_row();
        form_.update_balance();
        return;
    }
    // Field 0 means the type has no party field and the name is not filled in; 1 is the first
    // ledger field and any other value the second.
    const int field = page_.party_field_for_type(page_.current_type());
    if (!party.isEmpty() && field != 0)
        (field == 1 ? ui().field1_ledger : ui().field2_ledger)->set_ledger(party);
    if (to_cents(amount) > 0)
        ui().amount_edit->setValue(amount);
    form_.update_balance();
}

// Drops the whole hand-over, so a caller that still needs the callback must copy it beforehand.
// The multi-party button is shown again only for payments and receipts, the types its dialog
// accepts.
void VoucherFormPosting::exit_create_mode()
{
    create_callback_ = nullptr;
    create_post_ = nullptr;
    create_prefill_ = {};
    ui().edit_banner->hide();
    ui().header_strip->show();
    ui().type_frame->show();
    ui().multi_party_button->setVisible(page_.current_type() == voucher_type::PAYMENT || page_.current_type() == voucher_type::RECEIPT);
}

// ---------------------------------------------------------------------------
// Bill allocation

void VoucherFormPosting::open_alloc_dialog()
{
    if (!form_.may_write())
        return;
    // Party and amount are read from the fields read_draft uses for a receipt or payment, so the
    // pair remembered below can match at posting.
    const std::optional<qint64> party = ui().field1_ledger ? ui().field1_ledger->selected_id() : std::nullopt;
    const double amount = ui().amount_edit->value();
    if (!party) {
        QMessageBox::warning(&page_, QStringLiteral("Select a party"),
                             QStringLiteral("Choose the party first, then allocate against their bills."));
        return;
    }
    if (to_cents(amount) <= 0) {
        QMessageBox::warning(&page_, QStringLiteral("Enter an amount"),
                             QStringLiteral("Enter the receipt/payment amount before allocating."));
        return;
    }
    try {
        // Bills are settled only on the party group the voucher type settles.
        const QString group = BillWiseEngine(engine_->db, engine_->company_id).party_group(*party);
        const QString wanted = page_.current_type() == voucher_type::RECEIPT ? bill_wise::DEBTORS : bill_wise::CREDITORS;
        if (group != wanted) {
            QMessageBox::warning(&page_, QStringLiteral("No bills to allocate"),
                                 page_.current_type() == voucher_type::RECEIPT
                                     ? QStringLiteral("Bills are allocated on a receipt from a Sundry Debtors party.")
                                     : QStringLiteral("Bills are allocated on a payment to a Sundry Creditors party."));
            return;
        }
        const QString party_name = ui().field1_ledger->search()->text();
        BillAllocationDialog dialog(engine_->db, engine_->company_id, *party, party_name, amount, &page_);
        // Closing the dialog without accepting keeps any earlier allocation and its caption.
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The lines are only held here and reach the books with the voucher. The party and amount
        // are stored beside them so that read_draft can tell when they no longer fit.
        pending_allocations_ = dialog.allocation_lines();
        alloc_for_ = std::make_pair(*party, amount);
        int n = 0;
        double total = 0.0;
        // The caption counts only lines tied to a bill. Lines of 600.00 and 300.00 with a bill and
        // 100.00 without one read as 2 bills and 900.00.
        for (const Allocation& a : pending_allocations_) {
            if (a.bill_ref_id) {
                ++n;
                total += a.amount;
            }
        }
        ui().alloc_button->setText(n > 0 ? QStringLiteral("\U0001F9FE  %1 bill(s) allocated \u00B7 %2  (edit)")
                                        .arg(n)
                                        .arg(fmt_money(round2(total)))
                                  : QStringLiteral("\U0001F9FE  On-account (no bill)  (edit)"));
    } catch (const std::exception& e) {
        QMessageBox::critical(&page_, QStringLiteral("Allocation error"), error_text(e));
    }
}

// ---------------------------------------------------------------------------
// Multi-party voucher

void VoucherFormPosting::open_multi_party_dialog()
{
    const QString vtype = page_.current_type();
    if (vtype != voucher_type::PAYMENT && vtype != voucher_type::RECEIPT)
        return;
    // Refused in create mode because a voucher posted from this dialog is handled by the lambda
    // below, which does not run the create callback.
    if (in_create_mode() || !form_.may_write())
        return;
    const std::optional<qint64> bank = ui().field2_ledger ? ui().field2_ledger->selected_id() : std::nullopt;
    MultiPartyVoucherDialog dialog(*engine_, tree_, vtype, page_.get_date_str(), bank, page_.party_ledgers(), page_.bank_cash(),
                                   page_.calculator(), &page_);
    // The type is captured by value when the dialog opens, so the signal reports the type the
    // dialog was opened for, whatever the page shows by then.
    QObject::connect(&dialog, &MultiPartyVoucherDialog::posted, this, [this, vtype](const PostedVoucher& pv) {
        Q_EMIT page_.voucher_posted(pv.voucher_number, vtype, pv.total_amount);
        page_.clear();
    });
    dialog.exec();
}
