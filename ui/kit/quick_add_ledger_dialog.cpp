/*
 * Builds the form that creates a ledger or edits one, in a US or an India layout, and saves what
 * it holds. The constructor settles the layout and loads the record first, because building the
 * fields depends on both; a loaded record is then copied into them. From there the chosen group
 * decides which rows show, and the chosen tax section proposes a rate until the user types one.
 * Saving gathers the fields into one set of values for both creating and updating, writes them
 * through the account tree, and only after that signals the opener and closes. A refusal at any
 * step leaves the dialog open with its entries.
 */
#include "ui/kit/quick_add_ledger_dialog.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/reports/schedule_c.h"
#include "core/books/ledger_owners.h"
#include "core/books/tds_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The code becomes the combo item's data and is what gets saved and matched again on editing; the
// description is only shown.
struct TdsChoice {
    const char* code;
    const char* description;
};

// The sections offered on the ledger form; the engine's own table has more
// (and longer wording) for its calculations.
constexpr TdsChoice TDS_CHOICES[] = {
    {"194C", "Contractor"}, {"194H", "Commission"}, {"194I", "Rent"},
    {"194J", "Professional"}, {"194A", "Interest"}, {"194Q", "Purchases"},
};

// Trimmed text, or nothing when that is empty.
std::optional<QString> optional_text(const QString& text)
{
    // Text of blanks alone counts as nothing, so "  " gives no value and " AB " gives "AB".
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// For LedgerUpdate: a null QString clears the column.
std::optional<QString> clearing(const std::optional<QString>& value)
{
    // The result always holds a value, be it a null string: an absent value becomes an order to
    // clear, not an unset field of the update.
    return value ? *value : QString();
}

} // namespace

QuickAddLedgerDialog::QuickAddLedgerDialog(AccountTree& tree, const QString& initial_name, QWidget* parent,
                                           const QVector<qint64>& allowed_group_ids,
                                           std::optional<qint64> existing_ledger_id)
    : QDialog(parent), tree_(&tree)
{
    try {
        us_ = country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
    } catch (...) {
        us_ = false; // the India layout when the profile cannot be read
    }
    allowed_group_ids_ = allowed_group_ids;
    existing_id_ = existing_ledger_id;
    // An id of 0 is not looked up. Later steps ask existing_, the loaded record, whether this is
    // an edit, so without a record the dialog creates a ledger.
    if (existing_ledger_id && *existing_ledger_id != 0)
        existing_ = tree_->get_ledger(*existing_ledger_id);

    setWindowTitle(existing_ ? QStringLiteral("Edit Ledger") : QStringLiteral("New Ledger"));
    setMinimumWidth(440);
    setModal(true);

    // The stored name wins over the caller's suggestion when editing.
    build_ui(existing_ ? existing_->name : initial_name);
    if (existing_)
        populate_from_existing();
}

QString QuickAddLedgerDialog::permission_sentence()
{
    return QStringLiteral("You do not have permission to create or edit ledgers.");
}

// Goes by the words in the name, in any case and at any place: "Foreign Bank Accounts" is a bank
// group, "Bank Loans" is not. The group's parents are not looked at.
bool QuickAddLedgerDialog::is_bank_group(const QString& group_name)
{
    return group_name.toLower().contains(QStringLiteral("bank accounts"));
}

// The hyphens count: "Petty Cash-in-Hand" matches, "Cash in Hand" does not. save() asks this only
// when the group is not a bank group.
bool QuickAddLedgerDialog::is_cash_group(const QString& group_name)
{
    return group_name.toLower().contains(QStringLiteral("cash-in-hand"));
}

// The order matters: handlers touch fields made further down, so each is connected, and called
// once by hand, only when the fields it uses exist.
void QuickAddLedgerDialog::build_ui(const QString& name)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    header_ = new QLabel(existing_ ? QStringLiteral("\u270E Edit Ledger Account") : QStringLiteral("+ Add Ledger Account"),
                         this);
    header_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:") + theme::at(QStringLiteral("accent"))
                           + QLatin1Char(';'));
    layout->addWidget(header_);
    layout->addWidget(widgets::make_separator());

    // Kept in form_ as well, because set_row_shown hides and shows rows through it.
    auto* form = form_ = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const auto line_edit = [this](const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    // A row of its own whose label is kept, so that the row can be hidden.
    const auto labelled_edit = [&](QLabel*& label, QLineEdit*& edit, const QString& text, const QString& placeholder) {
        // Both pointers come in by reference, so this fills the dialog's own members for the row.
        label = widgets::make_label(text);
        edit = line_edit(placeholder);
        form->addRow(label, edit);
    };

    name_edit_ = line_edit(us_ ? QStringLiteral("e.g. Chase Business Checking")
                               : QStringLiteral("e.g. HDFC Current Account"));
    name_edit_->setText(name);
    // A refused empty name stays marked only until the user types again.
    connect(name_edit_, &QLineEdit::textEdited, this, [this] { mark_name_error(false); });
    form->addRow(widgets::make_label(QStringLiteral("Ledger Name"), true), name_edit_);

    group_combo_ = new QComboBox(this);
    form->addRow(widgets::make_label(QStringLiteral("Under Group"), true), group_combo_);
    // Filled before currentTextChanged is connected: the selection made here would otherwise run
    // on_group_changed while the bank and tax credit rows are still missing.
    fill_groups();

    labelled_edit(acct_label_, acct_edit_, QStringLiteral("Account Number"),
                  us_ ? QStringLiteral("e.g. 000123456789") : QStringLiteral("e.g. 912010012345678"));
    // The US edition keeps the bank's routing number where India keeps the IFSC.
    labelled_edit(ifsc_label_, ifsc_edit_, us_ ? QStringLiteral("Routing Number") : QStringLiteral("IFSC"),
                  us_ ? QStringLiteral("e.g. 021000021") : QStringLiteral("e.g. HDFC0001234"));
    labelled_edit(bank_name_label_, bank_name_edit_, QStringLiteral("Bank Name"),
                  us_ ? QStringLiteral("e.g. Chase") : QStringLiteral("e.g. HDFC Bank"));

    ob_edit_ = new AmountEdit(this);
    form->addRow(widgets::make_label(QStringLiteral("Opening Balance")), ob_edit_);
    ob_type_ = new QComboBox(this);
    // These texts are saved as they stand as the opening type, and a stored type is matched
    // against them on editing.
    ob_type_->addItems({QStringLiteral("Dr"), QStringLiteral("Cr")});
    form->addRow(widgets::make_label(QStringLiteral("Opening Type")), ob_type_);

    labelled_edit(gstin_label_, gstin_edit_, QStringLiteral("GSTIN"),
                  QStringLiteral("Optional \u2014 auto-fills state code"));
    labelled_edit(pan_label_, pan_edit_, QStringLiteral("PAN"), QStringLiteral("Optional"));
    labelled_edit(hsn_label_, hsn_edit_, QStringLiteral("HSN / SAC"),
                  QStringLiteral("Optional \u2014 HSN (goods) / SAC (services) code"));

    // One combo serves both layouts, and the item's code goes into the same tds_section field: a
    // 1099 form in the US, a TDS section in India.
    tds_label_ = widgets::make_label(us_ ? QStringLiteral("1099 Reporting") : QStringLiteral("TDS Section"));
    tds_combo_ = new QComboBox(this);
    if (us_) {
        // The choice for "none" must stay first: on_tds_change and save both take an index above 0
        // to mean that a section applies.
        tds_combo_->addItem(QStringLiteral("Not a 1099 contractor"));
        tds_combo_->addItem(QStringLiteral("1099-NEC \u2014 Contractor"), QStringLiteral("1099-NEC"));
        tds_combo_->addItem(QStringLiteral("1099-MISC \u2014 Rent / Other"), QStringLiteral("1099-MISC"));
    } else {
        tds_combo_->addItem(QStringLiteral("Not applicable"));
        for (const TdsChoice& c : TDS_CHOICES)
            tds_combo_->addItem(QString::fromLatin1(c.code) + QStringLiteral(" \u2014 ") + QString::fromLatin1(c.description),
                                QString::fromLatin1(c.code));
    }
    tds_rate_ = new QDoubleSpinBox(this);
    tds_rate_->setSuffix(QStringLiteral(" %"));
    tds_rate_->setMaximum(30);
    // Set before the signal is connected, so this starting value does not count as typed by the
    // user.
    tds_rate_->setValue(10);
    // Changes made here while the signal is blocked are the dialog's own.
    connect(tds_rate_, &QDoubleSpinBox::textChanged, this, [this] { tds_rate_typed_ = true; });
    tds_rate_->setFixedWidth(80);
    tds_rate_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* tds_row = new QHBoxLayout;
    tds_row->addWidget(tds_combo_, 3);
    tds_row->addWidget(tds_rate_, 1);
    // Connected after the items are in, since adding the first one already changes the current
    // index.
    connect(tds_combo_, &QComboBox::currentIndexChanged, this, &QuickAddLedgerDialog::on_tds_change);
    // The US layout has no rate, and save() then leaves it unset.
    tds_rate_->setVisible(!us_);
    // Nothing is selected yet beyond "none", so this starts the rate disabled.
    on_tds_change(0);
    form->addRow(tds_label_, tds_row);

    schedc_label_ = widgets::make_label(QStringLiteral("Schedule C line"));
    schedc_combo_ = new QComboBox(this);
    // Carries no data, and that is how save() and populate_from_existing() tell it from a real
    // line. In the India layout it is the only item.
    schedc_combo_->addItem(QStringLiteral("\u2014 none \u2014"));
    if (us_) {
        for (const auto& [code, label] : schedule_c::line_choices())
            schedc_combo_->addItem(label, code);
    }
    form->addRow(schedc_label_, schedc_combo_);

    // Rule 42 reverses the common input tax in the share of exempt supplies;
    // an expense that serves taxable supplies alone keeps its credit whole.
    itc_taxable_only_ = new QCheckBox(QStringLiteral("Used only for taxable supplies (none of its input tax is "
                                                     "reversed for exempt ones)"),
                                      this);
    form->addRow(widgets::make_label(QStringLiteral("Input Tax Credit")), itc_taxable_only_);
    // Kept as names, because the group combo and its signal hand over text and not ids.
    if (const QVector<qint64> expense = tree_->get_expense_group_ids(); !expense.isEmpty())
        for (const QString& g : tree_->group_names(expense))
            expense_groups_.insert(g);

    // Hidden fields are still filled in edit mode and read on save.
    if (us_) {
        for (QWidget* field : {gstin_edit_, pan_edit_, hsn_edit_})
            set_row_shown(field, false);
    } else {
        set_row_shown(schedc_combo_, false);
    }

    // Connected last, when every row the handler shows or hides has been made. The call after it
    // sets the rows for the group already selected, for which no signal will come.
    connect(group_combo_, &QComboBox::currentTextChanged, this, &QuickAddLedgerDialog::on_group_changed);
    on_group_changed(group_combo_->currentText());

    layout->addLayout(form);
    layout->addWidget(widgets::make_separator());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button takes over Enter while it has the focus; without this, Enter on a
    // focused Cancel would discard the form.
    cancel_btn_->setAutoDefault(false);
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_btn_);
    primary_btn_ = new QPushButton(existing_ ? QStringLiteral("Update Ledger") : QStringLiteral("Create Ledger"), this);
    primary_btn_->setObjectName(QStringLiteral("btn_primary"));
    primary_btn_->setDefault(true); // Enter in any field saves
    connect(primary_btn_, &QPushButton::clicked, this, &QuickAddLedgerDialog::save);
    buttons->addWidget(primary_btn_);
    layout->addLayout(buttons);

    name_edit_->setFocus();
}

// With a limited list the first group is preselected; otherwise it is "Indirect Expenses". When
// editing, populate_from_existing() then selects the ledger's own group.
void QuickAddLedgerDialog::fill_groups()
{
    const QStringList names = tree_->group_names(allowed_group_ids_);
    group_combo_->addItems(names);
    if (!allowed_group_ids_.isEmpty() && !names.isEmpty()) {
        group_combo_->setCurrentIndex(0);
    } else {
        select_combo_text(group_combo_, QStringLiteral("Indirect Expenses"));
    }
}

// A suggestion for new ledgers only, so that an existing one is not moved out of its group
// unasked. The whole name must match, in any case: "indirect expenses" finds "Indirect Expenses",
// "Indirect" finds nothing and the selection stays.
void QuickAddLedgerDialog::prefer_group(const QString& group_name)
{
    if (existing_)
        return;
    const int at = group_combo_->findText(group_name, Qt::MatchFixedString);
    if (at >= 0)
        group_combo_->setCurrentIndex(at);
}

// Hiding a row does not empty it: an account number typed under a bank group is back when the user
// returns to one. save() leaves the bank fields out for any other group.
void QuickAddLedgerDialog::on_group_changed(const QString& group_name)
{
    // Whole rows, so the form keeps no gaps where they were.
    const bool bank = is_bank_group(group_name);
    for (QWidget* field : {acct_edit_, ifsc_edit_, bank_name_edit_})
        set_row_shown(field, bank);
    set_row_shown(itc_taxable_only_, !us_ && expense_groups_.contains(group_name));
}

// The field must be the widget that was added to the form, since its row and label are looked up
// by it.
void QuickAddLedgerDialog::set_row_shown(QWidget* field, bool shown)
{
    form_->setRowVisible(field, shown);
    if (QWidget* label = form_->labelForField(field))
        label->setVisible(shown);
    field->setVisible(shown);
}

// Index 0 is "none" and -1 an empty combo; both disable the rate and leave its number alone. If
// the user types 5 and then picks another section, the 5 stays. A code the engine does not know
// changes nothing either.
void QuickAddLedgerDialog::on_tds_change(int index)
{
    tds_rate_->setEnabled(index > 0);
    // The rate follows the section's default until the user types one.
    if (tds_rate_typed_ || index <= 0)
        return;
    if (const TdsSection* s = TDSEngine::find_section(tds_combo_->itemData(index).toString()))
        set_tds_rate_quietly(s->rate);
}

void QuickAddLedgerDialog::set_tds_rate_quietly(double rate)
{
    // Without the block, textChanged would set tds_rate_typed_ and the rate would stop following
    // the section. The signals come back when this goes out of scope.
    const QSignalBlocker quiet(tds_rate_);
    tds_rate_->setValue(rate);
}

// Selecting the group and the section here fires the same handlers as a user's choice, so the rows
// and the rate follow. The fields of hidden rows are filled as well.
void QuickAddLedgerDialog::populate_from_existing()
{
    if (!existing_)
        return;
    const LedgerDetail& rec = *existing_;

    select_combo_text(group_combo_, rec.group_name);

    // An infinite or NaN opening left by an older version shows as 0.00, not
    // as the field's maximum, and is replaced on save.
    ob_edit_->paste_amount(rec.opening_balance);

    QString side = rec.opening_type.trimmed();
    // A record without a side is shown, and later saved, as a debit.
    if (side.isEmpty())
        side = QStringLiteral("Dr");
    select_combo_text(ob_type_, side);

    gstin_edit_->setText(rec.gstin);
    pan_edit_->setText(rec.pan);
    hsn_edit_->setText(rec.hsn_code);

    // A section stored with its flag off is shown as not applicable, and saving then clears it.
    if (!rec.tds_section.isEmpty() && rec.is_tds_applicable) {
        for (int i = 0; i < tds_combo_->count(); ++i) {
            if (tds_combo_->itemData(i).toString() == rec.tds_section && !tds_combo_->itemData(i).isNull()) {
                // This runs on_tds_change, which puts in the section's default rate; the stored
                // rate must therefore be set after it, or it would be overwritten. Set quietly, it
                // does not count as typed, so picking another section later brings that section's
                // default.
                tds_combo_->setCurrentIndex(i);
                break;
            }
        }
        // A stored rate is kept; without one the section's default stays.
        if (rec.tds_rate)
            set_tds_rate_quietly(*rec.tds_rate);
    }

    if (!rec.schedule_c_line.isEmpty()) {
        for (int i = 0; i < schedc_combo_->count(); ++i) {
            if (!schedc_combo_->itemData(i).isNull() && schedc_combo_->itemData(i).toString() == rec.schedule_c_line) {
                schedc_combo_->setCurrentIndex(i);
                break;
            }
        }
    }

    itc_taxable_only_->setChecked(rec.itc_taxable_only);
    acct_edit_->setText(rec.account_number);
    ifsc_edit_->setText(rec.ifsc);
    bank_name_edit_->setText(rec.bank_name);
}

// Runs on every keystroke in the name, hence the early return when nothing changes. A property
// never set reads as an empty string, which means no error.
void QuickAddLedgerDialog::mark_name_error(bool on)
{
    const bool was = name_edit_->property("error").toString() == QLatin1String("true");
    if (was == on)
        return;
    name_edit_->setProperty("error", on ? QStringLiteral("true") : QString());
    name_edit_->setStyleSheet(on ? QStringLiteral("border: 1px solid ") + theme::at(QStringLiteral("border_error"))
                                       + QLatin1Char(';')
                                 : QString());
    // Changing a property does not by itself make style sheet rules look at it again; taking the
    // style off and putting it back does.
    name_edit_->style()->unpolish(name_edit_);
    name_edit_->style()->polish(name_edit_);
}

// Waits until the user closes the box; the caller must return afterwards, as this does not stop
// the save.
void QuickAddLedgerDialog::refuse(const QString& sentence)
{
    QMessageBox::warning(this, QStringLiteral("Error"), sentence);
}

// The steps run from cheap to final: permission, pending numbers, the name, then the write, the
// signal and closing. Each failed step returns before the next one.
void QuickAddLedgerDialog::save()
{
    if (!can_edit_) {
        refuse(permission_sentence());
        return;
    }
    // A number typed but not yet committed still counts.
    ob_edit_->interpretText();
    tds_rate_->interpretText();

    const QString name = name_edit_->text().trimmed();
    const QString group = group_combo_->currentText();
    // An empty name is marked in place and given the focus, with no message box. Blanks alone
    // count as empty, since the text is trimmed first.
    if (name.isEmpty()) {
        mark_name_error(true);
        name_edit_->setFocus();
        return;
    }

    const bool bank = is_bank_group(group);
    // Bank goes first, so a group whose name fits both is never flagged as both.
    const bool cash = !bank && is_cash_group(group);
    const std::optional<QString> gstin = optional_text(gstin_edit_->text());
    // The first two characters of a GSTIN are its state code: one beginning with 27 gives "27".
    // Without a GSTIN there is none, and an update clears the stored one.
    const std::optional<QString> state_code = gstin ? std::optional<QString>(gstin->left(2)) : std::nullopt;
    const bool tds_applicable = tds_combo_->currentIndex() > 0;
    std::optional<QString> tds_section;
    std::optional<double> tds_rate;
    if (tds_applicable) {
        tds_section = tds_combo_->currentData().toString();
        if (!us_)
            tds_rate = tds_rate_->value();
    }
    std::optional<QString> schedule_c_line;
    if (us_ && !schedc_combo_->currentData().isNull())
        schedule_c_line = schedc_combo_->currentData().toString();

    // Filled once for both paths, so a new ledger and an edited one follow the same rules.
    LedgerFields f;
    f.opening_balance = ob_edit_->value();
    f.opening_type = ob_type_->currentText();
    f.is_bank = bank;
    f.is_cash = cash;
    f.gstin = gstin;
    f.state_code = state_code;
    f.pan = optional_text(pan_edit_->text());
    f.hsn_code = optional_text(hsn_edit_->text());
    f.is_tds_applicable = tds_applicable;
    f.tds_section = tds_section;
    f.tds_rate = tds_rate;
    f.schedule_c_line = schedule_c_line;
    f.itc_taxable_only = itc_taxable_only_->isChecked();
    // For any other group these three stay absent, which makes an update clear them: a ledger
    // moved out of a bank group loses its account details.
    if (bank) {
        f.account_number = optional_text(acct_edit_->text());
        f.ifsc = optional_text(ifsc_edit_->text());
        f.bank_name = optional_text(bank_name_edit_->text());
    }

    qint64 id = 0;
    // A UserError brings a sentence fit to show as it is; another exception is logged and wrapped
    // in one. In both cases no signal is sent and the user can correct and save again.
    try {
        if (existing_) {
            // Asked only when the name really changes, so the other fields of such a ledger can
            // still be edited. No refusal means the rename may go on.
            if (name != existing_->name) {
                // A record above the books may keep this ledger's name in step with its own.
                if (const auto refusal = ledger_owners::rename_refusal(tree_->db(), tree_->company_id(), *existing_id_)) {
                    refuse(*refusal);
                    return;
                }
            }
            // Every field is written, so a cleared field clears the column.
            LedgerUpdate u;
            u.name = name;
            u.group_name = group;
            u.opening_balance = f.opening_balance;
            u.opening_type = f.opening_type;
            u.is_bank = f.is_bank;
            u.is_cash = f.is_cash;
            u.gstin = clearing(f.gstin);
            u.state_code = clearing(f.state_code);
            u.pan = clearing(f.pan);
            u.hsn_code = clearing(f.hsn_code);
            u.is_tds_applicable = f.is_tds_applicable;
            u.tds_section = clearing(f.tds_section);
            u.tds_rate = f.tds_rate;
            u.schedule_c_line = clearing(f.schedule_c_line);
            u.account_number = clearing(f.account_number);
            u.ifsc = clearing(f.ifsc);
            u.bank_name = clearing(f.bank_name);
            u.itc_taxable_only = f.itc_taxable_only;
            tree_->update_ledger(*existing_id_, u);
            id = *existing_id_;
        } else {
            id = tree_->add_ledger(name, group, f);
        }
    } catch (const UserError& e) {
        refuse(e.message());
        return;
    } catch (const std::exception& e) {
        qWarning() << "Saving ledger" << name << "failed:" << error_text(e);
        refuse(QStringLiteral("The ledger could not be saved: %1").arg(error_text(e)));
        return;
    }

    // The ledger is saved; a failing opener must not make it look unsaved.
    try {
        // Directly connected slots run inside the emit, so what they throw lands here, after the
        // write and before the dialog closes.
        if (existing_)
            Q_EMIT ledger_updated(id, name);
        else
            Q_EMIT ledger_created(id, name);
    } catch (const std::exception& e) {
        qWarning() << "After saving ledger" << name << "the opener failed:" << error_text(e);
    } catch (...) {
        qWarning() << "After saving ledger" << name << "the opener failed.";
    }
    // Reached only once the ledger is written, so an accepted dialog means a saved ledger.
    accept();
}
