/*
 * Lists the store's customers with their balances and lets a permitted user add, edit or switch
 * one back on. CustomerDialog only collects and trims the typed values; the page checks the name
 * against the stored customers, writes through the sales back end, records an audit entry, then
 * reloads and selects the customer. The order matters: the audit follows a successful write, and
 * the reload handles its own failure so that it is not taken for a failed save. Rows are
 * identified by customer id, so sorting does not disturb the selection.
 */
#include "ui/store/customers_page.h"

#include "core/platform/errors.h"
#include "core/store/sales.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/store/list_page_parts.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace store {

namespace {

const QString CUST_AUDIT_ENTITY = QStringLiteral("store_customer");

QString cust_dash(const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; }

// Brings a stored record into the shape the dialog returns, so that on_edit() can compare old and
// new field by field.
CustomerEntry cust_entry_of(const CustomerRecord& c)
{
    CustomerEntry e;
    e.name = c.name;
    // The fields are set by position and most are text, so two swapped entries would still
    // compile. The order here has to follow the declaration of CustomerFields.
    e.fields = {c.contact_person, c.phone, c.email, c.address, c.city, c.state, c.postal_code, c.tax_id,
                c.credit_limit,   c.terms, c.notes};
    return e;
}

QString cust_taken(const QString& name)
{
    return QStringLiteral("A customer named \u201c%1\u201d already exists.").arg(name);
}

} // namespace

// Names each field for the back end's update. The order is fixed because on_edit() compares two of
// these lists index by index, and the names also appear in its audit text.
FieldList customer_update_fields(const CustomerEntry& e)
{
    const CustomerFields& f = e.fields;
    return {{QStringLiteral("name"), e.name},
            {QStringLiteral("contact_person"), f.contact_person},
            {QStringLiteral("phone"), f.phone},
            {QStringLiteral("email"), f.email},
            {QStringLiteral("address"), f.address},
            {QStringLiteral("city"), f.city},
            {QStringLiteral("state"), f.state},
            {QStringLiteral("postal_code"), f.postal_code},
            {QStringLiteral("tax_id"), f.tax_id},
            {QStringLiteral("terms"), f.terms},
            {QStringLiteral("credit_limit"), f.credit_limit},
            {QStringLiteral("notes"), f.notes}};
}

// With an existing record the dialog edits it, otherwise it starts empty for a new customer. It
// stores nothing itself: the page reads values() after the dialog is accepted.
CustomerDialog::CustomerDialog(const std::optional<CustomerRecord>& existing, QWidget* parent)
    : QDialog(parent), editing_(existing.has_value())
{
    setWindowTitle(editing_ ? QStringLiteral("Edit customer") : QStringLiteral("New customer"));
    setMinimumWidth(420);
    auto* form = new QFormLayout(this);
    // The fields are created without a parent; adding them to the form, which is this dialog's
    // layout, hands them to the dialog for deletion.
    name_edit = new QLineEdit;
    contact_ = new QLineEdit;
    phone_edit = new QLineEdit;
    email_ = new QLineEdit;
    addr_ = new QLineEdit;
    city_edit = new QLineEdit;
    state_ = new QLineEdit;
    postal_ = new QLineEdit;
    taxid = new QLineEdit;
    terms_edit = new QLineEdit;
    credit = number_box(1000000000);
    notes_text = new QPlainTextEdit;
    notes_text->setFixedHeight(48);

    using widgets::make_label;
    form->addRow(make_label(QStringLiteral("Name"), true), name_edit);
    form->addRow(make_label(QStringLiteral("Contact person")), contact_);
    form->addRow(make_label(QStringLiteral("Phone")), phone_edit);
    form->addRow(make_label(QStringLiteral("Email")), email_);
    form->addRow(make_label(QStringLiteral("Address")), addr_);
    form->addRow(make_label(QStringLiteral("City")), city_edit);
    form->addRow(make_label(QStringLiteral("State")), state_);
    form->addRow(make_label(QStringLiteral("Postal code")), postal_);
    form->addRow(make_label(QStringLiteral("Tax ID")), taxid);
    form->addRow(make_label(QStringLiteral("Payment terms")), terms_edit);
    form->addRow(make_label(QStringLiteral("Credit limit")), credit);
    form->addRow(make_label(QStringLiteral("Notes")), notes_text);

    if (existing) {
        const CustomerRecord& c = *existing;
        name_edit->setText(c.name);
        contact_->setText(c.contact_person);
        phone_edit->setText(c.phone);
        email_->setText(c.email);
        addr_->setText(c.address);
        city_edit->setText(c.city);
        state_->setText(c.state);
        postal_->setText(c.postal_code);
        taxid->setText(c.tax_id);
        terms_edit->setText(c.terms);
        credit->setValue(c.credit_limit);
        notes_text->setPlainText(c.notes);
        // The box rounds to its decimals and clamps to its range, so both the stored limit and the
        // shown one are remembered. With two decimals a stored 99.999 shows as 100.00; if the box
        // still reads 100.00, values() returns 99.999, so editing only the phone leaves the limit
        // alone.
        stored_credit_ = c.credit_limit;
        shown_credit_ = credit->value();
    }

    accept_button = page_parts::dialog_buttons(this, form, editing_ ? QStringLiteral("Save") : QStringLiteral("Add"));
    connect(accept_button, &QPushButton::clicked, this, &CustomerDialog::on_ok);
}

void CustomerDialog::on_ok()
{
    // Tested after trimming, as values() does, so a name of blanks is refused and an accepted
    // dialog yields a non-empty name. Returning here keeps the dialog open with everything typed.
    if (name_edit->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Customer"), QStringLiteral("Name is required."));
        return;
    }
    accept();
}

CustomerEntry CustomerDialog::values() const
{
    CustomerEntry e;
    e.name = name_edit->text().trimmed();
    CustomerFields& f = e.fields;
    f.contact_person = contact_->text().trimmed();
    f.phone = phone_edit->text().trimmed();
    f.email = email_->text().trimmed();
    f.address = addr_->text().trimmed();
    f.city = city_edit->text().trimmed();
    f.state = state_->text().trimmed();
    f.postal_code = postal_->text().trimmed();
    f.tax_id = taxid->text().trimmed();
    f.terms = terms_edit->text().trimmed();
    // A limit the box could not show as stored is kept unless changed.
    f.credit_limit = editing_ && credit->value() == shown_credit_ ? stored_credit_ : credit->value();
    f.notes = notes_text->toPlainText().trimmed();
    return e;
}


CustomersPage::CustomersPage(StoreSales& store_sales, StoreEngine& store_engine, QWidget* parent)
    : StoreSalesPage(store_sales, store_engine, parent)
{
    open_page();
}

void CustomersPage::build_page()
{
    auto* root = page_root(this, 8, TITLE);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    new_chip = chip_btn(QStringLiteral("F2  New"), QStringLiteral("F2 — Add customer"));
    edit_chip = chip_btn(QStringLiteral("F3  Edit"), QStringLiteral("F3 — Edit the selected customer"));
    QPushButton* again = chip_btn(QStringLiteral("↻"), QStringLiteral("Refresh"));
    guarded_connect(new_chip, &QPushButton::clicked, this, &CustomersPage::on_add);
    guarded_connect(edit_chip, &QPushButton::clicked, this, &CustomersPage::on_edit);
    guarded_connect(again, &QPushButton::clicked, this, &CustomersPage::refresh);
    search_edit = new QLineEdit;
    search_edit->setPlaceholderText(QStringLiteral("🔍 Filter customers…"));
    search_edit->setClearButtonEnabled(true);
    // The clear button changes the text as well, so emptying the field that way updates the filter
    // too.
    connect(search_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_view, text); });
    bar->addWidget(new_chip);
    bar->addWidget(edit_chip);
    bar->addWidget(search_edit, 1);
    bar->addWidget(again);
    root->addLayout(bar);

    table_view = fitted_table({QStringLiteral("Name"), QStringLiteral("Contact"), QStringLiteral("Phone"),
                           QStringLiteral("Email"), QStringLiteral("Balance")});
    table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-clicking works even when the Edit button is disabled, so on_edit() has to check the
    // permission itself.
    guarded_connect(table_view, &QTableView::doubleClicked, this, &CustomersPage::on_edit);
    root->addWidget(table_view, 1);

    status_note = add_status_line(root);

    // The shortcuts belong to the page, not to the buttons, so a disabled button does not stop its
    // key. The permission check in on_add() and on_edit() does.
    guarded_connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, &CustomersPage::on_add);
    guarded_connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, &CustomersPage::on_edit);
}

// Only greys the two buttons; the keys and the double-click are held back by may_change().
void CustomersPage::apply_permissions()
{
    const bool may = can(QStringLiteral("edit_accounts"));
    new_chip->setEnabled(may);
    edit_chip->setEnabled(may);
}

// Reloads the whole list from the store. Adding 0.0 to a balance before formatting turns a
// negative zero into a plain one, so it reads 0.00 and not -0.00.
void CustomersPage::refresh()
{
    // Read before anything is cleared: if the query throws, the ids and the table keep their
    // former content.
    const QVector<CustomerBalance> rows = customers_with_balances(se);
    // The ids follow the order of the query, not the order the table shows after a sort.
    row_ids.clear();
    for (const CustomerBalance& c : rows)
        row_ids << c.id;
    // The rows carry their customer, whatever order a sort gives; the typed
    // filter holds for the new rows too.
    table_view->show_rows(record_table::RowsOf<CustomerBalance>(rows)
                          .text([](const CustomerBalance& c) { return c.name; })
                          .text([](const CustomerBalance& c) { return cust_dash(c.contact_person); })
                          .text([](const CustomerBalance& c) { return cust_dash(c.phone); })
                          .text([](const CustomerBalance& c) { return cust_dash(c.email); })
                          .number([](const CustomerBalance& c) { return c.balance; },
                                  [](const CustomerBalance& c) { return QString::number(c.balance + 0.0, 'f', 2); })
                          .key([](const CustomerBalance& c) { return c.id; }));
    // Counts the customers loaded, including those the filter hides.
    status_note->setText(QString::number(rows.size()) + QStringLiteral(" customers   ·   F2 new · F3 edit"));
}

void CustomersPage::show_after_change(const QString& title, qint64 id)
{
    // The change is stored by now: a failing reload must not read as a failed save.
    try {
        // Caught here because the callers run this inside their own try block, which would report
        // the failure as that of the save itself.
        refresh();
    } catch (const std::exception& ex) {
        store_critical(this, title,
                      QStringLiteral("The change was saved, but the list could not be reloaded: ") + error_text(ex));
        // Without a fresh list the customer may have no row yet, so nothing is selected.
        return;
    }
    select_customer(id);
}

std::optional<qint64> CustomersPage::picked() const { return current_id(table_view); }

void CustomersPage::select_customer(qint64 id)
{
    // The row is looked up by id in the current view order. A negative result means it has no row
    // there, and the selection is left as it is.
    const int r = table_view->records()->view_row_of_key(QVariant::fromValue(id));
    if (r >= 0)
        table_view->setCurrentIndex(table_view->records()->index(r, 0));
}

bool CustomersPage::may_change(const QString& title)
{
    // Asked before a dialog opens, so nobody fills in a form that could not be saved.
    if (can(QStringLiteral("edit_accounts")))
        return true;
    tell_plain(this, title, QStringLiteral("You do not have permission to add or edit customers."));
    return false;
}

void CustomersPage::on_add()
{
    const QString title = QStringLiteral("Add customer");
    if (!may_change(title))
        return;
    CustomerDialog dlg(std::nullopt, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const CustomerEntry e = dlg.values();
    try {
        // The back end would keep the old row and drop what was typed.
        if (const auto known = customer_named(se, e.name)) {
            // A name already taken ends in one of two ways: an active customer is pointed out and
            // selected, while a switched-off one can be switched back on. Only an unknown name
            // goes on to add_customer().
            if (known->active) {
                tell_plain(this, title, cust_taken(e.name));
                select_customer(known->id);
                return;
            }
            if (!confirm_plain(this, title,
                               QStringLiteral("A customer named \u201c%1\u201d exists but is switched off. "
                                              "Switch it back on?")
                                   .arg(e.name)))
                return;
            // Only the active flag is written. The customer returns with its stored details, and
            // the other values typed in the dialog are not used.
            ss.update_customer(known->id, {{QStringLiteral("active"), true}});
            audit(QStringLiteral("ACTIVATE"), CUST_AUDIT_ENTITY, known->id,
                  QStringLiteral("Customer \u201c%1\u201d switched back on").arg(e.name));
            show_after_change(title, known->id);
            return;
        }
        ss.add_customer(e.name, e.fields);
        // The new id is found by looking the name up again. Should that find nothing, the audit
        // entry carries no id and 0 is passed on as the customer to select.
        const auto added = customer_named(se, e.name);
        audit(QStringLiteral("ADD"), CUST_AUDIT_ENTITY, added ? std::optional<qint64>(added->id) : std::nullopt,
              QStringLiteral("Customer \u201c%1\u201d added").arg(e.name));
        show_after_change(title, added ? added->id : 0);
    } catch (const std::exception& ex) {
        store_critical(this, title, error_text(ex));
    }
}

void CustomersPage::on_edit()
{
    const QString title = QStringLiteral("Edit customer");
    // The selection is checked before the permission, so with no row chosen the user is told to
    // select one, whatever their rights.
    const std::optional<qint64> cid = picked();
    if (!cid) {
        tell_plain(this, title, QStringLiteral("Select a customer, then press F3."));
        return;
    }
    if (!may_change(title))
        return;
    // Read afresh by id, since the table holds only a few of the fields and may be out of date.
    const std::optional<CustomerRecord> before = customer_record(se, *cid);
    if (!before) {
        tell_plain(this, title, QStringLiteral("This customer no longer exists."));
        // Reloading removes the row of the customer that has gone.
        refresh();
        return;
    }
    CustomerDialog dlg(before, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    try {
        const CustomerEntry e = dlg.values();
        // A second row of one name would make the name ambiguous for invoices.
        if (const auto other = customer_named(se, e.name); other && other->id != *cid) {
            // Reached only when the name belongs to another row. Customer 7 keeping its name finds
            // itself and passes; giving it the name of customer 9 stops here with nothing written.
            // Unlike in on_add(), a switched-off customer blocks the name as well.
            tell_plain(this, title, cust_taken(e.name));
            return;
        }
        // Both lists come from the same function, so equal positions mean the same field. The old
        // one is built from the record read before the dialog opened.
        const FieldList old_fields = customer_update_fields(cust_entry_of(*before));
        const FieldList fields = customer_update_fields(e);
        QStringList changed;
        // Values are compared as text, which suits both the strings and the credit limit. A new
        // phone and new terms give "phone, terms" in the audit entry.
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].second.toString() != old_fields[i].second.toString())
                changed << fields[i].first;
        // The full list is written, unchanged fields included; `changed` serves only the audit
        // text. Saving without a change therefore still updates the row and is recorded as
        // "nothing changed".
        ss.update_customer(*cid, fields);
        audit(QStringLiteral("EDIT"), CUST_AUDIT_ENTITY, *cid,
              QStringLiteral("Customer \u201c%1\u201d edited: %2")
                  .arg(e.name, changed.isEmpty() ? QStringLiteral("nothing changed") : changed.join(QStringLiteral(", "))));
        show_after_change(title, *cid);
    } catch (const std::exception& ex) {
        store_critical(this, title, error_text(ex));
    }
}

} // namespace store
