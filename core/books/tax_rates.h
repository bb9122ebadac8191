#pragma once
// The tax rates a taxed voucher (sales, purchase, debit and credit notes)
// offers, and the one chosen before the user picks: India's GST list with
// 18% chosen, or no tax and the company's own sales-tax rate (US). The
// voucher form and the inbox's review pane offer the same list, and a bill
// posted from either road carries the same tax.

#include <QString>
#include <QVector>

class AccountTree;

namespace tax_rates {

struct Choice {
    QString label; // "No GST", "18%", "No tax", "8.875%"
    double rate = 0.0; // percent
};

struct Offer {
    QVector<Choice> choices;
    int chosen = 0; // index of the rate in force before the user picks
    double chosen_rate() const { return choices.value(chosen).rate; }
};

// The active country's list; India's when the country cannot be read.
Offer offered(const AccountTree& tree);

// "12", "7", "8.875": up to 6 significant digits, no trailing zeros.
QString rate_text(double rate);

// The base amount that, taxed at `rate_percent`, comes to `total` within a
// cent: a document's total includes its tax, a voucher takes the base.
double base_from_total(double total, double rate_percent);

} // namespace tax_rates
