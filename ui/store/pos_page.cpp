/*
 * Runs the counter: lines gathered in a cart are priced by the back end, posted as a sale for one
 * tender, and later closed into the books by date. The cart vector is the source for the table,
 * the quote and the posted lines, so code that changes it calls render_cart or refresh afterwards.
 * The posting handlers share one order: check the permission, do the work with failures caught,
 * refresh the page, then report. InvoiceDialog gathers lines the same way but posts nothing
 * itself; new_invoice reads its values and does the posting.
 */
#include "ui/store/pos_page.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/theme.h"
#include "ui/store/list_page_parts.h"
#include "ui/store/store_widgets.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace store {

namespace {

const QString POS_SALE_TITLE = QStringLiteral("Sale");
const QString POS_CLOSE_TITLE = QStringLiteral("Close day");
const QString POS_INVOICE_TITLE = QStringLiteral("Invoice");

QString pos_day_close_text(const DayClose& d)
{
    // The seven texts go into one arg() call, which replaces the markers in a single pass, so a
    // voucher number containing a percent sign and digit is not expanded again. The tender keys
    // must match the texts in tender_combo, since on_complete records sales under those.
    return QStringLiteral("Daily invoice %1\nSubtotal %2  Tax %3\nCash %4  Card %5  UPI %6\n"
                          "Outstanding (card/UPI to settle): %7")
        .arg(d.voucher_no, fmt_amount(d.subtotal), fmt_amount(d.tax), fmt_amount(d.tenders.value(QStringLiteral("CASH"))),
             fmt_amount(d.tenders.value(QStringLiteral("CARD"))), fmt_amount(d.tenders.value(QStringLiteral("UPI"))),
             fmt_amount(d.outstanding));
}

} // namespace

// ------------------------------------------------------------------ invoice dialog

InvoiceDialog::InvoiceDialog(const QVector<PickerItem>& items, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New invoice"));
    setMinimumWidth(540);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cust = new QLineEdit;
    cust->setPlaceholderText(QStringLiteral("Customer name"));
    phone_edit = new QLineEdit;
    email_ = new QLineEdit;
    terms_edit = new QLineEdit;
    // Accepts 0.00 to 1000000000.00; the lower limit comes from number_box's default.
    credit = number_box(1000000000);
    form->addRow(widgets::make_label(QStringLiteral("Customer"), true), cust);
    form->addRow(widgets::make_label(QStringLiteral("Phone")), phone_edit);
    form->addRow(widgets::make_label(QStringLiteral("Email")), email_);
    form->addRow(widgets::make_label(QStringLiteral("Terms")), terms_edit);
    form->addRow(widgets::make_label(QStringLiteral("Credit limit")), credit);
    root->addLayout(form);

    // The editor sets up entry_row and tbl, which on_add then reads and draws into, and returns
    // the button that creates the invoice. The callbacks capture this, so they see the lines as
    // they stand at the click.
    ok_btn = add_lines_editor(
        this, root, entry_row, tbl, true, items,
        {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Price"), QStringLiteral("Amount")},
        QStringLiteral("Create"), [this] { on_add(); }, [this] { on_ok(); });
    // A fixed minimum would let the entry row overlap; never below its needs.
    setMinimumWidth(std::max(540, root->minimumSize().width()));
}

void InvoiceDialog::on_add()
{
    // When take_line accepts nothing, the lines are unchanged and no redraw is needed.
    if (take_line(entry_row, line_entries))
        render_lines(tbl, line_entries, true, true);
}

void InvoiceDialog::on_ok()
{
    // A name of blanks counts as empty, because values() would trim it to nothing. Returning
    // without accept() keeps the dialog open with its lines intact.
    if (cust->text().trimmed().isEmpty() || line_entries.isEmpty()) {
        store_message(this, QMessageBox::Warning, POS_INVOICE_TITLE, QStringLiteral("Customer and at least one line required."));
        return;
    }
    accept();
}

// The initialiser follows the field order of Values, and the first four are all strings, so
// swapping two of them would still compile. Labels and table formatting stay behind: sale_lines
// converts the entries to what the back end takes.
InvoiceDialog::Values InvoiceDialog::values() const
{
    return {cust->text().trimmed(), phone_edit->text().trimmed(),  email_->text().trimmed(),
            terms_edit->text().trimmed(), credit->value(),         sale_lines(line_entries)};
}

// ------------------------------------------------------------------ page

POSPage::POSPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent)
    : StoreSalesPage(store_sales, store_engine, parent)
{
    // Opening belongs in this constructor's body. Virtual calls made during a base constructor do
    // not reach this class's overrides, and the members with a nullptr initialiser would be reset
    // after such a call.
    open_page();
}

void POSPage::build_page()
{
    auto* root = page_root(this, 8);

    QHBoxLayout* header = title_row(root, TITLE);
    invoice_chip = chip_btn(QStringLiteral("F2  New invoice"), QStringLiteral("F2 \u2014 Named-customer invoice"),
                             [this] { new_invoice(); });
    close_chip = chip_btn(QStringLiteral("F4  Close day"), QStringLiteral("F4 \u2014 Post the day's counter sales"),
                           [this] { on_close_day(); });
    header->addWidget(invoice_chip);
    header->addWidget(close_chip);

    auto* entry = new QHBoxLayout;
    // Assigning the whole EntryRow also updates item_combo, qty_spin and price_spin, which are
    // references into it.
    entry_row = make_entry_row(entry, true, QStringLiteral("+ add"), QStringLiteral("Add to cart (Enter)"),
                            [this] { add_to_cart(); });
    root->addLayout(entry);

    cart_tbl = make_lines_table({QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Price"),
                                  QStringLiteral("Amount")});
    cart_tbl->setSelectionBehavior(QAbstractItemView::SelectRows);
    root->addWidget(cart_tbl, 1);

    auto* pay = new QHBoxLayout;
    totals = new QLabel(QStringLiteral("Subtotal 0.00   Tax 0.00   Total 0.00"));
    totals->setStyleSheet(QStringLiteral("font-weight:bold;"));
    pay->addWidget(totals);
    pay->addStretch();
    pay->addWidget(widgets::make_label(QStringLiteral("Tender")));
    tender_combo = new QComboBox;
    // One tender pays the whole sale; nothing is left on account.
    tender_combo->addItems({QStringLiteral("CASH"), QStringLiteral("CARD"), QStringLiteral("UPI")});
    pay->addWidget(tender_combo);
    pay->addWidget(chip_btn(QStringLiteral("Clear"), QStringLiteral("Empty the cart"), [this] { clear_cart(); }));
    complete_btn = new QPushButton(QStringLiteral("\u2714  Complete sale"));
    complete_btn->setObjectName(QStringLiteral("btn_primary"));
    connect(complete_btn, &QPushButton::clicked, this, [this] { on_complete(); });
    pay->addWidget(complete_btn);
    root->addLayout(pay);

    status_note = add_status_line(root);

    // The shortcuts are not kept in members, so apply_permissions cannot switch them off. That is
    // why the handlers behind F2 and F4 check the permission themselves.
    const auto bind = [this](const QKeySequence& key, void (POSPage::*slot)()) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this, slot] { (this->*slot)(); });
    };
    bind(QKeySequence(Qt::Key_F2), &POSPage::new_invoice);
    bind(QKeySequence(Qt::Key_F4), &POSPage::on_close_day);
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both need a
    // binding.
    bind(QKeySequence(Qt::Key_Return), &POSPage::add_to_cart);
    bind(QKeySequence(Qt::Key_Enter), &POSPage::add_to_cart);
}

void POSPage::apply_permissions()
{
    // Covers the three buttons that post. Filling or clearing the cart stays possible without the
    // permission, as neither stores anything.
    const bool allowed = can_post(*this, se);
    invoice_chip->setEnabled(allowed);
    close_chip->setEnabled(allowed);
    complete_btn->setEnabled(allowed);
}

// Keeps the cart: the picker is refilled from the store, then the same lines are drawn and quoted
// again. After a sale the cart must therefore be emptied before this runs.
void POSPage::refresh()
{
    load_items();
    render_cart();
    status_note->setText(QStringLiteral("Counter receivable (card/UPI awaiting payout): ") +
                     fmt_amount(ss.counter_receivable_balance()) +
                     QStringLiteral("   \u00B7   F2 invoice \u00B7 F4 close day"));
}

void POSPage::load_items()
{
    // The new list is kept in items_ first, and the picker is then filled from that member.
    items_ = picker_items(se.s);
    fill_picker(entry_row, items_);
}

void POSPage::add_to_cart()
{
    if (take_line(entry_row, cart))
        render_cart();
}

void POSPage::clear_cart()
{
    cart.clear();
    render_cart();
}

// Table and totals are redrawn together from the cart, so they cannot drift apart. An empty cart
// is quoted as well, which resets the totals after Clear or a finished sale.
void POSPage::render_cart()
{
    render_lines(cart_tbl, cart, true, true);
    // The back end's own figures, so the tender equals what it stores.
    const Quote q = ss.quote(sale_lines(cart));
    totals->setText(QStringLiteral("Subtotal %1   Tax %2   Total %3")
                         .arg(fmt_amount(q.subtotal), fmt_amount(q.tax), fmt_amount(q.total)));
}


// Posts the cart as one sale paid in full by the chosen tender. The order matters: the cart is
// cleared only after post_or_tell reports success, and the message comes after the refresh.
void POSPage::on_complete()
{
    if (cart.isEmpty()) {
        seams.tell(this, QMessageBox::Information, POS_SALE_TITLE, QStringLiteral("Cart is empty."));
        return;
    }
    if (!may_post(*this, se, seams, POS_SALE_TITLE))
        return;
    const QString tender = tender_combo->currentText();
    CounterSale sale;
    // A failure stores nothing: the cart stays for a retry.
    if (!post_or_tell(this, seams, POS_SALE_TITLE, [&] {
            // The lines are quoted again at the moment of posting, and that total becomes the
            // tender amount. With a quote of 118.00 and CARD chosen, the sale is recorded with one
            // tender, CARD 118.00.
            const QVector<SaleLine> lines = sale_lines(cart);
            const Quote q = ss.quote(lines);
            sale = ss.record_counter_sale(lines, {{tender, q.total}}, seams.today_text());
        }))
        return;
    // Cleared before the refresh, which would otherwise draw and quote the lines just sold.
    cart.clear();
    refresh_after_posting(this, status_note, seams, [this] { refresh(); });
    seams.tell(this, QMessageBox::Information, POS_SALE_TITLE,
             QStringLiteral("Sale recorded \u00B7 ") + fmt_amount(sale.total) + QStringLiteral(" (") + tender +
                 QStringLiteral(")"));
}

// Closes the open counter dates up to the list read for today, so days left open earlier are
// caught up too. Reading that list has its own try: if it fails, nothing is closed and the error
// is shown.
void POSPage::on_close_day()
{
    if (!may_post(*this, se, seams, POS_CLOSE_TITLE))
        return;
    const QString today = seams.today_text();
    QStringList dates;
    try {
        dates = open_counter_dates(se.s, today);
    } catch (const std::exception& e) {
        seams.tell(this, QMessageBox::Information, POS_CLOSE_TITLE, error_text(e));
        return;
    }
    // Nothing open anywhere: the back end says so for today.
    if (dates.isEmpty())
        dates << today;
    QStringList closed, failed;
    // Each date has its own try, so one failure does not stop the rest. With three dates where the
    // second fails, closed holds two texts and failed one, each led by its date; a single date is
    // shown without that prefix.
    for (const QString& date : dates) {
        try {
            const DayClose d = ss.close_day(date);
            closed << (dates.size() == 1 ? pos_day_close_text(d) : date + QLatin1Char('\n') + pos_day_close_text(d));
        } catch (const std::exception& e) {
            failed << (dates.size() == 1 ? error_text(e) : date + QStringLiteral(": ") + error_text(e));
        }
    }
    // Refreshes once after the loop, and just when something was closed. A mixed result gives two
    // messages, successes first.
    if (!closed.isEmpty())
        refresh_after_posting(this, status_note, seams, [this] { refresh(); });
    if (!closed.isEmpty())
        seams.tell(this, QMessageBox::Information, QStringLiteral("Day closed"), closed.join(QStringLiteral("\n\n")));
    if (!failed.isEmpty())
        seams.tell(this, QMessageBox::Information, POS_CLOSE_TITLE, failed.join(QLatin1Char('\n')));
}

void POSPage::new_invoice()
{
    if (!may_post(*this, se, seams, POS_INVOICE_TITLE))
        return;
    // Checked before the dialog opens, since without an active item the user could not add the
    // line it requires.
    if (!has_active_item(se.s)) {
        seams.tell(this, QMessageBox::Information, POS_INVOICE_TITLE, QStringLiteral("Add items first (Inventory \u00B7 F2)."));
        return;
    }
    // The dialog lives on the stack, so its values are copied out below while it still exists.
    InvoiceDialog dialog(picker_items(se.s), this);
    if (seams.run(dialog) != QDialog::Accepted)
        return;
    const InvoiceDialog::Values d = dialog.values();
    Invoice inv;
    if (!post_or_tell(this, seams, POS_INVOICE_TITLE, [&] {
            // A known customer keeps its own ledger; only a new name is added.
            std::optional<PartyChoice> known = customer_named(se.s, d.customer);
            // Three cases. A known customer with a ledger is invoiced on it, and the typed phone,
            // email, terms and limit are not passed on. An unknown name goes through add_customer
            // with those fields. A known customer without a ledger takes that path too, but keeps
            // the id already found and gets no create entry in the audit.
            qint64 ledger = 0;
            if (known && !known->ledger_id.isNull()) {
                ledger = known->ledger_id.toLongLong();
            } else {
                CustomerFields f;
                f.phone = d.phone;
                f.email = d.email;
                f.terms = d.terms;
                f.credit_limit = d.credit_limit;
                ledger = ss.add_customer(d.customer, f).ledger_id;
                if (!known) {
                    // add_customer's result is used for the ledger alone, so the customer is
                    // looked up again by name to get the id for the audit entry and the invoice.
                    known = customer_named(se.s, d.customer);
                    if (known)
                        audit(QStringLiteral("create"), QStringLiteral("store_customer"), known->id,
                              QStringLiteral("Customer ") + d.customer);
                }
            }
            // The customer id is optional: if the second lookup found nobody, the invoice is still
            // created on the ledger, with no id attached.
            inv = ss.create_invoice(ledger, d.lines, seams.today_text(),
                                    known ? std::optional<qint64>(known->id) : std::nullopt);
        }))
        return;
    refresh_after_posting(this, status_note, seams, [this] { refresh(); });
    seams.tell(this, QMessageBox::Information, POS_INVOICE_TITLE,
             inv.invoice_no + QStringLiteral(" \u00B7 total ") + fmt_amount(inv.total));
}

} // namespace store
