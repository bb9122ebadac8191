/*
 * Lets a user book goods returned by a customer (credit note) or sent back to a supplier (debit
 * note), and lists the sale returns already made. Both dialogs share a line builder that collects
 * entries and refuses to close with OK while there are none; each adds its own party and date
 * fields on top and turns the input into a plain values struct. The page checks permission and
 * required master data, opens the dialog, and hands its values to the sales or purchasing engine
 * through one shared posting helper. Dialogs never write to the store themselves; posting happens
 * in the page's callbacks after the dialog is accepted, and the list is reloaded afterwards.
 */
#include "ui/store/returns_page.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/store/store_widgets.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace store {

namespace {

const QString RETURNS_SALE_TITLE = QStringLiteral("Sale return");
const QString RETURNS_PURCHASE_TITLE = QStringLiteral("Purchase return");

SmartDateEdit* returns_dated_today()
{
    auto* d = new SmartDateEdit(date_format::local_today());
    d->setDisplayFormat(date_format::qt_format());
    return d;
}

// Both returns alike: the dialog is dated today and run; on OK `post` books
// its values, and the note it made is told (`note` titles the box, `told`
// gives its text) before the list reloads.
template <class Dialog, class Post, class Told>
void returns_post_dialog(ReturnsPage& page, Dialog& dialog, const QString& title, Post post, const QString& note,
                         Told told)
{
    // Replaces the date the dialog's constructor put in, so the page's seams decide what "today"
    // is. It has to come before run, or it would overwrite the user's choice.
    dialog.date_edit->setDate(page.seams.now());
    if (page.seams.run(dialog) != QDialog::Accepted)
        return;
    const typename Dialog::Values v = dialog.values();
    // Declared outside the lambda so the result outlives the guarded call and can be passed to
    // told. The result type of post must therefore be default-constructible and assignable.
    decltype(post(v)) posted;
    // When posting does not succeed, the function stops here: no success box is shown and the list
    // is not reloaded.
    if (!post_or_tell(&page, page.seams, title, [&] { posted = post(v); }))
        return;
    page.seams.tell(&page, QMessageBox::Information, note, told(posted));
    refresh_after_posting(&page, page.status_note, page.seams, [&page] { page.refresh(); });
}

} // namespace

// ------------------------------------------------------------------ line builder

LineBuilder::LineBuilder(const QString& title, const QVector<PickerItem>& items, bool with_price, QWidget* parent)
    : QDialog(parent), with_price_(with_price)
{
    setWindowTitle(title);
    setMinimumWidth(520);
    root = new QVBoxLayout(this);
    top = new QFormLayout;
    // The form goes into the layout while still empty, so it sits above the lines editor; derived
    // constructors fill it afterwards through top.
    root->addLayout(top);
    const QStringList headers = with_price ? QStringList{QStringLiteral("Item"), QStringLiteral("Qty"),
                                                         QStringLiteral("Price")}
                                           : QStringList{QStringLiteral("Item"), QStringLiteral("Qty")};
    ok_btn = add_lines_editor(this, root, entry_row, tbl, with_price, items, headers, QStringLiteral("Save"),
                               [this] { on_add(); }, [this] { on_ok(); });
    // A fixed minimum would let the entry row overlap; never below its needs.
    setMinimumWidth(std::max(520, root->minimumSize().width()));
}

void LineBuilder::on_add()
{
    // The table is redrawn from line_entries when take_line reports that the entry row gave a
    // line; otherwise both stay as they are. line_entries is what the values methods read, the
    // table is just its picture.
    if (take_line(entry_row, line_entries))
        render_lines(tbl, line_entries, with_price_, false);
}

void LineBuilder::on_ok()
{
    // An accepted dialog carries at least one line through this check, so the posting code does
    // not test for an empty list again.
    if (line_entries.isEmpty()) {
        store_message(this, QMessageBox::Warning, QStringLiteral("Lines"), QStringLiteral("Add at least one line."));
        return;
    }
    accept();
}

// ------------------------------------------------------------------ sale return

SaleReturnDialog::SaleReturnDialog(const QVector<PickerItem>& items, const QVector<PartyChoice>& customers,
                                     QWidget* parent)
    : LineBuilder(QStringLiteral("Sale return (credit note)"), items, true, parent)
{
    mode_combo = new QComboBox;
    mode_combo->addItems({QStringLiteral("Credit to customer account"), QStringLiteral("Cash refund"),
                     QStringLiteral("Bank refund")});
    cust = new QComboBox;
    // The ledger id, not the customer's id, travels as item data, because a credit is booked to a
    // ledger. on_ok tests it for null and values passes it on.
    for (const PartyChoice& c : customers)
        cust->addItem(c.name, c.ledger_id);
    date_edit = returns_dated_today();
    top->addRow(widgets::make_label(QStringLiteral("Refund / credit")), mode_combo);
    top->addRow(widgets::make_label(QStringLiteral("Customer")), cust);
    top->addRow(widgets::make_label(QStringLiteral("Date")), date_edit);
    // The customer matters for index 0 alone, so either refund choice greys the box out. Index 0
    // is already current when this is connected, which matches the box starting enabled.
    connect(mode_combo, &QComboBox::currentIndexChanged, this, [this](int i) { cust->setEnabled(i == 0); });
}

void SaleReturnDialog::on_ok()
{
    // The order of the entries in mode_combo is a contract: index 0 is the customer credit here,
    // in the enabling rule above and in values. Refunds skip both customer checks.
    if (mode_combo->currentIndex() == 0) {
        // Tested before the ledger, since an empty combo also yields null data and would otherwise
        // get the message about a missing ledger.
        if (cust->count() == 0) {
            store_message(this, QMessageBox::Warning, RETURNS_SALE_TITLE,
                     QStringLiteral("No customers \u2014 choose a cash/bank refund instead."));
            return;
        }
        // Crediting "no ledger" would silently become a refund.
        if (cust->currentData().isNull()) {
            store_message(this, QMessageBox::Warning, RETURNS_SALE_TITLE,
                     QStringLiteral("This customer has no ledger \u2014 choose a cash/bank refund instead."));
            return;
        }
    }
    // An empty list is passed over here so that the base class reports it with its own message
    // rather than as a zero total.
    if (!line_entries.isEmpty()) {
        NeumaierSum total;
        for (const LineEntry& l : line_entries)
            total.add(l.qty * l.price);
        // Rounding comes before the comparison, so a total too small for two decimals counts as
        // zero: 0.4 at 0.01 gives 0.004, which rounds to 0.00 and is refused, while 2 at 0.01
        // gives 0.02 and passes.
        if (round2(total.value()) == 0.0) {
            store_message(this, QMessageBox::Warning, RETURNS_SALE_TITLE,
                     QStringLiteral("The return comes to 0.00. Enter the price the goods were sold at."));
            return;
        }
    }
    LineBuilder::on_ok();
}

SaleReturnDialog::Values SaleReturnDialog::values() const
{
    Values v;
    v.lines = sale_lines(line_entries);
    // A fixed ISO form for the engine, independent of the format the field displays.
    v.date = date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
    // Fills kind, ledger and refund account. A customer credit leaves the refund empty, a refund
    // leaves the ledger empty; sale_return branches on the kind. Bank refund, index 2, lands in
    // the default case.
    switch (mode_combo->currentIndex()) {
    case 0:
        v.credit_to = {QStringLiteral("PARTY"), cust->currentData(), {}};
        break;
    case 1:
        v.credit_to = {QStringLiteral("REFUND"),
                       {},
                       {QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("cash")}};
        break;
    default:
        v.credit_to = {QStringLiteral("REFUND"),
                       {},
                       {QStringLiteral("Bank Account"), QStringLiteral("Bank Accounts"), QStringLiteral("bank")}};
    }
    return v;
}

// ------------------------------------------------------------------ purchase return

PurchaseReturnDialog::PurchaseReturnDialog(const QVector<PickerItem>& items, const QVector<PartyChoice>& suppliers,
                                             QWidget* parent)
    : LineBuilder(QStringLiteral("Purchase return (debit note)"), items, false, parent)
{
    sup = new QComboBox;
    for (const PartyChoice& p : suppliers)
        sup->addItem(p.name, p.id);
    date_edit = returns_dated_today();
    top->addRow(widgets::make_label(QStringLiteral("Supplier"), true), sup);
    top->addRow(widgets::make_label(QStringLiteral("Date")), date_edit);
}

PurchaseReturnDialog::Values PurchaseReturnDialog::values() const
{
    Values v;
    // An empty combo would give 0 here; the page opens this dialog only when there is at least one
    // supplier.
    v.supplier_id = sup->currentData().toLongLong();
    // Item and quantity are all that is passed on, as this dialog is built without a price column.
    // The value of the return comes back from the engine as cost.
    for (const LineEntry& l : line_entries)
        v.lines.append({l.item_id, l.qty});
    v.date = date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
    return v;
}

// ------------------------------------------------------------------ page

ReturnsPage::ReturnsPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent)
    : StoreSalesPage(store_sales, store_engine, parent)
{
    // Runs in this constructor's body, where virtual calls reach this class's overrides; during a
    // base constructor they would not.
    open_page();
}

void ReturnsPage::build_page()
{
    auto* root = page_root(this, 8, TITLE);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    sale_chip = chip_btn(QStringLiteral("F2  Sale return"), QStringLiteral("F2 \u2014 Customer returns goods (credit note)"),
                          [this] { sale_return(); });
    purchase_chip = chip_btn(QStringLiteral("F9  Purchase return"),
                              QStringLiteral("F9 \u2014 Return goods to supplier (debit note)"),
                              [this] { on_purchase_return(); });
    chips->addWidget(sale_chip);
    chips->addWidget(purchase_chip);
    chips->addStretch();
    chips->addWidget(chip_btn(QStringLiteral("\u21BB"), QStringLiteral("Refresh"), [this] { refresh(); }));
    root->addLayout(chips);

    table_view = new record_table::RecordTable({QStringLiteral("Return #"), QStringLiteral("Date"),
                                            QStringLiteral("Subtotal"), QStringLiteral("Tax"), QStringLiteral("Total")});
    table_view->setAlternatingRowColors(true);
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->verticalHeader()->hide();
    table_view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A whole ISO date, never cut short.
    table_view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Dates are all as wide: the rows in view and a few dozen more decide.
    table_view->horizontalHeader()->setResizeContentsPrecision(50);
    table_utils::make_sortable(table_view);
    root->addWidget(table_view, 1);

    status_note = add_status_line(root);
    // The shortcuts are separate objects from the chips, so disabling a chip does not silence its
    // key. That is why sale_return and on_purchase_return each check may_post themselves.
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, [this] { sale_return(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F9), this), &QShortcut::activated, this, [this] { on_purchase_return(); });
}

void ReturnsPage::apply_permissions()
{
    const bool allowed = can_post(*this, se);
    sale_chip->setEnabled(allowed);
    purchase_chip->setEnabled(allowed);
}

void ReturnsPage::refresh()
{
    const QVector<SaleReturnRow> rows = sale_returns(se.s);
    // The columns are matched by position to the headers set in build_page, so a change in one
    // needs the same change in the other. Purchase returns are not part of this list, although
    // they also trigger a reload.
    table_view->show_rows(record_table::RowsOf<SaleReturnRow>(rows)
                          .text([](const SaleReturnRow& r) { return r.sale_no; })
                          .text([](const SaleReturnRow& r) { return r.sale_date; })
                          .formatted([](const SaleReturnRow& r) { return r.subtotal; }, cell_money)
                          .formatted([](const SaleReturnRow& r) { return r.tax; }, cell_money)
                          .formatted([](const SaleReturnRow& r) { return r.total; }, cell_money)
                          .key([](const SaleReturnRow& r) { return r.sale_no; }));
    status_note->setText(QString::number(rows.size()) +
                     QStringLiteral(" sale returns   \u00B7   F2 sale return \u00B7 F9 purchase return"));
}

QVector<PickerItem> ReturnsPage::store_items() { return picker_items(se.s); }

void ReturnsPage::sale_return()
{
    if (!may_post(*this, se, seams, RETURNS_SALE_TITLE))
        return;
    // Customers, unlike items, may be missing: a cash or bank refund needs none, and the dialog's
    // on_ok handles the credit case.
    const QVector<PickerItem> items = store_items();
    if (items.isEmpty()) {
        seams.tell(this, QMessageBox::Information, RETURNS_SALE_TITLE, QStringLiteral("Add items first."));
        return;
    }
    SaleReturnDialog dialog(items, active_customers(se.s), this);
    returns_post_dialog(
        *this, dialog, RETURNS_SALE_TITLE,
        [this](const SaleReturnDialog::Values& v) {
            // A credit to ledger 42 is passed as that id with an empty refund; a cash refund is
            // passed as no ledger plus the cash account details.
            const bool to_party = v.credit_to.kind == u"PARTY";
            return ss.return_sale(v.lines, v.date,
                                  to_party ? std::optional<qint64>(v.credit_to.ledger_id.toLongLong()) : std::nullopt,
                                  v.credit_to.refund);
        },
        QStringLiteral("Credit note"),
        [](const SaleReturn& r) -> QString { return r.return_no + QStringLiteral(" \u00B7 total ") + fmt_amount(r.total); });
}

void ReturnsPage::on_purchase_return()
{
    if (!may_post(*this, se, seams, RETURNS_PURCHASE_TITLE))
        return;
    const QVector<PartyChoice> suppliers = active_suppliers(se.s);
    // Stricter than the sale side, because a purchase return has no refund mode and always names a
    // supplier.
    if (suppliers.isEmpty() || store_items().isEmpty()) {
        seams.tell(this, QMessageBox::Information, RETURNS_PURCHASE_TITLE, QStringLiteral("Need a supplier and items first."));
        return;
    }
    PurchaseReturnDialog dialog(store_items(), suppliers, this);
    returns_post_dialog(
        *this, dialog, RETURNS_PURCHASE_TITLE,
        [this](const PurchaseReturnDialog::Values& v) { return se.purchase_return(v.supplier_id, v.lines, v.date); },
        QStringLiteral("Debit note"),
        [](const PurchaseReturned& r) -> QString { return r.dn_no + QStringLiteral(" \u00B7 cost ") + fmt_amount(r.cost); });
}

} // namespace store
