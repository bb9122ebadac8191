#include "ui/vouchers/bill_allocation_dialog.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/theme.h"
#include "ui/vouchers/voucher_form_text.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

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
    auto* head = new QLabel(QStringLiteral("Voucher amount: <b>%1</b> \u2014 tick how much settles each open bill "
                                           "(oldest first is auto-filled). Anything left over posts on-account.")
                                .arg(fmt_money(amount_).toHtmlEscaped()),
                            this);
    head->setTextFormat(Qt::RichText);
    head->setWordWrap(true);
    layout->addWidget(head);

    if (bills_.isEmpty()) {
        auto* note = new QLabel(QStringLiteral("No open bills for this party \u2014 the amount will post on-account."),
                                this);
        note->setStyleSheet(QStringLiteral("color:%1; padding:8px;").arg(theme::at(QStringLiteral("text_secondary"))));
        layout->addWidget(note);
    }

    table_ = new QTableWidget(int(bills_.size()), 4, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Bill No"), QStringLiteral("Bill Date"),
                                       QStringLiteral("Pending"),
                                       QStringLiteral("Allocate ") + money_symbol()});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    for (int i = 0; i < bills_.size(); ++i) {
        const OpenBill& b = bills_[i];
        table_->setItem(i, 0, new QTableWidgetItem(b.bill_number.isEmpty() ? QStringLiteral("\u2014") : b.bill_number));
        table_->setItem(i, 1, new QTableWidgetItem(b.bill_date));
        auto* pending = new QTableWidgetItem(fmt_amount(b.pending_amount));
        pending->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(i, 2, pending);
        auto* spin = new QDoubleSpinBox(table_);
        spin->setDecimals(2);
        spin->setMaximum(std::max(0.0, round2(b.pending_amount)));
        spin->setGroupSeparatorShown(true);
        connect(spin, &QDoubleSpinBox::valueChanged, this, &BillAllocationDialog::update_remaining);
        table_->setCellWidget(i, 3, spin);
        spins_.append(spin);
    }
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

void BillAllocationDialog::auto_fill()
{
    double rest = amount_;
    for (int i = 0; i < bills_.size(); ++i) {
        const double take = round2(std::max(0.0, std::min(rest, bills_[i].pending_amount)));
        spins_[i]->setValue(take);
        rest = round2(rest - take);
    }
    update_remaining();
}

void BillAllocationDialog::clear_all()
{
    for (QDoubleSpinBox* s : spins_)
        s->setValue(0.0);
    update_remaining();
}

double BillAllocationDialog::allocated() const
{
    double sum = 0.0;
    for (const QDoubleSpinBox* s : spins_)
        sum += s->value();
    return round2(sum);
}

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

void BillAllocationDialog::apply()
{
    const double a = allocated();
    // Compared in whole cents: a single cent over is over.
    if (to_cents(a) > to_cents(amount_)) {
        QMessageBox::warning(this, QStringLiteral("Over-allocated"),
                             QStringLiteral("Allocated amount exceeds the voucher amount."));
        return;
    }
    QVariantList out;
    for (int i = 0; i < bills_.size(); ++i) {
        const double v = round2(spins_[i]->value());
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
