/*
 * Lets the user divide one voucher amount among a party's open bills. The constructor reads the
 * bills, builds the table and fills it; from then on allocated_, keyed by bill id, holds the
 * figures that the table and the remaining label show. Edits, auto-fill and clearing change that
 * map and then update the label. apply() checks the sum and turns the map into result_, which
 * stays empty until then.
 */
#include "ui/vouchers/bill_allocation_dialog.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"
#include "ui/vouchers/voucher_form_text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The order of calls is fixed: build() shows the rows of bills_, and auto_fill() uses table_ and
// remaining_, which build() creates.
BillAllocationDialog::BillAllocationDialog(const Database& db, qint64 company_id, qint64 party_id,
                                           const QString& party_name, double amount, QWidget* parent)
    : QDialog(parent), db_(db), company_id_(company_id), party_id_(party_id), amount_(round2(amount))
{
    setWindowTitle(QStringLiteral("Allocate against bills \u2014 ") + party_name);
    resize(640, 440);
    bills_ = BillWiseEngine(db_, company_id_).open_bills(party_id_);
    build();
    auto_fill();
}

void BillAllocationDialog::build()
{
    auto* layout = new QVBoxLayout(this);
    // The label is rich text for the bold amount, so the formatted money is escaped to keep its
    // characters from being read as markup.
    auto* head = new QLabel(QStringLiteral("Voucher amount: <b>%1</b> \u2014 tick how much settles each open bill "
                                           "(oldest first is auto-filled). Anything left over posts on-account.")
                                .arg(fmt_money(amount_).toHtmlEscaped()),
                            this);
    head->setTextFormat(Qt::RichText);
    head->setWordWrap(true);
    layout->addWidget(head);

    // The table is still built below when there are no bills, so the other methods can use table_
    // without a null check.
    if (bills_.isEmpty()) {
        auto* note = new QLabel(QStringLiteral("No open bills for this party \u2014 the amount will post on-account."),
                                this);
        note->setStyleSheet(QStringLiteral("color:%1; padding:8px;").arg(theme::at(QStringLiteral("text_secondary"))));
        layout->addWidget(note);
    }

    // These headings pair up in order with the columns given to show_rows, and the last one must
    // stay at ALLOCATE_COLUMN (3).
    table_ = new record_table::RecordTable({QStringLiteral("Bill No"), QStringLiteral("Bill Date"),
                                            QStringLiteral("Pending"), QStringLiteral("Allocate ") + money_symbol()},
                                           this);
    table_->verticalHeader()->hide();
    table_->edit_in_place();
    // As a field of the form: a click on an amount edits it.
    table_->setEditTriggers(table_->editTriggers() | QAbstractItemView::CurrentChanged);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // A bill's pending amount is the most it can take.
    const auto cap = [](const OpenBill& b) { return std::max(0.0, round2(b.pending_amount)); };
    // The fourth column takes its figure from allocated_, where value() gives 0.0 for a bill
    // without an entry, and an edit goes back through set_allocation, so the map stays the one
    // source for both.
    table_->show_rows(
        record_table::RowsOf<OpenBill>(bills_)
            .text([](const OpenBill& b) { return b.bill_number.isEmpty() ? QStringLiteral("\u2014") : b.bill_number; })
            .text([](const OpenBill& b) { return b.bill_date; })
            .number([](const OpenBill& b) { return b.pending_amount; },
                    [](const OpenBill& b) { return fmt_amount(b.pending_amount); })
            .number([this](const OpenBill& b) { return allocated_.value(b.id); },
                    [this](const OpenBill& b) { return fmt_amount(allocated_.value(b.id)); })
            .edited_amount([this](const OpenBill& b, double v) { set_allocation(b, v); }, cap)
            .key([](const OpenBill& b) { return b.id; }));
    layout->addWidget(table_, 1);

    remaining_ = new QLabel(this);
    layout->addWidget(remaining_);

    auto* buttons = new QHBoxLayout();
    auto* fill_btn = new QPushButton(QStringLiteral("Auto-fill oldest"), this);
    auto* clear_btn = new QPushButton(QStringLiteral("Clear"), this);
    auto* cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    auto* apply_btn = new QPushButton(QStringLiteral("Apply"), this);
    apply_btn->setDefault(true);
    connect(fill_btn, &QPushButton::clicked, this, &BillAllocationDialog::auto_fill);
    connect(clear_btn, &QPushButton::clicked, this, &BillAllocationDialog::clear_all);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_btn, &QPushButton::clicked, this, &BillAllocationDialog::apply);
    buttons->addWidget(fill_btn);
    buttons->addWidget(clear_btn);
    buttons->addStretch();
    buttons->addWidget(cancel_btn);
    buttons->addWidget(apply_btn);
    layout->addLayout(buttons);
}

// Every figure enters allocated_ here, held between zero and the bill's pending amount: with
// 120.50 pending, 150 is stored as 120.50 and -5 as 0. The inner max keeps the upper bound from
// falling below zero, since std::clamp needs its bounds in order. The voucher amount isn't
// considered; apply() checks that.
void BillAllocationDialog::set_allocation(const OpenBill& bill, double amount)
{
    allocated_[bill.id] = round2(std::clamp(amount, 0.0, std::max(0.0, round2(bill.pending_amount))));
    update_remaining();
}

double BillAllocationDialog::allocation(int index) const
{
    return index >= 0 && index < bills_.size() ? allocated_.value(bills_[index].id) : 0.0;
}

// Hands out the amount in the order of bills_, overwriting figures typed by hand. An amount of
// 1000 against bills of 400, 700 and 200 gives 400, 600 and 0.
void BillAllocationDialog::auto_fill()
{
    double rest = amount_;
    for (const OpenBill& b : std::as_const(bills_)) {
        // The lower bound of zero gives nothing to a bill with a negative pending amount, which
        // would otherwise increase rest. Rounding at each step keeps binary fractions from
        // building up.
        const double take = round2(std::max(0.0, std::min(rest, b.pending_amount)));
        set_allocation(b, take);
        rest = round2(rest - take);
    }
    table_->records()->cells_changed();
    update_remaining();
}

void BillAllocationDialog::clear_all()
{
    allocated_.clear();
    // The map changed without the table's knowledge, so its cells have to be told.
    table_->records()->cells_changed();
    update_remaining();
}

double BillAllocationDialog::allocated() const
{
    double sum = 0.0;
    for (const OpenBill& b : bills_)
        sum += allocated_.value(b.id);
    return round2(sum);
}

// Works in whole cents so that a stray binary fraction can't turn an exact match into a remainder.
// For a voucher of 1000, allocating 940 shows 60 for on-account, 1050 shows OVER by 50, and 1000
// shows fully allocated.
void BillAllocationDialog::update_remaining()
{
    const double a = allocated();
    const double r = round2(amount_ - a);
    QString text = QStringLiteral("Allocated ") + fmt_money(a);
    QString colour;
    if (to_cents(r) > 0) {
        text += QStringLiteral("  \u00B7  ") + fmt_money(r) + QStringLiteral(" will post on-account");
        colour = theme::at(QStringLiteral("text_secondary"));
    } else if (to_cents(r) < 0) {
        text += QStringLiteral("  \u00B7  OVER by ") + fmt_money(-r);
        colour = theme::at(QStringLiteral("danger"));
    } else {
        text += QStringLiteral("  \u00B7  fully allocated \u2713");
        colour = theme::at(QStringLiteral("success"));
    }
    remaining_->setText(text);
    remaining_->setStyleSheet(QStringLiteral("color:%1; font-size:12px; font-weight:bold;").arg(colour));
}

// Each bill is capped on its own, yet together they can exceed the voucher: 800 and 500 typed
// against 1000 make 1300 and are refused. The dialog then stays open and result_ is untouched.
void BillAllocationDialog::apply()
{
    const double a = allocated();
    // Compared in whole cents: a single cent over is over.
    if (to_cents(a) > to_cents(amount_)) {
        QMessageBox::warning(this, QStringLiteral("Over-allocated"),
                             QStringLiteral("Allocated amount exceeds the voucher amount."));
        return;
    }
    // Bills with nothing allocated get no line. An on-account line belongs to no bill, so it
    // carries a null bill_ref_id.
    QVariantList out;
    for (int i = 0; i < bills_.size(); ++i) {
        const double v = allocation(i);
        if (to_cents(v) > 0)
            out.append(QVariantMap{{QStringLiteral("bill_ref_id"), bills_[i].id},
                                   {QStringLiteral("amount"), v},
                                   {QStringLiteral("alloc_type"), bill_wise::AGAINST}});
    }
    const double r = round2(amount_ - a);
    if (to_cents(r) > 1)
        out.append(QVariantMap{{QStringLiteral("bill_ref_id"), QVariant()},
                               {QStringLiteral("amount"), r},
                               {QStringLiteral("alloc_type"), bill_wise::ON_ACCOUNT}});
    result_ = out;
    accept();
}

QVector<Allocation> BillAllocationDialog::allocation_lines() const
{
    QVector<Allocation> out;
    for (const QVariant& v : result_)
        out.append(BillWiseEngine::allocation_from_map(v.toMap()));
    return out;
}
