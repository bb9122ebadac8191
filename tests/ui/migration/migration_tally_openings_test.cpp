// Tally openings as Tally writes them, read through the migration wizard's
// preview and apply, from a masters export and from the live pull alike:
// the text of OPENINGBALANCE with Tally's sign, or an element holding its
// AMOUNT and, as TallyPrime writes it, the side in ISDEBIT or
// ISDEEMEDPOSITIVE. An opening whose side cannot be known is named in the
// preview and never guessed.

#include "core/country/i18n.h"
#include "tests/support/qstring_print.h"
#include "tests/support/tally_standin.h"
#include "tests/support/widget_test.h"
#include "tests/ui/migration/migration_wizard_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace migration;

namespace {

struct OpeningLayout {
    const char* ledger;
    const char* parent;
    const char* opening; // the OPENINGBALANCE element's inside, as written
    double amount;       // what the books take
    const char* side;
};

// Every layout the readers take; the known openings balance, Dr against Cr.
const OpeningLayout LAYOUTS[] = {
    {"HDFC Bank", "Bank Accounts", "-1,234.50", 1234.50, "Dr"},
    {"Reserve Fund", "Reserves &amp; Surplus", "1,234.50", 1234.50, "Cr"},
    {"Electricity Deposit", "Current Assets", "<AMOUNT>-500.00</AMOUNT>", 500, "Dr"},
    {"SBI Savings", "Bank Accounts", "<AMOUNT>50000.00</AMOUNT><ISDEBIT>true</ISDEBIT>", 50000, "Dr"},
    {"Members Corpus", "Capital Account", "<AMOUNT>50500.00</AMOUNT><ISDEBIT>false</ISDEBIT>", 50500, "Cr"},
    {"A-101 Sharma", "Sundry Debtors", "<AMOUNT>-2500.00</AMOUNT><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>", 2500,
     "Dr"},
    {"Kumar Plumbing", "Sundry Creditors", "<AMOUNT>2500.00</AMOUNT><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>", 2500,
     "Cr"},
    // Sides that cannot be known: taken as 0.00 and named.
    {"Old Suspense", "Current Assets", "<AMOUNT>-700.00</AMOUNT><ISDEBIT>false</ISDEBIT>", 0, "Cr"},
    {"Lift Fund", "Reserves &amp; Surplus", "<AMOUNT>900.00</AMOUNT><ISDEBIT>maybe</ISDEBIT>", 0, "Cr"},
    {"Water Charges", "Indirect Expenses",
     "<AMOUNT>300.00</AMOUNT><ISDEBIT>true</ISDEBIT><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>", 0, "Cr"},
};

const QString UNKNOWN_SIDES = QStringLiteral(
    "Could not tell whether these openings are debits or credits — they were imported as 0.00:\n"
    "  Old Suspense (amount='-700.00', ISDEBIT='false')\n"
    "  Lift Fund (amount='900.00', ISDEBIT='maybe')\n"
    "  Water Charges (amount='300.00', ISDEBIT='true', ISDEEMEDPOSITIVE='No')");

// A LEDGER element as TallyPrime writes it, with `opening` inside its
// OPENINGBALANCE.
QByteArray tally_ledger(const OpeningLayout& l)
{
    return QByteArray("<LEDGER NAME=\"") + l.ledger + "\" RESERVEDNAME=\"\"><PARENT>" + l.parent
           + "</PARENT><LEDGERFBTCATEGORY>&#4; Any</LEDGERFBTCATEGORY><OPENINGBALANCE>" + l.opening
           + "</OPENINGBALANCE></LEDGER>";
}

class MigrationTallyOpeningsTest : public MigrationWizardTest {
protected:
    // The preview's rows: "ledger amount side".
    static QStringList preview_rows(const MigrationWizard& w)
    {
        QStringList out;
        for (int r = 0; r < held_rows(w.preview_table); ++r)
            out << cell_text(w.preview_table, r, 0) + u' ' + cell_text(w.preview_table, r, 2) + u' '
                       + cell_text(w.preview_table, r, 3);
        return out;
    }
    static QStringList expected_rows()
    {
        QStringList out;
        for (const OpeningLayout& l : LAYOUTS)
            out << QString::fromUtf8(l.ledger) + u' ' + i18n::format_currency(l.amount) + u' '
                       + QString::fromLatin1(l.side);
        return out;
    }
    // The preview says what the apply writes: every opening on its side, Dr
    // and Cr equal, the unknown sides named; the books then hold the same.
    void expect_previewed_and_applied(MigrationWizard& w)
    {
        ASSERT_TRUE(told.isEmpty()) << told.first();
        ASSERT_EQ(step(w), 2);
        EXPECT_EQ(preview_rows(w), expected_rows());
        const QString summary = w.preview_summary->text();
        EXPECT_TRUE(summary.contains(QStringLiteral("Opening Dr: %1  ·  Opening Cr: %1  ·  diff %2")
                                         .arg(i18n::format_currency(54234.50), i18n::format_currency(0))))
            << summary.toStdString();
        EXPECT_TRUE(w.warnings_box->toPlainText().contains(UNKNOWN_SIDES)) << w.warnings_box->toPlainText().toStdString();

        next(w);
        ASSERT_TRUE(told.isEmpty()) << told.first();
        ASSERT_EQ(step(w), 3);
        for (const OpeningLayout& l : LAYOUTS) {
            const std::optional<Row> row = ledger(QString::fromUtf8(l.ledger));
            ASSERT_TRUE(row) << l.ledger;
            EXPECT_EQ(row->real(u"opening_balance"), l.amount) << l.ledger;
            if (l.amount != 0)
                EXPECT_EQ(row->text(u"opening_type"), QLatin1String(l.side)) << l.ledger;
        }
    }
};

} // namespace

TEST_F(MigrationTallyOpeningsTest, AMastersExportsOpeningsTakeTheSideTallyWrites)
{
    QByteArray xml = "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
                     "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC><REQUESTDATA>"
                     "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\n";
    for (const OpeningLayout& l : LAYOUTS)
        xml += " " + tally_ledger(l) + "\n";
    xml += "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>\n";
    auto w = wizard();
    preview_file(*w, "TALLY_XML", env.write_file("Master.xml", xml));
    expect_previewed_and_applied(*w);
}

TEST_F(MigrationTallyOpeningsTest, ALivePullsOpeningsTakeTheSideTallyWrites)
{
    TallyStandin tally;
    TallyFixtureCompany society;
    society.name = QStringLiteral("Greenview CHS");
    for (const OpeningLayout& l : LAYOUTS)
        society.ledgers << tally_ledger(l);
    tally.add_company(society);
    today = QDate(2025, 3, 31);

    auto w = wizard();
    pick(*w, "TALLY_HTTP");
    next(*w);
    w->tally_port_edit->setText(QString::number(tally.port()));
    w->tally_probe_btn->click();
    EXPECT_EVENTUALLY(!w->busy());
    next(*w);
    expect_previewed_and_applied(*w);
}
