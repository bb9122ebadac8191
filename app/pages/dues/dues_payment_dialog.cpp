/*
 * Collects one payment against a demand and checks its amount before the dialog can close as
 * accepted. The Record button leads to record(), which either warns and leaves the form open or
 * accepts; the caller then takes the entry from values(). Nothing is booked here. The rounded
 * outstanding is kept as a member because it both fills the amount box and sets the limit.
 */
#include "app/pages/dues/dues_payment_dialog.h"

#include "app/pages/common/theme.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Paid within half a paisa counts as paid in full.
constexpr double HALF_PAISA = 0.005;
} // namespace

PaymentDialog::PaymentDialog(double outstanding_, const QVector<PickListEntry>& bank_ledgers, const Actor& actor, QWidget* parent)
    : QDialog(parent), outstanding(round2(outstanding_)), actor_(actor)
{
    setWindowTitle(QStringLiteral("Record payment"));
    setMinimumWidth(400);
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    root->addLayout(form);

    amount = new QDoubleSpinBox(this);
    // The top of the range does not depend on the outstanding, so a higher amount can be typed and
    // record() can explain the refusal, where a tighter range would block it without a word.
    amount->setRange(0.01, 100000000.0);
    amount->setDecimals(2);
    amount->setPrefix(money_symbol() + QLatin1Char(' '));
    // Set after the range, which clamps it: an outstanding of zero or less shows as 0.01.
    amount->setValue(outstanding);
    form->addRow(QStringLiteral("Amount received:"), amount);

    date = new QDateEdit(date_format::local_today(), this);
    date->setCalendarPopup(true);
    date->setDisplayFormat(date_format::qt_format());
    form->addRow(QStringLiteral("Receipt date:"), date);

    bank = new QComboBox(this);
    // The ledger id travels as item data and comes back in values(). An empty list would yield id
    // 0, so the caller checks for ledgers before it opens the dialog.
    for (const PickListEntry& e : bank_ledgers)
        bank->addItem(e.name, e.id);
    form->addRow(QStringLiteral("Received in:"), bank);

    auto* hint = new QLabel(QStringLiteral("Each payment books its receipt now, on its own date and ledger. The "
                                           "payment that clears the outstanding also raises the tax invoice."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;").arg(rwa_theme::THEME().value(QStringLiteral("text_dim"))));
    form->addRow(hint);

    auto* ok = new QPushButton(QStringLiteral("Record"), this);
    // Connected to record() and not to accept(), so that the amount check stands between the click
    // and the close.
    connect(ok, &QPushButton::clicked, this, &PaymentDialog::record);
    register_ui::add_dialog_buttons(this, root, ok, actor_, QString::fromLatin1(auth::EDIT_ACCOUNTS));
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setFixedHeight(30);
}

PaymentValues PaymentDialog::values() const
{
    // The date is written in a fixed form, whatever format the date box displays.
    return PaymentValues{round2(amount->value()), date->date().toString(QStringLiteral("yyyy-MM-dd")),
                         bank->currentData().toLongLong()};
}

void PaymentDialog::record()
{
    const double value = round2(amount->value());
    // With 1500.00 outstanding the limit is 1500.005: 1500.00 passes and 1500.01 is refused. Both
    // amounts are already rounded, so the margin only absorbs floating-point noise.
    if (value > outstanding + HALF_PAISA) {
        QMessageBox::warning(this, QStringLiteral("Amount too high"),
                             QStringLiteral("%1 is more than the outstanding %2 on this demand. Record at most "
                                            "the outstanding; money paid in advance goes on the flat's account.")
                                 .arg(fmt_money(value), fmt_money(outstanding)));
        return;
    }
    accept();
}
