/*
 * Enters one payment or receipt that covers several parties against a single bank or cash ledger.
 * The constructor lays out the header fields and footer tiles and starts two party rows; rows_
 * holds the live rows, and adding or removing one or changing its amount recalculates the tiles.
 * post() validates the input, has the engine build a draft and posts it, after which the dialog
 * emits posted and closes. Until that succeeds it stays open with the entries as typed.
 */
#include "ui/vouchers/multi_party_voucher_dialog.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/calculator.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/vouchers/voucher_form_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

MultiPartyVoucherDialog::MultiPartyVoucherDialog(VoucherEngine& engine, AccountTree& tree, const QString& vtype,
                                                 const QString& default_date, std::optional<qint64> default_bank_id,
                                                 const QVector<PickListEntry>& party_ledgers,
                                                 const QVector<PickListEntry>& bank_ledgers,
                                                 CalculatorWidget* calculator, QWidget* parent)
    : QDialog(parent), engine_(engine), tree_(tree), vtype_(vtype), calculator_(calculator),
      party_ledgers_(party_ledgers), bank_ledgers_(bank_ledgers)
{
    // vtype_ is already set by the initialiser list, so is_payment() can be asked here. It chooses
    // the wording now and the engine call in post().
    const bool pay = is_payment();
    setWindowTitle(pay ? QStringLiteral("Multi-party Payment") : QStringLiteral("Multi-party Receipt"));
    setMinimumSize(820, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* intro = new QLabel((pay ? QStringLiteral("Pay multiple parties from one bank/cash account.")
                                  : QStringLiteral("Receive from multiple parties into one bank/cash account."))
                                 + QStringLiteral(" Add a row per party; the bank total auto-sums."),
                             this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color:%1; font-size:12px;").arg(theme::at(QStringLiteral("text_secondary"))));
    layout->addWidget(intro);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    grid->addWidget(widgets::make_label(QStringLiteral("Voucher Date"), true), 0, 0);
    // default_date is read as yyyy-MM-dd whatever format the field displays, and post() writes the
    // date back in that same form.
    ui_.date_edit = new SmartDateEdit(QDate::fromString(default_date, QStringLiteral("yyyy-MM-dd")), this);
    ui_.date_edit->setFixedHeight(34);
    ui_.date_edit->setDisplayFormat(date_format::qt_format());
    grid->addWidget(ui_.date_edit, 1, 0);
    grid->addWidget(widgets::make_label(pay ? QStringLiteral("Paid from") : QStringLiteral("Deposited to"), true), 0, 1);
    ui_.bank_field = new FilteredLedgerSearchEdit(tree_, calculator_, bank_ledgers_, {}, QStringLiteral("Cash or Bank..."),
                                               this);
    grid->addWidget(ui_.bank_field, 1, 1);
    try {
        // The default is taken up only if its id is found in bank_ledgers_ with a name. Both text
        // and id are set, since the user sees the text but post() reads the id. Otherwise the
        // field stays empty and post() asks for an account.
        if (default_bank_id) {
            for (const PickListEntry& e : bank_ledgers_) {
                if (e.id == *default_bank_id) {
                    if (!e.name.isEmpty()) {
                        ui_.bank_field->search()->setText(e.name);
                        ui_.bank_field->set_selected_id(default_bank_id);
                    }
                    break;
                }
            }
        }
    } catch (...) {
        // The field simply starts empty.
    }
    grid->addWidget(widgets::make_label(QStringLiteral("Narration")), 0, 2);
    ui_.narration_edit = new QLineEdit(this);
    ui_.narration_edit->setFixedHeight(34);
    ui_.narration_edit->setPlaceholderText(QStringLiteral("Optional \u2014 applied to whole voucher"));
    grid->addWidget(ui_.narration_edit, 1, 2);
    grid->addWidget(widgets::make_label(QStringLiteral("Reference")), 0, 3);
    ui_.reference_edit = new QLineEdit(this);
    ui_.reference_edit->setFixedHeight(34);
    ui_.reference_edit->setPlaceholderText(QStringLiteral("Chq # / UTR"));
    grid->addWidget(ui_.reference_edit, 1, 3);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* heads = new QHBoxLayout();
    heads->addWidget(new QLabel(pay ? QStringLiteral("Party") : QStringLiteral("From Party"), this));
    heads->addStretch();
    heads->addWidget(
        new QLabel(QStringLiteral("Amount (%1)").arg(voucher_form_text::currency_caption()), this));
    layout->addLayout(heads);

    auto* scroll = new QScrollArea(this);
    rows_layout_ = page_parts::scrolled_rows(scroll, 6);
    layout->addWidget(scroll, 1);

    auto* add_btn = new QPushButton(QStringLiteral("+ Add party row"), this);
    add_btn->setMinimumHeight(36);
    connect(add_btn, &QPushButton::clicked, this, &MultiPartyVoucherDialog::add_row);
    layout->addWidget(add_btn);

    auto* footer = new bento::BentoFooter(this);
    // The tiles have to exist before the add_row() calls below, because each of those ends in
    // refresh_total(), which writes to all three and replaces these starting values.
    ui_.lines_tile = footer->add_tile(QStringLiteral("Lines"), QStringLiteral("0"));
    ui_.total_tile = footer->add_tile(pay ? QStringLiteral("Total payments") : QStringLiteral("Total receipts"),
                                   fmt_money(0));
    ui_.balance_tile = footer->add_tile(QStringLiteral("Balance check"), QStringLiteral("\u2713 Balanced"),
                                     QStringLiteral("good"));
    footer->add_spacer();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->add_button(cancel);
    auto* save = new QPushButton(QStringLiteral("Save voucher"));
    save->setObjectName(QStringLiteral("btn_primary"));
    connect(save, &QPushButton::clicked, this, &MultiPartyVoucherDialog::post);
    footer->add_button(save);
    layout->addWidget(footer);

    // A second row that stays unused does no harm, as post() skips blank rows.
    add_row();
    add_row();
}

// Any type other than PAYMENT is treated as a receipt, in wording and posting alike.
bool MultiPartyVoucherDialog::is_payment() const { return vtype_ == voucher_type::PAYMENT; }

void MultiPartyVoucherDialog::add_row()
{
    PartyRow r;
    r.widget = new QFrame();
    r.widget->setObjectName(QStringLiteral("card"));
    auto* hl = new QHBoxLayout(r.widget);
    hl->setContentsMargins(10, 6, 10, 6);
    hl->setSpacing(8);
    r.ledger = new FilteredLedgerSearchEdit(tree_, calculator_, party_ledgers_, {}, QStringLiteral("Search party..."),
                                            r.widget);
    hl->addWidget(r.ledger, 3);
    r.amount = new AmountEdit(r.widget);
    r.amount->setMinimumWidth(140);
    hl->addWidget(r.amount, 1);
    r.narr = new QLineEdit(r.widget);
    r.narr->setFixedHeight(34);
    r.narr->setPlaceholderText(QStringLiteral("Line note (optional)"));
    hl->addWidget(r.narr, 2);
    auto* remove = new QPushButton(QStringLiteral("\u2715"), r.widget);
    remove->setFixedSize(32, 34);
    remove->setToolTip(QStringLiteral("Remove this party row"));
    hl->addWidget(remove);

    connect(r.amount, &QDoubleSpinBox::valueChanged, this, &MultiPartyVoucherDialog::refresh_total);
    // The calculator may be null; the amount field is then simply not linked to one.
    if (calculator_)
        connect(r.amount, &AmountEdit::focused, calculator_, &CalculatorWidget::connect_to);
    // Inserts before the layout's last item, so that item stays at the bottom: with four items the
    // row goes in at index 3. max() covers an empty layout, where count() - 1 would be -1.
    rows_layout_->insertWidget(std::max(0, rows_layout_->count() - 1), r.widget);
    // The handler keeps the frame, not a row index, because indexes shift: once the first of three
    // rows is removed, the third is at index 1.
    QFrame* frame = r.widget;
    connect(remove, &QPushButton::clicked, this, [this, frame] { remove_row(frame); });
    rows_.append(r);
    refresh_total();
}

void MultiPartyVoucherDialog::remove_row(QFrame* row_widget)
{
    // The last row can't be removed, so there is always one to type in.
    if (rows_.size() <= 1)
        return;
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].widget == row_widget) {
            rows_layout_->removeWidget(row_widget);
            row_widget->hide();
            // The click that leads here comes from a button inside this frame, so deleting the
            // frame at once would destroy the sender while its signal is still being handled.
            // Hiding it first makes the row vanish without waiting.
            row_widget->deleteLater();
            // The entry has to leave rows_ before refresh_total() runs, which would otherwise
            // still count the row and add its amount.
            rows_.removeAt(i);
            refresh_total();
            return;
        }
    }
}

// Counts and sums every row, including blank ones and ones without a party, so a new dialog shows
// 2 lines although post() would send none. The bank side is the sum of the rows, so the balance
// mark depends only on a total above zero.
void MultiPartyVoucherDialog::refresh_total()
{
    double total = 0.0;
    for (const PartyRow& r : rows_)
        total += r.amount->value();
    total = round2(total);
    ui_.lines_tile->set_value(QString::number(rows_.size()));
    ui_.total_tile->set_value(fmt_money(total));
    ui_.balance_tile->set_value(to_cents(total) > 0 ? QStringLiteral("\u2713 Balanced") : QStringLiteral("\u2014"));
}

// The checks run before a draft is built, and the first failure shows a message and returns,
// leaving the entries in place for correction.
void MultiPartyVoucherDialog::post()
{
    const std::optional<qint64> bank = ui_.bank_field->selected_id();
    // An id of zero counts as no selection.
    if (!bank || *bank == 0) {
        QMessageBox::warning(this, QStringLiteral("Missing"), QStringLiteral("Please select the bank / cash account."));
        return;
    }
    QVariantList lines;
    for (const PartyRow& r : rows_) {
        const std::optional<qint64> party = r.ledger->selected_id();
        const double amount = r.amount->value();
        const bool has_amount = to_cents(amount) > 0;
        // A row with neither party nor amount is blank and skipped, even if it has a note. A row
        // with just one of the two is half filled and stops the posting below, so a typed amount
        // isn't silently dropped.
        if (!has_amount && !party)
            continue;
        if (!party) {
            QMessageBox::warning(this, QStringLiteral("Missing party"),
                                 QStringLiteral("Each non-blank row needs a party ledger."));
            return;
        }
        if (!has_amount) {
            QMessageBox::warning(this, QStringLiteral("Missing amount"),
                                 QStringLiteral("Each party row needs an amount greater than zero."));
            return;
        }
        if (*party == *bank) {
            QMessageBox::warning(this, QStringLiteral("Same ledger"),
                                 QStringLiteral("Party ledger can't be the same as the bank/cash account."));
            return;
        }
        // Each filled row becomes its own line, even when two rows name the same party.
        lines.append(QVariantMap{{QStringLiteral("ledger_id"), *party},
                                 {QStringLiteral("amount"), round2(amount)},
                                 {QStringLiteral("narration"), r.narr->text().trimmed()}});
    }
    if (lines.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Empty"), QStringLiteral("Add at least one party row."));
        return;
    }
    const QString date = ui_.date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString narration = ui_.narration_edit->text().trimmed();
    const QString reference = ui_.reference_edit->text().trimmed();
    std::optional<PostedVoucher> posted_voucher;
    // Building the draft is inside the try as well, so a standard exception from either step
    // appears as "Post failed" and the dialog stays open.
    try {
        const VoucherDraft draft = is_payment()
                                       ? engine_.build_payment_multi(date, *bank, lines, narration, reference)
                                       : engine_.build_receipt_multi(date, *bank, lines, narration, reference);
        // A supplier bill the books pay already is named; the user chooses.
        posted_voucher = page_parts::post_asking_same_bill(this, draft,
                                                           [this](const VoucherDraft& d) { return engine_.post(d); });
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Post failed"), error_text(e));
        return;
    }
    // No voucher and no exception means nothing is there to report, so neither the signal nor the
    // message follows and the user can go on editing.
    if (!posted_voucher)
        return;
    const PostedVoucher& pv = *posted_voucher;
    // Emitted before the message box, which blocks until it is dismissed, so listeners learn of
    // the voucher without waiting for the user.
    Q_EMIT posted(pv);
    QMessageBox::information(this, QStringLiteral("Posted"),
                             QStringLiteral("\u2713  %1\n%2 across %3 parties")
                                 .arg(pv.voucher_number, fmt_money(pv.total_amount))
                                 .arg(lines.size()));
    accept();
}
