/*
 * Builds one journal line from its input widgets and turns what they hold into debit and credit
 * values. The side toggle's item data, not its visible label, decides which side receives the
 * single amount. Focus on the amount field connects the calculator to it, and a click on the
 * delete button only emits a request, leaving the removal to the owner.
 */
#include "ui/vouchers/voucher_line_row.h"

#include "core/platform/config.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

VoucherLineRow::VoucherLineRow(AccountTree& tree, CalculatorWidget* calculator, int row_num, QWidget* parent)
    : QWidget(parent), row_num_(row_num), calculator_(calculator)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);

    num_label_ = new QLabel(QString::number(row_num), this);
    num_label_->setFixedWidth(24);
    theme_follow::follow_theme(num_label_, []() -> QString {
        return QStringLiteral("color:") + theme::at(QStringLiteral("text_dim")) + QStringLiteral("; font-size:11px;");
    });
    num_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(num_label_);

    type_toggle_ = new QComboBox(this);
    type_toggle_->setFixedSize(120, 34);
    // Fills the still empty toggle, so a new row starts on index 0, the debit side.
    refresh_toggle_labels();
    theme_follow::follow_theme(type_toggle_, [] {
        return QStringLiteral("QComboBox { background: %1; border: 1px solid %2; border-radius: 7px; "
                              "padding: 6px 10px; font-size: 12px; font-weight: bold; color: %2; }\n"
                              "QComboBox:focus { border-color: %3; }\n"
                              "QComboBox QAbstractItemView { background: %4; font-size: 12px; }")
            .arg(theme::at(QStringLiteral("accent_dim")), theme::at(QStringLiteral("accent")),
                 theme::at(QStringLiteral("border_focus")), theme::at(QStringLiteral("bg_card")));
    });
    layout->addWidget(type_toggle_);

    ledger_search_ = new LedgerSearchEdit(tree, calculator, QStringLiteral("Search ledger..."), this);
    ledger_search_->setMinimumWidth(240);
    layout->addWidget(ledger_search_, 3);

    amount_edit_ = new AmountEdit(this);
    amount_edit_->setFixedWidth(150);
    connect(amount_edit_, &AmountEdit::focused, this, &VoucherLineRow::on_focused);
    layout->addWidget(amount_edit_, 1);

    narration_ = new QLineEdit(this);
    narration_->setPlaceholderText(QStringLiteral("Line note..."));
    narration_->setFixedHeight(34);
    layout->addWidget(narration_, 2);

    delete_btn_ = new QPushButton(QStringLiteral("\u2715"), this);
    delete_btn_->setObjectName(QStringLiteral("btn_icon"));
    delete_btn_->setFixedSize(30, 30);
    theme_follow::follow_theme(delete_btn_, []() -> QString {
        return QStringLiteral("color:") + theme::at(QStringLiteral("danger")) + QStringLiteral("; font-size:14px;");
    });
    // The click carries no row, so the lambda adds this one for the owner to identify.
    connect(delete_btn_, &QPushButton::clicked, this, [this] { Q_EMIT delete_requested(this); });
    layout->addWidget(delete_btn_);
}

void VoucherLineRow::set_row_num(int row_num)
{
    row_num_ = row_num;
    num_label_->setText(QString::number(row_num));
}

void VoucherLineRow::refresh_toggle_labels()
{
    const QString dr = config::get_dr_label(true);
    const QString cr = config::get_cr_label(true);
    // The side has to be read before clear(), which drops the current index to -1; the first item
    // added then makes it 0. A credit row would otherwise come back as debit and its amount would
    // change sides.
    const int side = type_toggle_->count() > 0 ? type_toggle_->currentIndex() : 0;
    type_toggle_->clear();
    // The data strings "dr" and "cr" are what amount_on() compares, so the labels may change
    // freely but these must match it.
    type_toggle_->addItem(dr, QStringLiteral("dr"));
    type_toggle_->addItem(cr, QStringLiteral("cr"));
    type_toggle_->setCurrentIndex(side);
}

void VoucherLineRow::on_focused(AmountEdit* widget)
{
    // The calculator may be null; focus then does nothing more.
    if (calculator_)
        calculator_->connect_to(widget);
}

std::optional<qint64> VoucherLineRow::ledger_id() const { return ledger_search_->selected_id(); }

double VoucherLineRow::amount_on(const char* side) const
{
    // With 250 entered and the toggle on credit, "cr" gives 250 and "dr" gives 0. Switching the
    // side moves the whole amount, so both are never non-zero together.
    return type_toggle_->currentData().toString() == QLatin1String(side) ? amount_edit_->value() : 0.0;
}

double VoucherLineRow::dr_amount() const { return amount_on("dr"); }

double VoucherLineRow::cr_amount() const { return amount_on("cr"); }

VoucherLineValues VoucherLineRow::to_dict() const
{
    // The values follow the field order of VoucherLineValues. Both amounts are doubles and both
    // texts are QStrings, so a swapped pair would still compile. The name is the search field's
    // text, read separately from the id, which can be empty.
    return {ledger_id(), ledger_search_->search()->text().trimmed(), dr_amount(), cr_amount(),
            narration_->text().trimmed()};
}
