/*
 * Lists purchase orders and turns two dialogs' input into orders, goods receipts and supplier
 * records. PurchasingPage checks permission and prerequisites, runs a LineDialog in PO or GRN
 * mode, and passes its values and order_lines to the store engine inside store_try.
 * SupplierManager and LineDialog both add suppliers through add_supplier_through_form, so
 * permission, saving and auditing happen in one place. Dialogs that edit an order or a supplier
 * only collect input; the engine is called after they are accepted, and the lists are read again
 * afterwards.
 */
#include "ui/store/purchasing_page.h"

#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/store/catalogue_reads.h"
#include "core/store/counter_reads.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace store {

namespace {

// Must stay the permission StoreListPage uses for its chips, or a chip could be enabled while its
// handler refuses, and the other way round.
const QString PURCHASING_WRITES = QStringLiteral("edit_accounts");

// For display in the table only; the edit form is filled from the supplier record, so the dash
// never gets saved.
QString supplier_cell_text(const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; }

SmartDateEdit* store_date_editor(const QDate& day)
{
    auto* edit = new SmartDateEdit(day);
    edit->setDisplayFormat(date_format::qt_format());
    return edit;
}

// Year-month-day whatever format the editor displays, because the engine receives dates as text
// and should not depend on the user's display setting.
QString iso_date_of(const SmartDateEdit* edit) { return edit->date().toString(Qt::ISODate); }

} // namespace

// ------------------------------------------------------------------ page

PurchasingPage::PurchasingPage(StoreEngine& store_engine, QWidget* parent) : StoreListPage(store_engine, parent)
{
    // Called here and not in a base constructor, from where virtual calls would not reach this
    // class's build_page and refresh.
    open_page();
}

void PurchasingPage::build_page()
{
    // Has to be filled before build_list, which creates one chip and one shortcut per entry. F6
    // passes false for changes_data, so the supplier list can be opened without the write
    // permission; the manager disables its own New and Edit instead.
    actions_ = {
        {QStringLiteral("F2"), QStringLiteral("F2  New PO"), QStringLiteral("F2 — Create a purchase order"),
         [this] { on_create_po(); }},
        {QStringLiteral("F3"), QStringLiteral("F3  Receive"), QStringLiteral("F3 — Receive (GRN) against the selected PO"),
         [this] { receive_selected(); }},
        {QStringLiteral("F6"), QStringLiteral("F6  Suppliers"), QStringLiteral("F6 — Manage suppliers"),
         [this] { suppliers_manager(); }, false},
        {QStringLiteral("F9"), QStringLiteral("F9  Direct GRN"), QStringLiteral("F9 — Receive goods without a PO"),
         [this] { direct_grn(); }},
    };
    // Column 1, the supplier, takes the spare width. A double-click does the same as F3, including
    // its permission check.
    build_list(TITLE, QStringLiteral("🔍 Filter POs…"),
                             {QStringLiteral("PO #"), QStringLiteral("Supplier"), QStringLiteral("Date"),
                              QStringLiteral("Status"), QStringLiteral("Subtotal")},
                             1, [this] { receive_selected(); });
    // Wide enough for an ISO date, which would otherwise be cut short.
    table_view->setColumnWidth(2, table_view->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
}

void PurchasingPage::refresh()
{
    using Order = PurchaseOrderListing;
    const QVector<Order> orders = purchase_order_list(se.s);
    // The columns must be given in the order of the headers in build_list. The subtotal passes
    // both its raw number and its formatted text, and the key is the order id that the selection
    // later hands to receive_selected.
    table_view->show_rows(record_table::RowsOf<Order>(orders)
                          .text([](const Order& o) { return o.po_no; })
                          .text([](const Order& o) { return o.supplier; })
                          .text([](const Order& o) { return o.po_date; })
                          .text([](const Order& o) { return o.status; })
                          .number([](const Order& o) { return o.subtotal; },
                                  [](const Order& o) { return fmt_amount(o.subtotal); })
                          .key([](const Order& o) { return o.id; }));
    // The supplier figure counts active suppliers, as it comes from the same query that fills the
    // pickers.
    status_->setText(QString::number(orders.size()) + QStringLiteral(" purchase orders  ·  ") +
                     QString::number(suppliers().size()) +
                     QStringLiteral(" suppliers   ·   F2 new PO · F3 receive · F6 suppliers · F9 direct GRN"));
}

// Queried on each call and not cached, so a supplier added in the manager counts at once.
QVector<PartyChoice> PurchasingPage::suppliers() { return active_suppliers(se.s); }

QVector<ItemChoice> PurchasingPage::item_choices() { return active_items(se.s); }

// Makes sure that both pickers of a LineDialog will have something to choose. The supplier is
// checked first, so with both lists empty the user is told about F6 and meets the item message on
// the next try.
bool PurchasingPage::ready_to_buy(const QString& title)
{
    if (suppliers().isEmpty()) {
        store_info(this, title, QStringLiteral("Add a supplier first (F6)."));
        return false;
    }
    if (item_choices().isEmpty()) {
        store_info(this, title, QStringLiteral("Add items first (Inventory · F2)."));
        return false;
    }
    return true;
}

void PurchasingPage::on_create_po()
{
    const QString title = QStringLiteral("Create PO");
    // Permission is tested first, so a user without it is not sent off to add suppliers or items.
    if (!allowed_or_say(this, PURCHASING_WRITES, title) || !ready_to_buy(title))
        return;
    LineDialog dialog(QStringLiteral("Create purchase order"), se, QStringLiteral("PO"), std::nullopt, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.values();
    // refresh() sits inside the block, so it runs only once create_po has returned without
    // throwing.
    store_try(this, title, [&] {
        se.create_po(d.value(QStringLiteral("supplier_id")).toLongLong(), dialog.order_lines(),
                     d.value(QStringLiteral("date")).toString(), d.value(QStringLiteral("expected_date")).toString(),
                     d.value(QStringLiteral("terms")).toString(), d.value(QStringLiteral("note")).toString());
        refresh();
    });
}

// Receives against the order in the current row. selected_record checks the permission and reads
// the order afresh, so the status tested below is the stored one and not what the table showed.
// ready_to_buy is not asked, because the order brings its own supplier and lines.
void PurchasingPage::receive_selected()
{
    const QString title = QStringLiteral("Receive");
    const std::optional<PurchaseOrderRecord> po =
        selected_record(title, QStringLiteral("Select a PO, then press F3 (or use F9 for a direct GRN)."),
                        QStringLiteral("This PO is no longer in the store. Press ↻ to refresh."),
                        [this](qint64 id) { return purchase_order(se.s, id); });
    if (!po)
        return;
    // Any other status goes on to the dialog, which is then filled with what is still outstanding.
    if (po->status == u"RECEIVED") {
        store_info(this, title, QStringLiteral("This PO is already fully received."));
        return;
    }
    // supplier_row is asked, not the active list, so an inactive supplier passes and just a
    // missing one stops the receipt.
    if (!supplier_row(se.s, po->supplier_id)) {
        store_warning(this, title,
                      QStringLiteral("The supplier of this PO is no longer in the store, so nothing can be received "
                                     "against it."));
        return;
    }
    on_receive_goods(po);
}

void PurchasingPage::direct_grn()
{
    const QString title = QStringLiteral("Receive");
    if (!allowed_or_say(this, PURCHASING_WRITES, title) || !ready_to_buy(title))
        return;
    // With no order given, the dialog starts without lines and leaves the supplier free to choose.
    on_receive_goods(std::nullopt);
}

// Shared by F3 and F9. The order, when given, is used twice: to prefill and lock the dialog, and
// to tie the receipt to that order. The user may have removed or added lines in between, so the
// lines posted are the dialog's, not the order's.
void PurchasingPage::on_receive_goods(const std::optional<PurchaseOrderRecord>& po)
{
    LineDialog dialog(QStringLiteral("Receive goods (GRN)"), se, QStringLiteral("GRN"), po, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.values();
    store_try(this, QStringLiteral("Receive"), [&] {
        // An empty optional in place of the order id marks a receipt without a purchase order.
        const GrnReceived got = se.receive_grn(
            d.value(QStringLiteral("supplier_id")).toLongLong(), dialog.order_lines(),
            d.value(QStringLiteral("date")).toString(),
            po ? std::optional<qint64>(po->id) : std::nullopt, d.value(QStringLiteral("inv_no")).toString(),
            d.value(QStringLiteral("inv_date")).toString(), d.value(QStringLiteral("due_date")).toString(),
            d.value(QStringLiteral("note")).toString());
        // Shown inside the block because it needs the receipt number, total and voucher returned
        // by the engine; the list is refreshed once the message is closed.
        store_info(this, QStringLiteral("GRN posted"),
                   got.grn_no + QStringLiteral(" received · total ") + fmt_amount(got.total) +
                       QStringLiteral(" · voucher ") + got.voucher_no);
        refresh();
    });
}

void PurchasingPage::suppliers_manager()
{
    SupplierManager manager(se, this);
    manager.exec();
    // Unconditional, since the manager saves each change as it is made and its exec() result says
    // nothing about whether there was one.
    refresh();
}

// ------------------------------------------------------------------ supplier manager

SupplierManager::SupplierManager(StoreEngine& store_engine, QWidget* parent) : QDialog(parent), se(store_engine)
{
    setWindowTitle(QStringLiteral("Suppliers"));
    setMinimumSize(560, 420);
    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    // One row per action, used for both the chip and its shortcut. The slots are pointers to
    // members, so they can be connected straight to this dialog.
    const struct {
        const char* key;
        QString label, tooltip;
        void (SupplierManager::*slot)();
    } actions[] = {
        {"F2", QStringLiteral("F2  New"), QStringLiteral("F2 — Add supplier"), &SupplierManager::on_add},
        {"F3", QStringLiteral("F3  Edit"), QStringLiteral("F3 — Edit selected supplier"), &SupplierManager::on_edit},
    };
    // The permission is asked of the store page this dialog was opened from. If none is found the
    // chips start enabled, and the decision is left to the checks in on_add's form and in on_edit.
    const StorePage* page = store_page_of(parent);
    const bool allowed = !page || page->can(PURCHASING_WRITES);
    for (const auto& a : actions) {
        QPushButton* chip = chip_btn(a.label, a.tooltip);
        guarded_connect(chip, &QPushButton::clicked, this, a.slot);
        chip->setEnabled(allowed);
        toolbar->addWidget(chip);
        chips << chip;
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(a.key)), this);
        guarded_connect(key, &QShortcut::activated, this, a.slot);
        key->setEnabled(allowed);
    }
    toolbar->addStretch();
    root->addLayout(toolbar);

    table_view = new QTableWidget(0, 4);
    table_view->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Contact"), QStringLiteral("Phone"), QStringLiteral("Terms")});
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->setSelectionMode(QAbstractItemView::SingleSelection);
    table_view->verticalHeader()->setVisible(false);
    table_view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    root->addWidget(table_view, 1);
    // A double-click is not covered by disabling the chips and keys; on_edit tests the permission
    // itself for this path.
    guarded_connect(table_view, &QTableWidget::cellDoubleClicked, this, &SupplierManager::on_edit);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"));
    // Close reports acceptance, but there is nothing left to save by then.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    root->addLayout(bottom);
    // Comes last because it fills table_view, which must exist with its columns set.
    reload_list();
}

// Rebuilds the table and row_ids together: row i of the table is the supplier row_ids[i]. Sorting
// the table alone would break that link, and picked() would return the wrong supplier.
void SupplierManager::reload_list()
{
    const QVector<SupplierListing> rows = supplier_directory(se.s);
    row_ids.clear();
    // Shrinks or grows the table first, so every setItem below hits an existing row. The table
    // owns its cells and deletes the one it replaces.
    table_view->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const SupplierListing& r = rows[i];
        row_ids << r.id;
        table_view->setItem(i, 0, read_only_cell(r.name));
        table_view->setItem(i, 1, read_only_cell(supplier_cell_text(r.contact_person)));
        table_view->setItem(i, 2, read_only_cell(supplier_cell_text(r.phone)));
        table_view->setItem(i, 3, read_only_cell(supplier_cell_text(r.terms)));
    }
}

std::optional<qint64> SupplierManager::picked() const
{
    const int r = table_view->currentRow();
    // currentRow() is -1 when nothing is current; the upper test covers a row with no matching id.
    if (r < 0 || r >= row_ids.size())
        return std::nullopt;
    return row_ids[r];
}

void SupplierManager::on_add()
{
    // The form returns no id when it was refused, cancelled or failed to save; in those cases the
    // list is unchanged and is not read again.
    if (add_supplier_through_form(this, se))
        store_try(this, QStringLiteral("Add supplier"), [this] { reload_list(); });
}

void SupplierManager::on_edit()
{
    const QString title = QStringLiteral("Edit supplier");
    const std::optional<qint64> id =
        allowed_selection(this, PURCHASING_WRITES, title, picked(),
                          QStringLiteral("Select a supplier, then press F3."));
    if (!id)
        return;
    // The record is read afresh by id, as the table holds just four of its fields.
    const std::optional<SupplierRecord> row = supplier_row(se.s, *id);
    if (!row)
        return;
    SupplierDialog dialog(row, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    store_try(this, title, [&] {
        FieldList fields = dialog.values_no_name();
        // Relies on values() placing the name first. update_supplier takes a single field list, so
        // the name is appended to the others here, while adding a supplier passes it as a separate
        // argument.
        const QString name = dialog.values().first().second.toString();
        fields << qMakePair(QStringLiteral("name"), QVariant(name));
        se.update_supplier(*id, fields);
        // The audit entry is written through the owning store page and only after update_supplier
        // has returned, so a failed update leaves no entry.
        if (const StorePage* page = store_page_of(this))
            page->audit(QStringLiteral("update_store_supplier"), QStringLiteral("store_supplier"), *id, QStringLiteral("Supplier ") + name);
        reload_list();
    });
}

// The one route for adding a supplier, used by the manager and by the F2 chip of LineDialog.
// Returns the new id, or nothing when the permission is missing, the form is cancelled or the save
// fails, so callers can treat an empty result as no change.
std::optional<qint64> add_supplier_through_form(QWidget* parent, StoreEngine& se)
{
    if (!allowed_or_say(parent, PURCHASING_WRITES, QStringLiteral("Add supplier")))
        return std::nullopt;
    SupplierDialog dialog(std::nullopt, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const FieldList fields = dialog.values_no_name();
    const QString name = dialog.values().first().second.toString();
    // Finds a field by key and returns an invalid QVariant when there is none. Such a value turns
    // into an empty string, so a key spelled differently from values_no_name() would lose its text
    // without any error.
    auto field = [&](const char* key) {
        for (const auto& [k, v] : fields)
            if (k == QLatin1String(key))
                return v;
        return QVariant();
    };
    SupplierFields f;
    f.contact_person = field("contact_person").toString();
    f.phone = field("phone").toString();
    f.alt_phone = field("alt_phone").toString();
    f.email = field("email").toString();
    f.website = field("website").toString();
    f.address = field("address").toString();
    f.city = field("city").toString();
    f.state = field("state").toString();
    f.postal_code = field("postal_code").toString();
    f.country = field("country").toString();
    f.tax_id = field("tax_id").toString();
    f.terms = field("terms").toString();
    // Kept as a QVariant, unlike the text fields around it.
    f.lead_time_days = field("lead_time_days");
    f.bank_name = field("bank_name").toString();
    f.bank_account = field("bank_account").toString();
    f.bank_routing = field("bank_routing").toString();
    f.notes = field("notes").toString();
    // The form supplies this value when adding, as it is in create mode here; the fallback of 0.0
    // covers a field list without it.
    f.opening_balance = field("opening_balance").isNull() ? QVariant(0.0) : field("opening_balance");
    PartyAdded added;
    // added is filled by reference inside the block, so it may be read only after store_try has
    // returned true.
    if (!store_try(parent, QStringLiteral("Add supplier"), [&] { added = se.add_supplier(name, f); }))
        return std::nullopt;
    if (const StorePage* page = store_page_of(parent))
        page->audit(QStringLiteral("add_store_supplier"), QStringLiteral("store_supplier"), added.id, QStringLiteral("Supplier ") + name);
    // Speaks up only when typed data was left out. Linking with a balance of 500.00 shows the
    // message; linking with a balance of 0.00 and no tax ID loses nothing and stays silent.
    if (added.linked_existing_ledger && (f.opening_balance.toDouble() != 0.0 || !f.tax_id.isEmpty()))
        store_info(parent, QStringLiteral("Add supplier"),
                   QStringLiteral("The books already have a ledger named \"%1\", so the supplier was linked to it. "
                                  "The opening balance and tax ID typed here were not applied to that ledger.")
                       .arg(name));
    return added.id;
}

// ------------------------------------------------------------------ supplier dialog

SupplierDialog::SupplierDialog(const std::optional<SupplierRecord>& existing, QWidget* parent)
    : QDialog(parent), editing_(existing.has_value())
{
    setWindowTitle(editing_ ? QStringLiteral("Edit supplier") : QStringLiteral("New supplier"));
    setMinimumWidth(440);
    auto* form = new QFormLayout(this);
    // Takes the member pointer by reference, so the call both creates the box and stores it in the
    // member. The order of the calls is the order of the rows. The required flag goes to the label
    // alone; on_ok does the actual check for the name.
    auto line = [form](QLineEdit*& edit, const QString& label, bool required = false) {
        edit = new QLineEdit;
        form->addRow(widgets::make_label(label, required), edit);
    };
    line(name_edit, QStringLiteral("Name"), true);
    line(contact_, QStringLiteral("Contact person"));
    line(phone_edit, QStringLiteral("Phone"));
    line(alt_, QStringLiteral("Alt phone"));
    line(email_, QStringLiteral("Email"));
    line(web_, QStringLiteral("Website"));
    line(addr_, QStringLiteral("Address"));
    line(city_edit, QStringLiteral("City"));
    line(state_, QStringLiteral("State"));
    line(postal_, QStringLiteral("Postal code"));
    line(country_edit, QStringLiteral("Country"));
    // A new supplier is taken to be in the company's own country, and its
    // numbers are asked for as that country writes them.
    const CountryProfile& profile = country::active_profile();
    // Changes two labels and nothing else: the values are saved under tax_id and bank_routing in
    // either case.
    const bool india = profile.tax_system == QLatin1String(country::TAX_IN_GST);
    country_edit->setText(profile.code);
    line(taxid, india ? QStringLiteral("GSTIN") : QStringLiteral("Tax ID / EIN"));
    line(terms_edit, QStringLiteral("Payment terms"));
    lead = new QSpinBox;
    lead->setRange(0, 365);
    form->addRow(widgets::make_label(QStringLiteral("Lead time (days)")), lead);
    line(bank_, QStringLiteral("Bank name"));
    line(acct_, QStringLiteral("Bank account"));
    line(routing, india ? QStringLiteral("IFSC") : QStringLiteral("Routing #"));
    // The opening balance is offered only for a new supplier. open_spin is not created when
    // editing, so any code that reads it must test editing_ first, as values_no_name() does.
    if (!editing_) {
        open_spin = number_box(1000000000);
        form->addRow(widgets::make_label(QStringLiteral("Opening balance (we owe)")), open_spin);
    }
    notes_text = new QPlainTextEdit;
    notes_text->setFixedHeight(48);
    form->addRow(widgets::make_label(QStringLiteral("Notes")), notes_text);

    if (existing) {
        const SupplierRecord& r = *existing;
        // Pairs each box with the stored text it shows. The pointers lead into the caller's
        // record, which is enough because they are used up in the loop below. A field added to the
        // form needs an entry here, or editing would start it blank.
        const std::pair<QLineEdit*, const QString*> texts[] = {
            {name_edit, &r.name},       {contact_, &r.contact_person}, {phone_edit, &r.phone},   {alt_, &r.alt_phone},
            {email_, &r.email},     {web_, &r.website},            {addr_, &r.address},  {city_edit, &r.city},
            {state_, &r.state},     {postal_, &r.postal_code},     {taxid, &r.tax_id},  {terms_edit, &r.terms},
            {bank_, &r.bank_name},  {acct_, &r.bank_account},      {routing, &r.bank_routing}};
        for (const auto& [edit, text] : texts)
            edit->setText(*text);
        // An empty stored country leaves the company's own code in the box, and saving the form
        // then writes that code.
        if (!r.country.isEmpty())
            country_edit->setText(r.country);
        lead->setValue(int(r.lead_time_days));
        notes_text->setPlainText(r.notes);
    }
    primary = page_parts::dialog_buttons(this, form, editing_ ? QStringLiteral("Save") : QStringLiteral("Add"));
    connect(primary, &QPushButton::clicked, this, &SupplierDialog::on_ok);
}

void SupplierDialog::on_ok()
{
    // The name is the one mandatory field, and blanks alone do not count. Without accept() the
    // form stays open with everything typed.
    if (name_edit->text().trimmed().isEmpty()) {
        store_warning(this, QStringLiteral("Supplier"), QStringLiteral("Name is required."));
        return;
    }
    accept();
}

// Collects the fields except the name under the keys that add_supplier_through_form looks up and
// update_supplier receives. The two callers treat the name differently, which is why it is kept
// apart. Texts are trimmed, so a box of blanks is saved as empty.
FieldList SupplierDialog::values_no_name() const
{
    // This local name hides the namespace country, hence the leading :: where the company's
    // profile is read below. A cleared box falls back to that profile's code, just as a new form
    // starts out.
    const QString country = country_edit->text().trimmed();
    FieldList out{
        {QStringLiteral("contact_person"), contact_->text().trimmed()},
        {QStringLiteral("phone"), phone_edit->text().trimmed()},
        {QStringLiteral("alt_phone"), alt_->text().trimmed()},
        {QStringLiteral("email"), email_->text().trimmed()},
        {QStringLiteral("website"), web_->text().trimmed()},
        {QStringLiteral("address"), addr_->text().trimmed()},
        {QStringLiteral("city"), city_edit->text().trimmed()},
        {QStringLiteral("state"), state_->text().trimmed()},
        {QStringLiteral("postal_code"), postal_->text().trimmed()},
        {QStringLiteral("country"), country.isEmpty() ? ::country::active_profile().code : country},
        {QStringLiteral("tax_id"), taxid->text().trimmed()},
        {QStringLiteral("terms"), terms_edit->text().trimmed()},
        {QStringLiteral("lead_time_days"), lead->value()},
        {QStringLiteral("bank_name"), bank_->text().trimmed()},
        {QStringLiteral("bank_account"), acct_->text().trimmed()},
        {QStringLiteral("bank_routing"), routing->text().trimmed()},
        {QStringLiteral("notes"), notes_text->toPlainText().trimmed()},
    };
    // Only a new supplier carries an opening balance, so an update never sends one.
    if (!editing_)
        out << qMakePair(QStringLiteral("opening_balance"), QVariant(open_spin->value()));
    return out;
}

FieldList SupplierDialog::values() const
{
    // The name has to stay the first entry, because callers take it with values().first().
    FieldList out{{QStringLiteral("name"), name_edit->text().trimmed()}};
    out << values_no_name();
    return out;
}

// ------------------------------------------------------------------ line dialog

LineDialog::LineDialog(const QString& title, StoreEngine& store_engine, const QString& mode_, const std::optional<PurchaseOrderRecord>& po,
                       QWidget* parent)
    : QDialog(parent), se(store_engine), mode(mode_)
{
    setWindowTitle(title);
    setMinimumWidth(560);
    // Decides which group of fields is created. values() must branch the same way, since reading a
    // box of the other mode would use a widget that was not made here.
    const bool grn = mode != u"PO";
    const QDate today = store_today();
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);

    sup = new QComboBox;
    reload_suppliers();
    auto* sup_row = new QHBoxLayout;
    sup_row->addWidget(sup, 1);
    QPushButton* add_sup = chip_btn(QStringLiteral("F2"), QStringLiteral("F2 — Add a supplier on the fly"));
    guarded_connect(add_sup, &QPushButton::clicked, this, &LineDialog::on_add_supplier);
    const StorePage* page = store_page_of(parent);
    // Follows the rule of SupplierManager: with no store page found the chip is enabled, and
    // add_supplier_through_form still does its own check.
    add_sup->setEnabled(!page || page->can(PURCHASING_WRITES));
    sup_row->addWidget(add_sup);
    form->addRow(widgets::make_label(QStringLiteral("Supplier"), true), sup_row);
    date_edit = store_date_editor(today);
    form->addRow(widgets::make_label(QStringLiteral("Date")), date_edit);
    if (!grn) {
        // Starting value only: one week after today, and the user may change it.
        expected = store_date_editor(today.addDays(7));
        terms_edit = new QLineEdit;
        form->addRow(widgets::make_label(QStringLiteral("Expected date")), expected);
        form->addRow(widgets::make_label(QStringLiteral("Terms")), terms_edit);
    } else {
        inv_no = new QLineEdit;
        inv_date = store_date_editor(today);
        // Set 30 days after today when the dialog opens. Nothing links it to the invoice date, so
        // changing that date leaves this one as it is.
        due = store_date_editor(today.addDays(30));
        form->addRow(widgets::make_label(QStringLiteral("Supplier invoice #")), inv_no);
        form->addRow(widgets::make_label(QStringLiteral("Invoice date")), inv_date);
        form->addRow(widgets::make_label(QStringLiteral("Due date")), due);
    }
    note_ = new QLineEdit;
    form->addRow(widgets::make_label(QStringLiteral("Note")), note_);

    item_combo = new QComboBox;
    // Also fills item_labels_, which prefill_from_po needs further down to name its lines.
    reload_items();
    // Allows 0.00, which add_line refuses, so the smallest quantity that can be added is 0.01.
    qty_spin = number_box(1000000);
    qty_spin->setValue(1);
    rate_spin = number_box(10000000);
    auto* entry = new QHBoxLayout;
    entry->addWidget(item_combo, 2);
    entry->addWidget(widgets::make_label(QStringLiteral("Qty")));
    entry->addWidget(qty_spin);
    entry->addWidget(widgets::make_label(QStringLiteral("Rate")));
    entry->addWidget(rate_spin);
    add_line_chip = chip_btn(QStringLiteral("+ line"), QStringLiteral("Add line"));
    guarded_connect(add_line_chip, &QPushButton::clicked, this, &LineDialog::add_line);
    entry->addWidget(add_line_chip);
    root->addLayout(entry);
    // Connected after the items are loaded and the chip exists. Filling the picker changes its
    // index, and the slot uses add_line_chip, so an earlier connection would call it too soon. The
    // direct call below sets the first state.
    connect(item_combo, &QComboBox::currentIndexChanged, this, &LineDialog::update_line_chip);
    update_line_chip();

    tbl = new QTableWidget(0, 4);
    tbl->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Amount")});
    tbl->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tbl->verticalHeader()->setVisible(false);
    tbl->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl->setToolTip(QStringLiteral("Delete removes the selected line"));
    // Key presses meant for the table reach eventFilter first, which lets Delete remove a line
    // without a subclass of the table.
    tbl->installEventFilter(this);
    root->addWidget(tbl, 1);
    total_label = new QLabel(QStringLiteral("Total: 0.00"));
    root->addWidget(total_label);

    connect(page_parts::dialog_buttons(this, root, QStringLiteral("Save")), &QPushButton::clicked, this,
            &LineDialog::on_ok);

    // Runs at the end because prefilling draws into tbl and total_label. The supplier is fixed to
    // the order's own: the id is stored first, show_locked_supplier reads it, and the picker is
    // then disabled so the user cannot choose another.
    if (mode == u"GRN" && po) {
        locked_supplier_ = po->supplier_id;
        show_locked_supplier();
        sup->setEnabled(false);
        prefill_from_po(po->id);
    }
}

// Needs locked_supplier_ to be set, as it is read without a test. Should the supplier be neither
// listed nor stored, the picker is left alone, and values() still returns the locked id.
void LineDialog::show_locked_supplier()
{
    int at = sup->findData(*locked_supplier_);
    if (at < 0) {
        // An inactive supplier is not listed; the order's own is shown anyway.
        if (const std::optional<SupplierRecord> row = supplier_row(se.s, *locked_supplier_)) {
            sup->addItem(row->name, *locked_supplier_);
            at = sup->count() - 1;
        }
    }
    if (at >= 0)
        sup->setCurrentIndex(at);
}

// The index is -1 when there is no item to pick, the same case in which add_line does nothing.
void LineDialog::update_line_chip() { add_line_chip->setEnabled(item_combo->currentIndex() >= 0); }

// Refills the list without losing the choice, which is remembered by id because positions can
// shift. If supplier 7 was chosen and 9 is new, 7 is chosen again. If the old one is no longer
// listed, the box stays on its first entry.
void LineDialog::reload_suppliers()
{
    const QVariant previous = sup->count() > 0 ? sup->currentData() : QVariant();
    sup->clear();
    for (const PartyChoice& supplier : active_suppliers(se.s))
        sup->addItem(supplier.name, supplier.id);
    if (previous.isValid()) {
        const int at = sup->findData(previous);
        if (at >= 0)
            sup->setCurrentIndex(at);
    }
}

// Keeps the labels by item id beside the picker, so that a prefilled line reads like one added by
// hand, for example "A1 — Bolt" for code A1 and name Bolt.
void LineDialog::reload_items()
{
    item_combo->clear();
    item_labels_.clear();
    for (const ItemChoice& r : active_items(se.s)) {
        const QString label = r.sku + QStringLiteral(" — ") + r.name;
        item_combo->addItem(label, r.id);
        item_labels_.insert(r.id, label);
    }
}

void LineDialog::on_add_supplier()
{
    const std::optional<qint64> id = add_supplier_through_form(this, se);
    if (!id)
        return;
    // The supplier is already stored at this point; the block covers only reading the list again
    // and choosing the new entry.
    store_try(this, QStringLiteral("Add supplier"), [&] {
        reload_suppliers();
        // On a receipt against an order the new supplier is listed but not chosen: the refill may
        // have dropped an inactive supplier, so the order's own is put back. The return leaves the
        // lambda, not the method.
        if (locked_supplier_) {
            show_locked_supplier();
            return;
        }
        const int at = sup->findData(*id);
        if (at >= 0)
            sup->setCurrentIndex(at);
    });
}

// Starts a receipt with what the order still lacks, at the order's rates. An item missing from the
// active list has no stored label, so item 42 would appear as "42". The lines are appended, which
// fits a dialog that has none yet.
void LineDialog::prefill_from_po(qint64 po_id)
{
    for (const OutstandingLine& l : outstanding_lines(se.s, po_id))
        line_entries << Line{l.item_id, l.remaining, l.rate, item_labels_.value(l.item_id, QString::number(l.item_id))};
    render_lines();
}

// Adds the entry row as a new line. A rate of 0 is accepted, a quantity of 0 is not. Adding the
// same item again gives a second line and does not raise the first, so two rates for one item can
// stand side by side.
void LineDialog::add_line()
{
    if (item_combo->currentIndex() < 0)
        return;
    const double qty = qty_spin->value();
    if (qty <= 0)
        return;
    // The label is copied into the line, so later changes to the picker do not alter lines already
    // added.
    line_entries << Line{item_combo->currentData().toLongLong(), qty, rate_spin->value(), item_combo->currentText()};
    render_lines();
}

bool LineDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which holds only for key events. Returning true keeps
    // the table from handling Delete itself; other events go on to the base class.
    if (watched == tbl && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        remove_line();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LineDialog::remove_line()
{
    // The table row doubles as the index into line_entries, since render_lines draws them in the
    // same order. With no current row it is -1 and nothing is removed.
    const int row = tbl->currentRow();
    if (row < 0 || row >= line_entries.size())
        return;
    line_entries.removeAt(row);
    render_lines();
}

// Redraws the whole table from line_entries and adds up the total on the way, so it must follow
// every change to the lines. For 3 at 2.50 and 2 at 1.25 the amounts are 7.50 and 2.50, and the
// total is 10.
void LineDialog::render_lines()
{
    tbl->setRowCount(int(line_entries.size()));
    double total = 0.0;
    for (int i = 0; i < line_entries.size(); ++i) {
        const Line& l = line_entries[i];
        const double amount = l.qty * l.rate;
        tbl->setItem(i, 0, store::read_only_cell(l.label));
        // The quantity drops trailing zeros, so 2.00 shows as 2 and 2.50 as 2.5, while rate and
        // amount keep two decimals.
        tbl->setItem(i, 1, store::read_only_cell(general_number(l.qty), true));
        tbl->setItem(i, 2, store::read_only_cell(QString::number(l.rate, 'f', 2), true));
        tbl->setItem(i, 3, store::read_only_cell(QString::number(amount, 'f', 2), true));
        total += amount;
    }
    total_label->setText(QStringLiteral("Total: ") + fmt_amount(total));
}

void LineDialog::on_ok()
{
    // Keeps an order or receipt without lines from reaching the engine; the dialog stays open for
    // another try.
    if (line_entries.isEmpty()) {
        store_warning(this, QStringLiteral("Lines"), QStringLiteral("Add at least one line."));
        return;
    }
    accept();
}

// Gives the lines in the form the engine takes, in the order shown. The label is left out, as it
// serves the table alone.
QVector<OrderLine> LineDialog::order_lines() const
{
    QVector<OrderLine> out;
    for (const Line& l : line_entries)
        out << OrderLine{l.item_id, l.qty, l.rate};
    return out;
}

QVariantMap LineDialog::values() const
{
    QVariantList lines;
    for (const Line& l : line_entries)
        lines << QVariant(QVariantList{l.item_id, l.qty, l.rate});
    // The locked id wins over the picker, so a receipt against an order keeps that order's
    // supplier even if it could not be listed. Without a lock the picker decides, and ready_to_buy
    // has checked beforehand that an active supplier exists.
    QVariantMap out{
        {QStringLiteral("supplier_id"), locked_supplier_ ? QVariant(*locked_supplier_) : sup->currentData()},
        {QStringLiteral("date"), iso_date_of(date_edit)},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("note"), note_->text().trimmed()},
    };
    // Reads just the boxes the constructor made for this mode. The keys must match those
    // on_create_po and on_receive_goods ask for, since a missing key would give them an empty
    // string.
    if (mode == u"PO") {
        out.insert(QStringLiteral("expected_date"), iso_date_of(expected));
        out.insert(QStringLiteral("terms"), terms_edit->text().trimmed());
    } else {
        out.insert(QStringLiteral("inv_no"), inv_no->text().trimmed());
        out.insert(QStringLiteral("inv_date"), iso_date_of(inv_date));
        out.insert(QStringLiteral("due_date"), iso_date_of(due));
    }
    return out;
}

} // namespace store
