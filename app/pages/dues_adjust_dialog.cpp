/*
 * Asks for a kind of reduction, an amount and a reason in one modal form, and hands the three back
 * as an AdjustValues. Nothing is stored here: values() reads the widgets as they stand, so its
 * result counts only once Apply has closed the dialog with accept().
 */
#include "app/pages/dues_adjust_dialog.h"

#include "core/money.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>

AdjustDialog::AdjustDialog(double outstanding, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Waive / settle"));
    setModal(true);
    auto* form = new QFormLayout(this);

    kind = new QComboBox(this);
    kind->addItem(QStringLiteral("Waiver"), QStringLiteral("WAIVER"));
    kind->addItem(QStringLiteral("Concession"), QStringLiteral("CONCESSION"));
    kind->addItem(QStringLiteral("Settlement"), QStringLiteral("SETTLEMENT"));
    form->addRow(QStringLiteral("Type:"), kind);

    amount = new QDoubleSpinBox(this);
    // The cap is rounded like the result. With 0 or less outstanding, both bounds are 0.01 and no
    // other amount can be entered.
    const double most = round2(outstanding);
    amount->setRange(0.01, most > 0 ? most : 0.01);
    amount->setDecimals(2);
    amount->setPrefix(QStringLiteral("\u20B9 "));
    form->addRow(QStringLiteral("Reduce by:"), amount);

    reason = new QTextEdit(this);
    reason->setAcceptRichText(false);
    reason->setFixedHeight(60);
    form->addRow(QStringLiteral("Reason:"), reason);

    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* ok = new QPushButton(QStringLiteral("Apply"), this);
    ok->setObjectName(QStringLiteral("btn_primary"));
    for (QPushButton* b : {cancel, ok}) {
        b->setFixedHeight(30);
        row->addWidget(b);
    }
    form->addRow(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

AdjustValues AdjustDialog::values() const
{
    // Returns the code held as item data, not the visible label, so a label can be reworded
    // without changing the result. The reason may be empty.
    return AdjustValues{kind->currentData().toString(), round2(amount->value()), reason->toPlainText().trimmed()};
}
