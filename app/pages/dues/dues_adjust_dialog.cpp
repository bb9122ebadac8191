/*
 * Asks for the kind, amount and reason of a reduction and hands them back through values(). It
 * writes nothing itself: the caller runs it, reads values() after an accepted close and passes
 * them to the dues service.
 */
#include "app/pages/dues/dues_adjust_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

AdjustDialog::AdjustDialog(double outstanding, const Actor& actor, QWidget* parent) : QDialog(parent), actor_(actor)
{
    setWindowTitle(QStringLiteral("Waive / settle"));
    setMinimumWidth(400);
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    root->addLayout(form);

    kind = new QComboBox(this);
    // The item data, not the label, is what values() returns, so a label can be reworded without
    // changing the stored type.
    kind->addItem(QStringLiteral("Waiver"), QStringLiteral("WAIVER"));
    kind->addItem(QStringLiteral("Concession"), QStringLiteral("CONCESSION"));
    kind->addItem(QStringLiteral("Settlement"), QStringLiteral("SETTLEMENT"));
    form->addRow(QStringLiteral("Type:"), kind);

    amount = new QDoubleSpinBox(this);
    // The maximum is held to at least 0.01, as an outstanding of zero or less would put it below
    // the minimum. An outstanding of 1250 gives 0.01 to 1250; one of 0 leaves 0.01 alone.
    const double most = round2(outstanding);
    amount->setRange(0.01, most > 0 ? most : 0.01);
    amount->setDecimals(2);
    amount->setPrefix(money_symbol() + QLatin1Char(' '));
    form->addRow(QStringLiteral("Reduce by:"), amount);

    reason = new QTextEdit(this);
    reason->setAcceptRichText(false);
    reason->setFixedHeight(60);
    form->addRow(QStringLiteral("Reason:"), reason);

    auto* ok = new QPushButton(QStringLiteral("Apply"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    register_ui::add_dialog_buttons(this, root, ok, actor_, QString::fromLatin1(auth::EDIT_ACCOUNTS));
    // Runs after add_dialog_buttons(), so the buttons added there get the same height.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setFixedHeight(30);
}

AdjustValues AdjustDialog::values() const
{
    return AdjustValues{kind->currentData().toString(), round2(amount->value()), reason->toPlainText().trimmed()};
}
