/*
 * Turns bill and late-fee previews into one modal summary and reports the user's answer through
 * accept or reject. The constructor first folds the previews into PeriodRow lists with running
 * totals, then builds the heading, tables, notes and totals line from those, so the figures in the
 * parts come from the same sums. Widgets that would have nothing to show are not created, and
 * their accessors then return null. After acceptance, area_fallback_confirmed() tells whether
 * flats without an area may be billed the default amount.
 */
#include "app/pages/billing/catch_up_dialog.h"

#include "app/pages/common/theme.h"
#include "app/services/dues/billing_run_worker.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One row of either table. gst is a part of total, not an addition to it; rows for bills leave it
// at 0 because their table has no GST column.
struct PeriodRow {
    QString period;
    int flats;
    double total; // what the flats are charged, GST included
    double gst = 0.0;
};

// A fourth header shows the GST in the totals.
record_table::RecordTable* period_table(const QStringList& headers, const QVector<PeriodRow>& rows, QWidget* parent)
{
    auto* t = new record_table::RecordTable(headers, parent);
    table_utils::style_table(t, {0});
    // Keeps the rows in the order in which the previews came.
    t->setSortingEnabled(false);
    auto shown = record_table::RowsOf<PeriodRow>(rows)
                     .text([](const PeriodRow& p) { return p.period; })
                     .count([](const PeriodRow& p) { return p.flats; })
                     .money([](const PeriodRow& p) { return p.total; });
    // Values and headers must match in number, so the GST value is added only when a fourth header
    // was passed.
    if (headers.size() > 3)
        shown.money([](const PeriodRow& p) { return p.gst; });
    t->show_rows(shown);
    QList<int> fitted;
    // Starts at 1: the period column is left out of the fitted ones.
    for (int c = 1; c < headers.size(); ++c)
        fitted << c;
    table_utils::fit_columns(t, fitted);
    // Allows 40 pixels plus 30 for each row, so three rows give 130; an empty list still gets room
    // for one row, 70.
    t->setMaximumHeight(40 + 30 * std::max(1, int(rows.size())));
    return t;
}

} // namespace

// Picks among three texts: late fees alone, proforma billing and accrual billing. Only a basis
// that reads PROFORMA after trimming and upper-casing selects the second; an empty or unknown
// basis gets the accrual text. For example, (true, "proforma ", 3, 300) describes payment demands
// and adds that three late fees are posted now. Because the text tells the user what gets booked,
// it has to change together with the posting rules.
QString CatchUpConfirmDialog::heading_text(bool billing, const QString& basis, int fees, double fee_total)
{
    // Late fees are posted at once, on either basis.
    const QString posted = QStringLiteral("post %1 late fee(s), %2").arg(fmt_amount(fees, 0), fmt_money(fee_total));
    // Worded to follow both "a late-fee voucher" and "one", since the sentences below share it.
    const QString on_bills = QStringLiteral("for each bill still unpaid after its grace days (Dr the flat ledger, Cr "
                                            "Late Fee Income)");
    if (!billing) {
        // With no count to state, the text describes the assessment in general terms instead of
        // announcing "0 late fee(s)".
        if (fees == 0)
            return QStringLiteral("<b>Late fees are due to be assessed for the period(s) below.</b><br>Confirming will "
                                  "post a late-fee voucher for each flat still carrying overdue dues (Dr the flat "
                                  "ledger, Cr Late Fee Income).");
        // The two-argument arg() fills both places in one pass, so text put in for %1 is not
        // itself searched for %2.
        return QStringLiteral("<b>Late fees are due to be assessed for the period(s) below.</b><br>Confirming will "
                              "<b>%1</b>: a late-fee voucher %2.")
            .arg(posted, on_bills);
    }
    if (basis.trimmed().toUpper() == auto_billing::BASIS_PROFORMA) {
        if (fees == 0)
            return QStringLiteral("<b>Maintenance billing is due for the period(s) below.</b><br>Confirming will "
                                  "raise a payment demand (PI) for each flat. <b>Nothing is booked</b> until the "
                                  "member pays: the tax invoice and its voucher are posted then. Demands are "
                                  "<b>not</b> emailed \u2014 send them from the invoice sender.");
        // The demands wait for the members; the late fees do not.
        return QStringLiteral("<b>Maintenance billing is due for the period(s) below.</b><br>Confirming will raise a "
                              "payment demand (PI) for each flat; a demand is <b>not booked</b> until the member "
                              "pays: the tax invoice and its voucher are posted then. It will also <b>%1</b> now, one %2. "
                              "Demands are <b>not</b> emailed \u2014 send them from the invoice sender.")
            .arg(posted, on_bills);
    }
    QString text = QStringLiteral("<b>Maintenance billing is due for the period(s) below.</b><br>Confirming will "
                                  "generate an invoice for each flat <b>and post the accounting voucher</b> (Dr the "
                                  "flat ledger, Cr Maintenance Income) so dues update.");
    // Without late fees the sentence is left out, and the text goes straight on to the remark
    // about emailing.
    if (fees > 0)
        text += QStringLiteral(" It will also <b>%1</b>, one %2.").arg(posted, on_bills);
    return text + QStringLiteral(" Invoices are <b>not</b> emailed \u2014 send them from the invoice sender.");
}

CatchUpConfirmDialog::CatchUpConfirmDialog(const QVector<BillingPreview>& previews,
                                           const QVector<LateFeeAssessment>& fee_previews, const QString& basis,
                                           QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Auto-billing \u2014 periods due"));
    setModal(true);
    setMinimumWidth(520);

    // The fees as they will be posted: with the GST of taxable flats' fees.
    QVector<PeriodRow> fees;
    double fee_total = 0.0;
    double fee_gst = 0.0;
    int fee_count = 0;
    for (const LateFeeAssessment& a : fee_previews) {
        // A period that charges nobody adds no row and no count. If all are like that, fees stays
        // empty and the late-fee table is not built.
        if (a.flat_count == 0)
            continue;
        // a.total comes without GST, so it is added here: a total of 500 with GST of 90 gives a
        // row showing 590, of which 90 is GST.
        fees << PeriodRow{a.period, a.flat_count, round2(a.total + a.gst), a.gst};
        // Rounding after each addition keeps binary fractions from building up over many periods.
        fee_total = round2(fee_total + a.total + a.gst);
        fee_gst = round2(fee_gst + a.gst);
        // Counts charges, not distinct flats: 3 flats in one period and 2 in the next make 5 late
        // fees, even if some flats are in both.
        fee_count += a.flat_count;
    }
    QVector<PeriodRow> bills;
    double bill_total = 0.0;
    for (const BillingPreview& p : previews) {
        // Every preview becomes a row, even one with no flats, so a single preview is enough to
        // select the billing wording of the heading and to show the table.
        bills << PeriodRow{p.period, p.flat_count, p.total};
        bill_total += p.total;
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 16);
    root->setSpacing(10);
    heading_ = new QLabel(heading_text(!bills.isEmpty(), basis, fee_count, fee_total), this);
    heading_->setTextFormat(Qt::RichText);
    heading_->setWordWrap(true);
    root->addWidget(heading_);

    if (!bills.isEmpty()) {
        billing_table_ = period_table({QStringLiteral("Period"), QStringLiteral("Flats"), QStringLiteral("Total")},
                                      bills, this);
        root->addWidget(billing_table_);
    }
    const QString accent = QStringLiteral("color:%1;").arg(rwa_theme::THEME().value(QStringLiteral("accent")));
    if (!fees.isEmpty()) {
        auto* label = new QLabel(QStringLiteral("<b>Late fees</b>"), this);
        label->setStyleSheet(accent);
        root->addWidget(label);
        QStringList headers{QStringLiteral("Period"), QStringLiteral("Flats charged"), QStringLiteral("Late fee total")};
        // Compared in whole cents, so a tiny floating-point remainder does not bring up a column
        // of zeros. The extra header is what makes period_table() add the GST values.
        if (to_cents(fee_gst) != 0)
            headers << QStringLiteral("Of it GST");
        fee_table_ = period_table(headers, fees, this);
        root->addWidget(fee_table_);
    }

    // Documents dated in months whose returns may be filed are named before
    // anything is posted.
    if (const QString past = ::past_months_note(previews, fee_previews, date_format::local_today()); !past.isEmpty()) {
        // Its dates and periods are not broken at their hyphens.
        past_note_ = new QLabel(QString(past).replace(QLatin1Char('-'), QChar(0x2011)), this);
        past_note_->setObjectName(QStringLiteral("past_months_note"));
        past_note_->setTextFormat(Qt::RichText);
        past_note_->setWordWrap(true);
        const auto& theme = rwa_theme::THEME();
        past_note_->setStyleSheet(QStringLiteral("QLabel{color:%1; background:%2; border:1px solid %3; "
                                                 "border-radius:6px; padding:8px 10px;}")
                                      .arg(theme.value(QStringLiteral("text_primary")),
                                           theme.value(QStringLiteral("warn_soft")),
                                           theme.value(QStringLiteral("warn"))));
        root->addWidget(past_note_);
    }

    // Each kind that is present adds one piece, and the separator appears only when both do. The
    // GST in brackets is already contained in the fee amount before it.
    QStringList parts;
    if (!bills.isEmpty())
        parts << QStringLiteral("%1 billing period(s) \u00B7 %2").arg(bills.size()).arg(fmt_money(bill_total));
    if (!fees.isEmpty())
        // Alone, the late fees begin the line.
        parts << (parts.isEmpty() ? QStringLiteral("Late fees ") : QStringLiteral("late fees ")) + fmt_money(fee_total)
                     + (to_cents(fee_gst) != 0 ? QStringLiteral(" (GST %1)").arg(fmt_money(fee_gst)) : QString());
    totals_ = new QLabel(QStringLiteral("<b>") + parts.join(QStringLiteral("  \u00B7  ")) + QStringLiteral("</b>"),
                         this);
    totals_->setStyleSheet(accent);
    root->addWidget(totals_);

    // Flats lacking the area the schedule bills by are named, and billed the
    // default amount only when the user ticks it.
    QStringList missing;
    // A flat lacking its area in several periods is named once, in the order of first appearance,
    // so the count in the note is of flats and not of bills.
    for (const BillingPreview& p : previews)
        for (const QString& flat : p.area_missing)
            if (!missing.contains(flat))
                missing << flat;
    if (!missing.isEmpty()) {
        // The count is filled in before the names. Each chained arg() searches the text as it
        // stands, so a flat name containing something like "%2" would be replaced too if the names
        // went in first.
        area_note_ = new QLabel(QStringLiteral("%1 flat(s) have no area to bill by, so they would be billed the "
                                               "default amount: %2")
                                    .arg(missing.size())
                                    .arg(missing.join(QStringLiteral(", "))),
                                this);
        // Flat names are data; left to itself, QLabel would guess the format and could render a
        // name as markup.
        area_note_->setTextFormat(Qt::PlainText);
        area_note_->setWordWrap(true);
        root->addWidget(area_note_);
        // Starts unticked, so accepting the dialog without touching it does not agree to the
        // default amount.
        fallback_ = new QCheckBox(QStringLiteral("Bill these flats the default amount (unticked, they are left "
                                                 "unbilled until their area is entered)"),
                                  this);
        root->addWidget(fallback_);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* not_now = new QPushButton(QStringLiteral("Not now"), this);
    not_now->setFixedHeight(30);
    connect(not_now, &QPushButton::clicked, this, &QDialog::reject);
    // The doubled ampersand shows as one; a single one would be taken as a keyboard shortcut
    // marker.
    auto* go = new QPushButton(QStringLiteral("Generate && post"), this);
    go->setObjectName(QStringLiteral("btn_primary"));
    go->setFixedHeight(30);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(not_now);
    buttons->addWidget(go);
    root->addLayout(buttons);
}

// Also false when the box was never created because no flat lacks an area, so false does not by
// itself mean that the user declined.
bool CatchUpConfirmDialog::area_fallback_confirmed() const { return fallback_ && fallback_->isChecked(); }
