// The GST returns of a society grown month by month through the services,
// read on the pages (and their exports) its treasurer reads in the society
// window, against what the billing side and the purchases say:
//
//   - the housing-society exemption holds a member's month at a time: a
//     one-off bill that takes a member's month past the limit makes every
//     supply of that month to him taxable, the month's bill and late fee too;
//   - input tax on the society's common expenses is reversed in the share of
//     exempt supplies in each month's turnover (rule 42), the input tax of
//     the shop's own upkeep stays eligible;
//   - the HSN summary splits exempt from taxable supplies under the
//     society's service code, and GSTR-1's consumer rows carry their place
//     of supply and the tax invoice numbers the members hold.

#include "app/services/messaging/invoice_delivery.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/platform/user_prefs.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/reports/reports_page_gstr1.h"
#include "ui/reports/reports_page_gstr3b.h"
#include "ui/reports/reports_page_hsn_summary.h"
#include "ui/vouchers/voucher_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

class SocietyGstMonthTest : public GrownSocietyWindowTest {
protected:
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma, bool one_offs, bool purchases, const QString& file)
    {
        GrownSocietyOptions o;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        o.one_offs = one_offs;
        o.purchases = purchases;
        return GrownSociety::grow(Database::at_path(env.path(file)), o);
    }
    // The row of a sheet whose first cell is `label`.
    static QStringList sheet_row(const XlsxSheetRead& sheet, const QString& label)
    {
        for (int r = 1; r <= sheet.last_row; ++r)
            if (sheet.row(r).value(0) == label)
                return sheet.row(r);
        return {};
    }
    // The shown row of a table whose first cell is `label`.
    static QStringList table_row(const QTableView* t, const QString& label)
    {
        for (int r = 0; r < t->model()->rowCount(); ++r)
            if (t->model()->index(r, 0).data().toString() == label) {
                QStringList out;
                for (int c = 0; c < t->model()->columnCount(); ++c)
                    out << t->model()->index(r, c).data().toString();
                return out;
            }
        return {};
    }
};

// The society grown under each basis.
const struct {
    const char* basis;
    int accrual;
    int proforma;
} GST_MONTH_BASES[] = {{"by invoice", 4, 0}, {"under proforma", 0, 4}};

} // namespace

TEST_F(SocietyGstMonthTest, AMembersMonthPastTheExemptionLimitIsTaxableOnEveryReturnUnderEitherBasis)
{
    for (const auto& c : GST_MONTH_BASES) {
        SCOPED_TRACE(c.basis);
        const std::unique_ptr<GrownSociety> s =
            grow(c.accrual, c.proforma, true, false, QString::fromLatin1(c.basis) + QStringLiteral(".db"));
        const QVector<GrownSociety::Charge> charges = s->charges();
        const GrownSociety::Supplies want = s->supplies_by_month_limit();
        // The one-off passes the limit for two members in its month; one
        // stays within it.
        const QString one_off_month = s->one_off_periods().value(0);
        ASSERT_FALSE(one_off_month.isEmpty());
        const QVector<GrownSociety::Flat> one_off = s->one_off_flats();
        ASSERT_EQ(one_off.size(), 3);
        EXPECT_EQ(want.months_over, (QSet<QPair<qint64, QString>>{{one_off[1].id, one_off_month},
                                                                   {one_off[2].id, one_off_month}}));
        RWAMainWindow* w = treasurer_window(*s);

        auto* r3b = page_on<GSTR3BPage>(w, QStringLiteral("GSTR-3B"), *s);
        ASSERT_NE(r3b, nullptr);
        EXPECT_EQ(r3b->figure(GSTR3BPage::TAXABLE)->text(), fmt_money(want.taxable));
        EXPECT_EQ(r3b->figure(GSTR3BPage::EXEMPT)->text(), fmt_money(want.exempt));
        EXPECT_EQ(r3b->figure(GSTR3BPage::OUTPUT)->text(), fmt_money(want.tax));

        // GSTR-1: every taxable supply by the tax invoice its member holds,
        // with the place of supply (the society's state); the members' months
        // past the limit among them, and nothing of theirs in table 8.
        auto* r1 = page_on<GSTR1Page>(w, QStringLiteral("GSTR-1"), *s);
        ASSERT_NE(r1, nullptr);
        const QStringList numbers = column(r1->table(), GSTR1Page::INVOICE);
        ASSERT_FALSE(numbers.isEmpty());
        for (const QString& n : numbers)
            EXPECT_TRUE(n.startsWith(QLatin1String("INV-"))) << n.toStdString();
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());
        EXPECT_EQ(column(r1->table(), GSTR1Page::POS), QStringList(int(numbers.size()), QStringLiteral("07")));
        EXPECT_EQ(r1->figure(GSTR1Page::TAXABLE)->text(), fmt_money(want.taxable));
        EXPECT_EQ(r1->figure(GSTR1Page::TAX)->text(), fmt_money(want.tax));
        EXPECT_EQ(r1->figure(GSTR1Page::EXEMPT)->text(), fmt_money(want.exempt));
        // The two members' supplies of that month, as booked by now (a demand
        // once paid), are theirs in the register.
        for (const GrownSociety::Flat& f : {one_off[1], one_off[2]}) {
            SCOPED_TRACE(f.no.toStdString());
            const QString party =
                s->db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {f.ledger_id}).scalar().toString();
            double listed = 0.0, billed = 0.0;
            for (const Gstr1Invoice& i : r1->data()->invoices)
                if (i.party == party)
                    listed = round2(listed + i.taxable);
            for (const GrownSociety::Charge& ch : charges)
                if (ch.flat == f.id && ch.month == one_off_month && ch.booked)
                    billed = round2(billed + ch.base);
            EXPECT_GT(to_cents(billed), 0);
            EXPECT_EQ(to_cents(listed), to_cents(billed));
        }
        w->resize(1366, 768);
        save_theme_shots(w, QStringLiteral("gstr1 member month %1").arg(QLatin1String(c.basis)));

        // The HSN summary: the society's service, taxable and exempt apart,
        // as GSTR-1 has them; its export says the same.
        auto* hsn = page_on<HSNSummaryPage>(w, QStringLiteral("HSN Summary"), *s);
        ASSERT_NE(hsn, nullptr);
        const QStringList want_row = {RWA_MAINTENANCE_SAC, fmt_money(want.taxable), fmt_money(want.exempt)};
        EXPECT_EQ(column(hsn->table(), 0), QStringList{RWA_MAINTENANCE_SAC});
        EXPECT_EQ(table_row(hsn->table(), RWA_MAINTENANCE_SAC).mid(0, 3), want_row);
        EXPECT_EQ(hsn->figure(HSNSummaryPage::TAXABLE)->text(), fmt_money(want.taxable));
        EXPECT_EQ(hsn->figure(HSNSummaryPage::EXEMPT)->text(), fmt_money(want.exempt));
        EXPECT_EQ(hsn->figure(HSNSummaryPage::TAX)->text(), fmt_money(want.tax));
        save_theme_shots(w, QStringLiteral("hsn member month %1").arg(QLatin1String(c.basis)));
        const XlsxRead sheet = excel_of(*hsn, QStringLiteral("hsn %1.xlsx").arg(QLatin1String(c.basis)));
        const QStringList exported = sheet_row(sheet.first(), RWA_MAINTENANCE_SAC);
        ASSERT_GE(exported.size(), 3);
        EXPECT_EQ(to_cents(exported[1].toDouble()), to_cents(want.taxable));
        EXPECT_EQ(to_cents(exported[2].toDouble()), to_cents(want.exempt));
        delete w;
    }
}

// Rule 42 month by month: the society's common input tax (its security
// service) is reversed in the share of exempt supplies in each month's
// turnover, worked out here from the billing documents booked that month;
// the shop's upkeep keeps its credit whole. The page shows 4(A) to 4(C) and
// its export writes them.
TEST_F(SocietyGstMonthTest, CommonInputTaxIsReversedInTheExemptShareOfEachMonth)
{
    for (const auto& c : GST_MONTH_BASES) {
        SCOPED_TRACE(c.basis);
        const std::unique_ptr<GrownSociety> s =
            grow(c.accrual, c.proforma, false, true, QString::fromLatin1(c.basis) + QStringLiteral(".db"));
        // The turnover of each month, by the billing documents booked in it.
        std::map<QString, std::pair<qint64, qint64>> turnover; // month -> taxable, exempt paise
        const GrownSociety::Supplies whole = s->supplies_by_month_limit();
        for (const GrownSociety::Charge& ch : s->charges()) {
            if (!ch.booked)
                continue;
            auto& [taxable, exempt] = turnover[ch.booked_month];
            (ch.flat == s->shop().id ? taxable : exempt) += to_cents(ch.base);
        }
        // The input tax of the purchase documents by month: common, and the shop's.
        const GrownSociety::PurchaseTax in = s->purchase_tax();
        const QHash<QString, double>& common_head = in.common_head_by_month;
        const double all_tax = round2(in.common + in.shop), shop_tax = in.shop;
        ASSERT_EQ(common_head.size(), c.accrual + c.proforma);
        double reversed = 0.0;
        for (auto it = common_head.cbegin(); it != common_head.cend(); ++it) {
            const auto [taxable, exempt] = turnover[it.key()];
            ASSERT_GT(exempt, 0) << it.key().toStdString();
            // CGST and SGST alike.
            reversed += 2 * round2(it.value() * double(exempt) / double(taxable + exempt));
        }
        reversed = round2(reversed);
        ASSERT_GT(to_cents(reversed), 0);
        const double eligible = round2(all_tax - reversed);
        EXPECT_GT(to_cents(eligible), to_cents(shop_tax));

        RWAMainWindow* w = treasurer_window(*s);
        auto* r3b = page_on<GSTR3BPage>(w, QStringLiteral("GSTR-3B"), *s);
        ASSERT_NE(r3b, nullptr);
        EXPECT_EQ(r3b->figure(GSTR3BPage::TAXABLE)->text(), fmt_money(whole.taxable));
        EXPECT_EQ(r3b->figure(GSTR3BPage::EXEMPT)->text(), fmt_money(whole.exempt));
        EXPECT_EQ(r3b->figure(GSTR3BPage::ITC)->text(), fmt_money(eligible));
        EXPECT_EQ(table_row(r3b->table(), QStringLiteral("4(A)  ITC available")).value(4), fmt_money(all_tax));
        EXPECT_EQ(table_row(r3b->table(), QStringLiteral("4(B)  ITC reversed (rule 42)")).value(4), fmt_money(reversed));
        EXPECT_EQ(table_row(r3b->table(), QStringLiteral("4(C)  Net eligible ITC")).value(4), fmt_money(eligible));
        EXPECT_EQ(r3b->figure(GSTR3BPage::NET)->text(), fmt_money(round2(whole.tax - eligible)));
        EXPECT_TRUE(r3b->status_label()->text().endsWith(
            QStringLiteral("ITC reversed for exempt supplies (rule 42): ") + fmt_money(reversed)))
            << r3b->status_label()->text().toStdString();
        w->resize(1366, 768);
        save_theme_shots(w, QStringLiteral("gstr3b rule 42 %1").arg(QLatin1String(c.basis)));

        const XlsxRead sheet = excel_of(*r3b, QStringLiteral("gstr3b %1.xlsx").arg(QLatin1String(c.basis)));
        EXPECT_EQ(to_cents(sheet_row(sheet.first(), QStringLiteral("4(A) ITC available")).value(4).toDouble()),
                  to_cents(all_tax));
        EXPECT_EQ(to_cents(sheet_row(sheet.first(), QStringLiteral("4(B) ITC reversed (rule 42)")).value(4).toDouble()),
                  to_cents(reversed));
        EXPECT_EQ(to_cents(sheet_row(sheet.first(), QStringLiteral("4(C) Net eligible ITC")).value(4).toDouble()),
                  to_cents(eligible));
        delete w;
    }
}

// A sale the treasurer enters on the voucher form to a member: without GST
// and within his month's limit it is an exempt supply; with GST it is a
// taxable supply with a tax invoice of the society's series, and when it
// takes his month past the limit, the month's bill is withdrawn by a credit
// note and billed again with GST.
TEST_F(SocietyGstMonthTest, ASaleToAMemberOnTheVoucherFormFollowsHisMonthsLimit)
{
    const std::unique_ptr<GrownSociety> s = grow(2, 0, false, false, QStringLiteral("form.db"));
    const GrownSociety::Flat& flat = s->flats[1];
    const QString month = s->last_period;
    const QString day = month + QStringLiteral("-25");
    const auto bill = s->db.execute(QStringLiteral("SELECT invoice_number, amount FROM rwa_invoices WHERE flat_id = ? "
                                                   "AND SUBSTR(invoice_date, 1, 7) = ?"),
                                    {flat.id, month})
                          .fetchone();
    ASSERT_TRUE(bill);
    const double bill_amount = (*bill)[1].toDouble();
    const QString party =
        s->db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {flat.ledger_id}).scalar().toString();
    const QString first = month + QStringLiteral("-01");
    const QString last = QDate::fromString(first, Qt::ISODate).addMonths(1).addDays(-1).toString(Qt::ISODate);
    const GstReports returns(ReportsEngine(CompanySession(s->db, s->company_id)));
    const Gstr3bReport before = returns.gstr3b(first, last);
    const double owed_before = s->dues_of(flat.id);

    RWAMainWindow* w = treasurer_window(*s);
    prefs().set(QStringLiteral("after_post_toast"), false);
    auto* form = qobject_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    const auto sell = [&](double amount, const char* rate, const char* what) {
        form->type_button(QStringLiteral("SALES"))->click();
        form->parts().date_edit->setDate(QDate::fromString(day, Qt::ISODate));
        // The income first, then the member it is billed to.
        form->parts().field1_ledger->set_ledger(auto_billing::MAINTENANCE_INCOME_LEDGER);
        form->parts().field2_ledger->set_ledger(party);
        form->parts().amount_edit->setValue(amount);
        form->parts().gst_combo->setCurrentText(QString::fromLatin1(rate));
        form->parts().narration_edit->setText(QString::fromLatin1(what));
        const qint64 vouchers = s->db.execute(QStringLiteral("SELECT COUNT(*) FROM vouchers")).scalar().toLongLong();
        // A box the form shows instead of posting is closed and named.
        QStringList boxes;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&boxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watch.start(10);
        form->post();
        watch.stop();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EVENTUALLY(s->db.execute(QStringLiteral("SELECT COUNT(*) FROM vouchers")).scalar().toLongLong() > vouchers);
    };

    // Within the limit and without GST: exempt.
    const double small = 500.0;
    ASSERT_LE(to_cents(bill_amount + small), to_cents(auto_billing::RWA_GST_EXEMPT_THRESHOLD));
    sell(small, "0%", "Key card replacement");
    const Gstr3bReport within = returns.gstr3b(first, last);
    EXPECT_EQ(to_cents(within.exempt_outward), to_cents(before.exempt_outward + small));
    EXPECT_EQ(to_cents(within.outward.taxable), to_cents(before.outward.taxable));

    // With GST, past the limit: the member's whole month is taxable.
    const double hall = 7000.0;
    sell(hall, "18%", "Community hall booking");
    const Gstr3bReport after = returns.gstr3b(first, last);
    EXPECT_EQ(to_cents(after.exempt_outward), to_cents(before.exempt_outward - bill_amount));
    EXPECT_EQ(to_cents(after.outward.taxable), to_cents(before.outward.taxable + bill_amount + small + hall));
    const Gstr1Report r1 = returns.gstr1(first, last);
    QStringList held;
    double listed = 0.0;
    for (const Gstr1Invoice& i : r1.invoices)
        if (i.party == party) {
            held << i.invoice_no;
            listed = round2(listed + i.taxable);
            EXPECT_TRUE(i.invoice_no.startsWith(QLatin1String("INV-"))) << i.invoice_no.toStdString();
        }
    EXPECT_EQ(held.size(), 3) << held.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(to_cents(listed), to_cents(bill_amount + small + hall));
    // The member is sent them.
    const QVector<InvoiceDocument> docs =
        InvoiceDeliveryService(CompanySession(s->db, s->company_id)).documents_for_flats({flat.id}, first, last);
    QSet<QString> sendable;
    for (const InvoiceDocument& d : docs)
        sendable.insert(d.number);
    for (const QString& n : held)
        EXPECT_TRUE(sendable.contains(n)) << n.toStdString();
    // He owes the two sales and the GST of his whole month, the bill's
    // included; his ledger and his dues agree.
    const double gst_on_month = round2(after.total_output - before.total_output);
    EXPECT_GT(to_cents(gst_on_month), to_cents(round2(hall * 0.18)));
    EXPECT_EQ(to_cents(s->dues_of(flat.id)), to_cents(round2(owed_before + small + hall + gst_on_month)));
    EXPECT_EQ(to_cents(s->ledger_closing(flat.id)), to_cents(s->dues_of(flat.id)));
    delete w;
}
