/*
 * Lays out the journal's column header, scroll area and add button, and keeps rows_ and the scroll
 * layout in step as rows come and go. add_row wires each new row, so a change of amount or side
 * reaches the owner as totals_changed, and the owner can then read both totals. The lock stops
 * add_row and remove_row but not clear_rows.
 */
#include "ui/vouchers/voucher_journal_grid.h"

#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

VoucherJournalGrid::VoucherJournalGrid(AccountTree& tree, CalculatorWidget* calculator, QWidget* parent)
    : QWidget(parent), tree_(tree), calculator_(calculator)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("card"));
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(10, 6, 10, 6);
    const auto head_qss = []() -> QString {
        return QStringLiteral("color:%1; font-size:10px; font-weight:bold;")
            .arg(theme::at(QStringLiteral("text_secondary")));
    };
    struct Column {
        const char* text;
        int width;   // fixed width, or 0
        int stretch; // used when width is 0
    };
    // The widths 24 and 120 and the stretches 3, 1 and 2 repeat those VoucherLineRow gives its own
    // fields. Change them in both places, or the captions drift away from the columns.
    for (const Column& c : {Column{"#", 24, 0}, Column{"Type", 120, 0}, Column{"Ledger Account", 0, 3},
                            Column{"Amount", 0, 1}, Column{"Line Narration", 0, 2}, Column{"", 28, 0}}) {
        auto* lbl = new QLabel(QString::fromUtf8(c.text), header);
        theme_follow::follow_theme(lbl, head_qss);
        if (c.width > 0) {
            lbl->setFixedWidth(c.width);
            hl->addWidget(lbl);
        } else {
            hl->addWidget(lbl, c.stretch);
        }
    }
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    rows_layout_ = page_parts::scrolled_rows(scroll, 2);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the width left for the rows constant, so the columns do not
    // shift when the list grows past the view.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll, 1);

    add_line_btn_ = new QPushButton(QStringLiteral("+ Add Line  (Ctrl+Enter)"), this);
    add_line_btn_->setMinimumHeight(42);
    add_line_btn_->setCursor(Qt::PointingHandCursor);
    theme_follow::follow_theme(add_line_btn_, []() -> QString {
        return QStringLiteral("QPushButton { background: transparent; border: 2px dashed %1; border-radius: 8px; "
                              "color: %2; padding: 8px; font-size: 12px; }\n"
                              "QPushButton:hover { border-color: %3; color: %3; background: %4; }")
            .arg(theme::at(QStringLiteral("border")), theme::at(QStringLiteral("text_secondary")),
                 theme::at(QStringLiteral("accent")), theme::at(QStringLiteral("accent_dim")));
    });
    connect(add_line_btn_, &QPushButton::clicked, this, [this] { add_row(); });
    layout->addWidget(add_line_btn_);
}

VoucherLineRow* VoucherJournalGrid::add_row()
{
    // Under the lock the result is null, so a caller that fills the new row must check it.
    if (locked_)
        return nullptr;
    auto* row = new VoucherLineRow(tree_, calculator_, int(rows_.size()) + 1);
    connect(row, &VoucherLineRow::delete_requested, this, &VoucherJournalGrid::remove_row);
    connect(row->amount_edit(), &QDoubleSpinBox::valueChanged, this, &VoucherJournalGrid::totals_changed);
    connect(row->type_toggle(), &QComboBox::currentIndexChanged, this, &VoucherJournalGrid::totals_changed);
    // Goes in before the layout's last item, so what ends the layout stays below the rows. The
    // clamp covers an empty layout, where count() - 1 would be -1.
    rows_layout_->insertWidget(std::max(0, rows_layout_->count() - 1), row);
    rows_.append(row);
    return row;
}

void VoucherJournalGrid::remove_row(VoucherLineRow* row)
{
    if (locked_ || rows_.size() <= 2 || !rows_.contains(row))
        return;
    rows_layout_->removeWidget(row);
    row->hide();
    // The request comes from a click on this row's own delete button, so the row is still in use
    // further up the call stack and must not be deleted at once. Hiding it keeps it off the screen
    // until the event loop deletes it.
    row->deleteLater();
    rows_.removeOne(row);
    // Removing row 2 of 4 turns the old rows 3 and 4 into 2 and 3, so the next add_row again takes
    // number 4.
    for (int i = 0; i < rows_.size(); ++i)
        rows_[i]->set_row_num(i + 1);
    Q_EMIT totals_changed();
}

void VoucherJournalGrid::clear_rows()
{
    // Works under the lock and below the two-row minimum, and emits no totals_changed; a caller
    // that shows totals has to refresh them itself.
    for (VoucherLineRow* row : rows_) {
        rows_layout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
}

void VoucherJournalGrid::set_rows_locked(bool locked)
{
    locked_ = locked;
    add_line_btn_->setEnabled(!locked);
    for (VoucherLineRow* row : rows_)
        row->delete_button()->setEnabled(!locked);
}

double VoucherJournalGrid::debit_total() const
{
    double sum = 0.0;
    // A row counts on one side only: 500 on debit adds 500 here and 0 to credit_total.
    for (const VoucherLineRow* r : rows_)
        sum += r->dr_amount();
    return sum;
}

double VoucherJournalGrid::credit_total() const
{
    double sum = 0.0;
    for (const VoucherLineRow* r : rows_)
        sum += r->cr_amount();
    return sum;
}
