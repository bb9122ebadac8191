// The file keeps every ledger's sums per day and per month as lines are
// written, and the reports read those instead of the lines: on books grown
// through the posting core and then changed by each road into them (editing,
// cancelling, the migrator's own inserts, a file of an older version without
// the sums, a restore), every report must come out as it does from the lines,
// to the paisa.

#include "bench/migration_payload.h"
#include "core/backup/backup_manager.h"
#include "core/books/account_tree.h"
#include "core/migration/migrator.h"
#include "core/books/kept_sums.h"
#include "core/platform/schema.h"
#include "core/reports/document_numbers.h"
#include "core/reports/ledger_balance_list.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_books.h"
#include "core/reports/reports_gst.h"
#include "core/books/ledger_sums.h"
#include "tests/core/reports/reports_fixture.h"

#include <QDate>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <thread>

namespace {

QString paise(double x) { return QString::number(x, 'f', 2); }

class KeptSumsTest : public ReportsFixture {
protected:
    // Fifteen months of a society's books, posted as they come: dues billed
    // with GST, receipts into the bank, payments from bank and cash,
    // purchases, journals, on days all over each month.
    void SetUp() override
    {
        ReportsFixture::SetUp();
        LedgerFields bank_fields;
        bank_fields.is_bank = true;
        bank2 = AccountTree(*db, company).add_ledger(QStringLiteral("Second Bank"), QStringLiteral("Bank Accounts"),
                                                     bank_fields);
        set_opening(bank, 1500.25, QStringLiteral("Dr"));
        set_opening(bank2, 300, QStringLiteral("Cr"));
        // The oldest charge of a debtor; an advance to a supplier.
        set_opening(debtor2, 750.5, QStringLiteral("Dr"));
        set_opening(creditor, 120, QStringLiteral("Dr"));
    }

    QVector<qint64> grow_books()
    {
        const auto e = engine();
        QVector<qint64> posted;
        for (int m = 0; m < 15; ++m) {
            const QDate month = QDate(2024, 4, 1).addMonths(m);
            for (int k = 0; k < 12; ++k) {
                const QString day = month.addDays(int(next(28))).toString(Qt::ISODate);
                const double x = amount();
                VoucherDraft d;
                switch (k % 6) {
                case 0:
                    d = e->build_sales(day, k % 4 ? debtor : debtor2, sales, x, 18.0);
                    break;
                case 1:
                    d = e->build_receipt(day, k % 4 ? debtor : debtor2, k % 3 ? bank : bank2, x);
                    break;
                case 2:
                    d = e->build_payment(day, k % 4 ? rent : salary, k % 3 ? bank : cash, x);
                    break;
                case 3:
                    d = e->build_purchase(day, creditor, purchase, x, 12.0);
                    break;
                case 4:
                    d = e->build_contra(day, bank, bank2, x);
                    break;
                default:
                    d = e->build_journal(day, {dr(rent, x), cr(salary, x)});
                }
                posted << e->post(d).voucher_id;
            }
        }
        return posted;
    }

    // Whole paise up to 20,000.00.
    double amount() { return double(next(2000000) + 1) / 100.0; }
    quint32 next(quint32 below)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    }

    // What the reports of `in` show, line by line, to the paisa.
    static QStringList reports(const Database& d, qint64 in)
    {
        const ReportsEngine rpt{CompanySession(d, in)};
        const LedgerBooks books(rpt);
        QStringList out;
        for (const char* as_of : {"2023-12-31", "2024-04-30", "2024-09-15", "2025-03-31", "2025-06-30", "2030-01-01"}) {
            const QString date = QString::fromLatin1(as_of);
            for (const TrialBalanceRow& r : rpt.trial_balance(date))
                out << QStringLiteral("TB %1 %2 %3 %4 %5 %6 %7 %8")
                           .arg(date, r.ledger, paise(r.opening_dr), paise(r.opening_cr), paise(r.txn_dr),
                                paise(r.txn_cr), paise(r.closing_dr), paise(r.closing_cr));
            const BalanceSheetReport bs = rpt.balance_sheet(date);
            out << QStringLiteral("BS %1 %2 %3 %4 %5")
                       .arg(date, paise(bs.total_assets), paise(bs.total_liabilities), paise(bs.period_pnl),
                            paise(bs.prior_pnl));
            const PartyAging aging(rpt);
            for (const AgingReport& a : {aging.receivables_aging(date), aging.payables_aging(date)}) {
                for (const AgingRow& r : a.rows)
                    out << QStringLiteral("AGE %1 %2 %3 %4 %5 %6 %7")
                               .arg(date, r.ledger, paise(r.b0_30), paise(r.b31_60), paise(r.b61_90), paise(r.b90p),
                                    paise(r.total));
                out << QStringLiteral("AGED %1 %2 %3 %4 %5")
                           .arg(date, paise(a.totals.b0_30), paise(a.totals.b31_60), paise(a.totals.b61_90),
                                paise(a.totals.b90p));
            }
            const QHash<qint64, LedgerBalance> balances = AccountTree(d, in).get_all_ledger_balances(date);
            QList<qint64> ids = balances.keys();
            std::sort(ids.begin(), ids.end());
            for (const qint64 id : ids)
                out << QStringLiteral("LB %1 %2 %3 %4").arg(date).arg(id).arg(paise(balances[id].balance),
                                                                           balances[id].type);
        }
        out += balance_list(d, in, false);
        out += balance_list(d, in, true);
        const std::pair<const char*, const char*> periods[] = {
            {"2024-04-01", "2025-03-31"}, {"2024-06-10", "2024-11-20"}, {"2024-08-31", "2024-08-31"},
            {"2024-09-01", "2024-09-30"}, {"2025-05-15", "2025-08-01"}, {"2024-07-20", "2024-07-01"}};
        for (const auto& [from_text, to_text] : periods) {
            const QString from = QString::fromLatin1(from_text), to = QString::fromLatin1(to_text);
            const ProfitAndLossReport pl = rpt.profit_and_loss(from, to);
            out << QStringLiteral("PL %1 %2 %3 %4").arg(from, to, paise(pl.total_income), paise(pl.total_expense));
            for (const LedgerBookReport& rep : {books.bank_book(from, to), books.cash_book(from, to)})
                for (const LedgerBook& b : rep.books) {
                    out << QStringLiteral("BOOK %1 %2 %3 %4 %5").arg(from, to, b.ledger, paise(b.opening), paise(b.closing));
                    for (const BookLine& l : b.transactions)
                        out << QStringLiteral("  %1 %2 %3 %4 %5 %6")
                                   .arg(l.date, l.voucher_no, l.party, paise(l.dr), paise(l.cr), paise(l.balance));
                }
            // Split at the middle of the period; they come out of a hash.
            QStringList sums;
            const QHash<qint64, SplitSums> h = sum_ledger_lines(d, in, from, to, QStringLiteral("2024-10-17"),
                                                                LedgerScope::All);
            for (auto it = h.constBegin(); it != h.constEnd(); ++it)
                sums << QStringLiteral("SUM %1 %2 %3 %4 %5 %6 %7")
                            .arg(from, to)
                            .arg(it.key())
                            .arg(paise(it->dr[0]), paise(it->cr[0]), paise(it->dr[1]), paise(it->cr[1]));
            sums.sort();
            out += sums;
            // The GST returns, which read kept sums of their own.
            const GstReports gst(rpt);
            const GstSummaryReport summary = gst.gst_summary(from, to);
            for (const GstTaxRow& r : summary.tax_lines)
                out << QStringLiteral("GST %1 %2 %3 %4 %5 %6")
                           .arg(from, to, r.tax_type, paise(r.tax_rate), paise(r.output_tax), paise(r.input_tax));
            out << QStringLiteral("GST %1 %2 %3 %4 %5 %6 %7")
                       .arg(from, to, paise(summary.sales_base), paise(summary.exempt_sales),
                            paise(summary.purchase_base), paise(summary.net_gst_payable));
            const Gstr3bReport r3b = gst.gstr3b(from, to);
            out << QStringLiteral("3B %1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(from, to, paise(r3b.outward.taxable), paise(r3b.exempt_outward), paise(r3b.outward.cgst),
                            paise(r3b.outward.sgst), paise(r3b.outward.igst), paise(r3b.itc.total()),
                            paise(r3b.total_payable));
            // The register and the HSN table, which read kept rows per document.
            const Gstr1Report r1 = gst.gstr1(from, to);
            for (const Gstr1Invoice& i : r1.invoices)
                out << QStringLiteral("R1 %1 %2 %3 %4 %5 %6 %7 %8 %9")
                           .arg(from, to, i.invoice_no, i.invoice_date, i.doc_type, i.party, i.gstin, i.pos, i.category)
                    << QStringLiteral("   %1 %2 %3 %4")
                           .arg(paise(i.taxable), paise(i.cgst), paise(i.sgst), paise(i.igst));
            expect_register_windows_agree(gst, from, to, r1);
            for (const Gstr1Bucket& b : {r1.b2b, r1.b2c})
                out << QStringLiteral("R1B %1 %2 %3 %4 %5 %6 %7")
                           .arg(from, to, paise(b.taxable), paise(b.cgst), paise(b.sgst), paise(b.igst))
                           .arg(b.count);
            out << QStringLiteral("R1X %1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(from, to, paise(r1.exempt.inter_registered), paise(r1.exempt.intra_registered),
                            paise(r1.exempt.inter_unregistered), paise(r1.exempt.intra_unregistered),
                            QString::number(r1.exempt.count), paise(r1.total_taxable), paise(r1.total_tax));
            const HsnSummaryReport hsn = gst.hsn_summary(from, to);
            for (const HsnRow& r : hsn.rows)
                out << QStringLiteral("HSN %1 %2 %3 %4 %5 %6 %7")
                           .arg(from, to, r.hsn, paise(r.taxable), paise(r.cgst), paise(r.sgst), paise(r.igst));
            out << QStringLiteral("HSNT %1 %2 %3 %4").arg(from, to, paise(hsn.total_taxable), paise(hsn.total_tax));
        }
        // From the first date to one no voucher lies past (the kept totals
        // stand in) or one some do, split nowhere, before every line, in a
        // month (at its start or inside it) or past every line; of every
        // ledger or of a scope.
        for (const char* to : {"2030-01-01", "2025-06-30", "2025-01-31"})
            for (const char* split : {"", "2020-01-01", "2024-10-01", "2024-10-17", "2025-06-15", "2031-01-01"})
                for (const LedgerScope scope : {LedgerScope::All, LedgerScope::Nominal, LedgerScope::Parties}) {
                    QStringList sums;
                    const QHash<qint64, SplitSums> h =
                        sum_ledger_lines(d, in, {}, QString::fromLatin1(to), QString::fromLatin1(split), scope);
                    for (auto it = h.constBegin(); it != h.constEnd(); ++it)
                        sums << QStringLiteral("UPTO %1 %2 %3 %4 %5 %6 %7 %8")
                                    .arg(QLatin1String(to), QLatin1String(split))
                                    .arg(int(scope))
                                    .arg(it.key())
                                    .arg(paise(it->dr[0]), paise(it->cr[0]), paise(it->dr[1]), paise(it->cr[1]));
                    sums.sort();
                    out += sums;
                }
        // Each ledger's lines from the beginning or in a period, of any
        // voucher or of the receipts alone.
        QVector<qint64> ledgers;
        for (const Row& r : d.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? ORDER BY id"), {in})
                                .rows())
            ledgers << r[0].toLongLong();
        const std::tuple<const char*, const char*, const char*> totals[] = {
            {"", "", ""},           {"", "", "2024-09-15"},           {"RECEIPT", "", ""},
            {"RECEIPT", "", "2025-03-31"}, {"", "1900-01-01", "2024-12-31"}, {"RECEIPT", "2024-06-01", "2024-06-30"},
            {"", "2024-10-10", ""}};
        for (const auto& [type_text, from_text, to_text] : totals) {
            const QString type = QString::fromLatin1(type_text), from = QString::fromLatin1(from_text),
                          to = QString::fromLatin1(to_text);
            const QHash<qint64, LineTotals> t = ledger_totals(d, in, ledgers, type, from, to);
            EXPECT_EQ(t.size(), ledgers.size());
            for (const qint64 id : std::as_const(ledgers))
                out << QStringLiteral("TOTAL %1 %2 %3 %4 %5 %6")
                           .arg(type, from, to)
                           .arg(id)
                           .arg(paise(t.value(id).dr), paise(t.value(id).cr));
        }
        return out;
    }

    // The register read a window at a time, as its page shows it: the
    // invoices of the whole report in its order, every field, whatever the
    // window's size, and its figures; nothing past its end.
    static void expect_register_windows_agree(const GstReports& gst, const QString& from, const QString& to,
                                              const Gstr1Report& whole)
    {
        const auto texts = [](const QVector<Gstr1Invoice>& invoices) {
            QStringList out;
            for (const Gstr1Invoice& i : invoices)
                out << QStringList{i.invoice_no, i.invoice_date, i.doc_type, i.party, i.gstin, i.pos, i.category,
                                   paise(i.taxable), paise(i.cgst), paise(i.sgst), paise(i.igst)}
                           .join(u' ');
            return out;
        };
        const auto figures = [](const Gstr1Report& r) {
            QStringList out;
            for (const Gstr1Bucket& b : {r.b2b, r.b2c})
                out << QStringList{paise(b.taxable), paise(b.cgst), paise(b.sgst), paise(b.igst),
                                   QString::number(b.count)}
                           .join(u' ');
            out << paise(r.exempt.total()) << QString::number(r.exempt.count) << paise(r.total_taxable)
                << paise(r.total_tax) << r.from_date << r.to_date;
            return out;
        };
        SCOPED_TRACE(QString(from + u' ' + to).toStdString());
        const Gstr1Register reg = gst.gstr1_register(from, to);
        ASSERT_EQ(reg.count(), whole.invoices.size());
        EXPECT_EQ(figures(reg.figures()), figures(whole));
        EXPECT_TRUE(reg.figures().invoices.isEmpty());
        const QStringList want = texts(whole.invoices);
        for (const qint64 window : {qint64(1), qint64(7), qint64(200)}) {
            QStringList got;
            for (qint64 first = 0; first < reg.count(); first += window)
                got += texts(reg.invoices(first, window));
            EXPECT_EQ(got, want) << "windows of " << window;
        }
        EXPECT_TRUE(reg.invoices(reg.count(), 5).isEmpty());
        if (reg.count() > 0) {
            EXPECT_EQ(texts(reg.invoices(reg.count() - 1, 5)), want.mid(want.size() - 1));
        }
    }

    // The Ledger Balances list as of today, from the kept totals (`kept`) or
    // as the chart and its all-time balances give it.
    static QStringList balance_list(const Database& d, qint64 in, bool kept)
    {
        QStringList out;
        if (kept) {
            for (const LedgerBalanceLine& l : ledger_balance_list(d, in))
                out << QStringLiteral("NOW %1 %2 %3 %4 %5").arg(l.id).arg(l.name, l.group, paise(l.balance), l.type);
            return out;
        }
        const AccountTree tree(d, in);
        const QHash<qint64, LedgerBalance> balances = tree.get_all_ledger_balances();
        for (const LedgerRecord& l : tree.get_all_ledgers())
            out << QStringLiteral("NOW %1 %2 %3 %4 %5")
                       .arg(l.id)
                       .arg(l.name, l.group_name, paise(balances.value(l.id).balance), balances.value(l.id).type);
        return out;
    }

    // What a file of a version before the kept sums holds.
    void drop_kept_sums() const
    {
        for (const char* drop :
             {"DROP TRIGGER trg_ledger_sums_line_insert", "DROP TRIGGER trg_ledger_sums_line_delete",
              "DROP TRIGGER trg_ledger_sums_line_update", "DROP TRIGGER trg_ledger_sums_voucher_delete",
              "DROP TRIGGER trg_ledger_sums_voucher_update", "DROP TABLE ledger_day_sums",
              "DROP TABLE ledger_month_sums", "DROP TABLE ledger_total_sums", "DROP TRIGGER trg_gst_sums_line_insert",
              "DROP TRIGGER trg_gst_sums_line_delete", "DROP TRIGGER trg_gst_sums_line_update",
              "DROP TRIGGER trg_gst_sums_voucher_delete", "DROP TRIGGER trg_gst_sums_voucher_update",
              "DROP TRIGGER trg_gst_sums_ledger_group", "DROP TRIGGER trg_gst_sums_group_nature",
              "DROP TABLE gst_day_sums", "DROP TRIGGER trg_gst_docs_voucher_insert",
              "DROP TRIGGER trg_gst_docs_line_insert", "DROP TRIGGER trg_gst_docs_line_delete",
              "DROP TRIGGER trg_gst_docs_line_update", "DROP TRIGGER trg_gst_docs_voucher_delete",
              "DROP TRIGGER trg_gst_docs_voucher_update", "DROP TABLE gst_doc_sums", "DROP TRIGGER trg_gst_days_ledger_before",
              "DROP TRIGGER trg_gst_days_ledger_after", "DROP TRIGGER trg_gst_days_ledger_delete_before",
              "DROP TRIGGER trg_gst_days_ledger_delete_after", "DROP TRIGGER trg_gst_days_group",
              "DROP TRIGGER trg_gst_days_group_delete", "DROP TABLE gst_doc_days"})
            exec(QString::fromLatin1(drop));
        drop_charge_days();
    }

    // What a file of a version before the kept charge days holds: the
    // index of the day sums that debited in their place.
    void drop_charge_days() const
    {
        for (const char* drop :
             {"DROP TRIGGER trg_charge_days_line_insert", "DROP TRIGGER trg_charge_days_line_delete",
              "DROP TRIGGER trg_charge_days_line_update", "DROP TRIGGER trg_charge_days_voucher_delete",
              "DROP TRIGGER trg_charge_days_voucher_update", "DROP TRIGGER trg_recent_charges_insert",
              "DROP TRIGGER trg_recent_charges_update", "DROP TRIGGER trg_recent_charges_rekey",
              "DROP TRIGGER trg_recent_charges_delete", "DROP TABLE ledger_charge_days",
              "DROP TABLE ledger_recent_charges"})
            exec(QString::fromLatin1(drop));
    }

    // The same reports off the lines: on a copy of the file without the
    // kept sums (taken away once it is open, so they are not made again).
    QStringList reports_from_lines(qint64 in) const
    {
        const QString copy = env.path(QStringLiteral("lines_%1.db").arg(++copies));
        db->execute(QStringLiteral("VACUUM INTO ?"), {copy});
        const Database d = Database::at_path(copy);
        d.execute(QStringLiteral("DROP TABLE ledger_day_sums"));
        d.execute(QStringLiteral("DROP TABLE ledger_month_sums"));
        d.execute(QStringLiteral("DROP TABLE ledger_total_sums"));
        d.execute(QStringLiteral("DROP TABLE gst_day_sums"));
        d.execute(QStringLiteral("DROP TABLE gst_doc_sums"));
        d.execute(QStringLiteral("DROP TABLE gst_doc_days"));
        d.execute(QStringLiteral("DROP TABLE ledger_charge_days"));
        d.execute(QStringLiteral("DROP TABLE ledger_recent_charges"));
        EXPECT_FALSE(kept_ledger_period(d, in, bank, {}, QStringLiteral("9999-12-31")).has_value());
        QStringList out = reports(d, in);
        d.close_all();
        return out;
    }

    // The kept rows as the lines make them afresh.
    void expect_rows_are_the_lines() const
    {
        const auto rows = [&](const char* sql) {
            QStringList out;
            for (const Row& r : db->execute(QString::fromLatin1(sql)).rows()) {
                QStringList cells;
                for (int i = 0; i < r.size(); ++i)
                    cells << r[i].toString();
                out << cells.join(QLatin1Char(' '));
            }
            return out;
        };
        EXPECT_EQ(rows("SELECT company_id, ledger_id, day, dr, cr, lines, odd FROM ledger_day_sums WHERE lines <> 0 "
                       "ORDER BY 1, 2, 3"),
                  rows("SELECT v.company_id, vl.ledger_id, v.voucher_date, "
                       "SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), SUM(CAST(round(vl.cr_amount * 100) AS INTEGER)), "
                       "COUNT(*), SUM((round(vl.dr_amount * 100) / 100.0 <> vl.dr_amount) + "
                       "(date(v.voucher_date) IS NOT v.voucher_date)) "
                       "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                       "WHERE v.is_cancelled = 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
        // Each ledger's debits by the day's Julian day number (0 for a date
        // that is none), read back as the date it stands for.
        const QStringList debit_days =
            rows("SELECT v.company_id, vl.ledger_id, COALESCE(date(v.voucher_date), ''), "
                 "SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), COUNT(*) "
                 "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                 "WHERE v.is_cancelled = 0 AND vl.dr_amount <> 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3");
        EXPECT_EQ(rows("SELECT company_id, ledger_id, CASE day WHEN 0 THEN '' ELSE date(day - 0.5) END, dr, lines "
                       "FROM ledger_charge_days WHERE lines <> 0 ORDER BY 1, 2, 3"),
                  debit_days);
        // And each ledger's newest days that debited it, as its one row
        // holds them, newest first: by Julian day, the debits and lines.
        QMap<QString, QStringList> newest; // by "company ledger"
        for (auto day = debit_days.crbegin(); day != debit_days.crend(); ++day) {
            const QStringList cells = day->split(QLatin1Char(' '));
            if (cells[3] == QLatin1String("0"))
                continue;
            const QDate date = QDate::fromString(cells[2], Qt::ISODate);
            QStringList& of = newest[cells[0] + u' ' + cells[1]];
            if (of.size() < RECENT_CHARGE_DAYS)
                of << QStringLiteral("%1,%2,%3").arg(date.isValid() ? date.toJulianDay() : 0).arg(cells[3], cells[4]);
        }
        QStringList want, kept;
        for (auto it = newest.constBegin(); it != newest.constEnd(); ++it)
            want << it.key() + u' ' + it->join(u';');
        for (const QString& row : rows("SELECT company_id, ledger_id, days FROM ledger_recent_charges "
                                       "WHERE days <> '' ORDER BY 1, 2"))
            kept << row;
        kept.sort();
        want.sort();
        EXPECT_EQ(kept, want);
        EXPECT_EQ(rows("SELECT company_id, ledger_id, month, dr, cr, lines FROM ledger_month_sums WHERE lines <> 0 "
                       "ORDER BY 1, 2, 3"),
                  rows("SELECT company_id, ledger_id, substr(day, 1, 7), SUM(dr), SUM(cr), SUM(lines) "
                       "FROM ledger_day_sums GROUP BY 1, 2, 3 HAVING SUM(lines) <> 0 ORDER BY 1, 2, 3"));
        EXPECT_EQ(rows("SELECT company_id, ledger_id, voucher_type, dr, cr, lines, odd FROM ledger_total_sums "
                       "WHERE lines <> 0 ORDER BY 1, 2, 3"),
                  rows("SELECT v.company_id, vl.ledger_id, v.voucher_type, "
                       "SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), SUM(CAST(round(vl.cr_amount * 100) AS INTEGER)), "
                       "COUNT(*), SUM((round(vl.dr_amount * 100) / 100.0 <> vl.dr_amount) + "
                       "(date(v.voucher_date) IS NOT v.voucher_date)) "
                       "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                       "WHERE v.is_cancelled = 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
        EXPECT_EQ(rows("SELECT company_id, day, voucher_type, ledger_id, tax_type, rated, tax_rate, dr, cr, lines, odd "
                       "FROM gst_day_sums WHERE lines <> 0 ORDER BY 1, 2, 3, 4, 5, 6, 7"),
                  rows("SELECT v.company_id, v.voucher_date, v.voucher_type, "
                       "CASE WHEN vl.is_tax_line = 1 THEN 0 ELSE vl.ledger_id END, "
                       "CASE WHEN vl.is_tax_line = 1 THEN vl.tax_type WHEN vl.tax_type = 'EXEMPT' THEN 'EXEMPT' "
                       "ELSE '' END, vl.is_tax_line = 1 AND vl.tax_rate IS NOT NULL, "
                       "CASE WHEN vl.is_tax_line = 1 THEN COALESCE(vl.tax_rate, 0.0) ELSE 0.0 END, "
                       "SUM(CAST(round(vl.dr_amount * 100) AS INTEGER)), SUM(CAST(round(vl.cr_amount * 100) AS INTEGER)), "
                       "COUNT(*), SUM((round(vl.dr_amount * 100) / 100.0 <> vl.dr_amount) + "
                       "(round(vl.cr_amount * 100) / 100.0 <> vl.cr_amount)) "
                       "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                       "JOIN ledgers l ON l.id = vl.ledger_id JOIN account_groups g ON g.id = l.group_id "
                       "WHERE v.is_cancelled = 0 AND ((vl.is_tax_line = 1 AND vl.tax_type IN ('CGST','SGST','IGST')) "
                       "OR (vl.is_tax_line = 0 AND v.voucher_type IN ('SALES','CREDIT_NOTE','PURCHASE','DEBIT_NOTE') "
                       "AND g.nature IN ('INCOME','EXPENSE'))) "
                       "GROUP BY 1, 2, 3, 4, 5, 6, 7 ORDER BY 1, 2, 3, 4, 5, 6, 7"));
        // Each document's row as a file without them makes it from the lines
        // on its first open.
        const char* const doc_rows = "SELECT * FROM gst_doc_sums ORDER BY company_id, voucher_date, voucher_id";
        const QString copy = env.path(QStringLiteral("docs_%1.db").arg(++copies));
        db->execute(QStringLiteral("VACUUM INTO ?"), {copy});
        {
            const Database d = Database::at_path(copy);
            d.execute(QStringLiteral("DROP TABLE gst_doc_sums"));
            d.close_all();
            Database::forget_setup(copy);
        }
        const Database fresh = Database::at_path(copy);
        const auto rows_of = [](const Database& in, const char* sql) {
            QStringList out;
            for (const Row& r : in.execute(QString::fromLatin1(sql)).rows()) {
                QStringList cells;
                for (int i = 0; i < r.size(); ++i)
                    cells << r[i].toString();
                out << cells.join(QLatin1Char(' '));
            }
            return out;
        };
        const QStringList made = rows_of(fresh, doc_rows);
        // The register's days as those rows make them afresh (a row emptied
        // by the changes may stay behind).
        const char* const day_rows =
            "SELECT * FROM gst_doc_days WHERE NOT (docs = 0 AND lines = 0 AND invoices = 0 AND taxable = 0 AND "
            "cgst = 0 AND sgst = 0 AND igst = 0 AND exempt = 0 AND exempt_docs = 0) ORDER BY company_id, day, "
            "registered, state";
        const QStringList days = rows_of(fresh, day_rows);
        fresh.close_all();
        EXPECT_EQ(rows(day_rows), days);
        // One row per live sales document or credit note, none for books without any.
        EXPECT_EQ(made.size(), count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 0 AND "
                                                    "voucher_type IN ('SALES', 'CREDIT_NOTE')")));
        EXPECT_EQ(rows(doc_rows), made);
        // Each live line's voucher lies inside its day's bounds.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                       "LEFT JOIN ledger_day_sums d ON d.company_id = v.company_id AND "
                                       "d.ledger_id = vl.ledger_id AND d.day = v.voucher_date "
                                       "WHERE v.is_cancelled = 0 AND (d.day IS NULL OR v.id < d.first_voucher "
                                       "OR v.id > d.last_voucher)")),
                  0);
    }

    void expect_reports_agree(qint64 in)
    {
        expect_rows_are_the_lines();
        const QStringList kept = reports(*db, in);
        const QStringList lines = reports_from_lines(in);
        EXPECT_EQ(balance_list(*db, in, true), balance_list(*db, in, false));
        EXPECT_GT(kept.size(), 100);
        EXPECT_EQ(kept, lines);
    }

    // A record kept beside the connection, `first` as `read` gives it now:
    // after each change it is read again, differs from before and is what
    // `fresh` reads where nothing was kept; read inside the transaction of a
    // `change` rolled back, it differs, and after the rollback it is as before.
    using Change = std::pair<const char*, std::function<void()>>;
    void expect_read_again_after(std::span<const Change> changes, const QStringList& first,
                                 const std::function<QStringList(const Database&)>& read,
                                 const std::function<QStringList()>& fresh, const std::function<void()>& change)
    {
        QStringList before = first;
        for (const auto& [name, make] : changes) {
            SCOPED_TRACE(name);
            make();
            const QStringList after = read(*db);
            EXPECT_NE(after, before);
            EXPECT_EQ(after, fresh());
            before = after;
        }
        SCOPED_TRACE("rolled back");
        {
            Transaction tx(*db);
            change();
            EXPECT_NE(read(*db), before);
        }
        EXPECT_EQ(read(*db), before);
        EXPECT_EQ(before, fresh());
    }

    qint64 bank2 = 0;
    quint32 seed = 74;
    mutable int copies = 0;
};

} // namespace

// Each road changes books grown through the posting core; the reports from
// the kept sums must then equal the reports from the lines.
TEST_F(KeptSumsTest, ReportsFromKeptSumsEqualReportsFromTheLinesAfterEveryRoad)
{
    const QVector<qint64> posted = grow_books();
    {
        SCOPED_TRACE("posted");
        expect_reports_agree(company);
    }

    const std::pair<const char*, std::function<void()>> roads[] = {
        {"edited: amounts, ledgers and dates",
         [&] {
             const auto e = engine();
             for (int k = 0; k < 12; ++k) {
                 const double x = amount();
                 // Moved to another day, month or year.
                 const QString day = QDate(2024, 4, 1).addDays(int(next(440))).toString(Qt::ISODate);
                 e->update_voucher(posted[k * 6 + 5], // the journals
                                   draft(QStringLiteral("JOURNAL"), day, {dr(k % 2 ? bank : cash, x), cr(debtor2, x)}));
             }
         }},
        {"edited within the reconciliation's limits: a line's ledger",
         [&] {
             const qint64 v = posted[2]; // rent paid from the bank
             ConstrainedEdit edit;
             edit.ledger_changes.insert(
                 count(QStringLiteral("SELECT MIN(id) FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                       {v, rent}),
                 salary);
             engine()->update_voucher_constrained(v, edit);
         }},
        {"a voucher's type changed",
         [&] {
             for (int k = 0; k < 4; ++k)
                 exec(QStringLiteral("UPDATE vouchers SET voucher_type = 'RECEIPT', voucher_number = voucher_number || "
                                     "'-R' WHERE id = ?"),
                      {posted[k * 6 + 29]}); // journals
         }},
        {"cancelled",
         [&] {
             for (int k = 0; k < 10; ++k)
                 cancel(posted[k * 17 + 1]);
         }},
        {"deleted outright, vouchers with their lines and single lines",
         [&] {
             for (int k = 20; k < 25; ++k)
                 exec(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {posted[k * 6 + 5]}); // journals
             for (int k = 20; k < 25; ++k)
                 exec(QStringLiteral("DELETE FROM voucher_lines WHERE id = (SELECT MAX(id) FROM voucher_lines "
                                     "WHERE voucher_id = ?)"),
                      {posted[k * 6 + 1]});
         }},
        {"posted after the changes", [&] { grow_books(); }},
        {"GST documents of every kind",
         [&] {
             const auto e = engine();
             for (int k = 0; k < 24; ++k) {
                 const QString day = QDate(2024, 4, 1).addDays(int(next(400))).toString(Qt::ISODate);
                 const double x = amount();
                 switch (k % 5) {
                 case 0:
                     e->post(e->build_credit_note(day, debtor, sales, x, 18.0));
                     break;
                 case 1:
                     e->post(e->build_debit_note(day, creditor, purchase, x, 12.0));
                     break;
                 case 2:
                     e->post(e->build_exempt_sales(day, debtor2, sales, x));
                     break;
                 case 3:
                     e->post(e->build_sales(day, outstation, sales, x, 5.0));
                     break;
                 default:
                     e->post(e->build_sales_with_tax(day, debtor, sales, x, round2(x * 0.28), 28.0));
                 }
             }
         }},
        // Documents whose row cannot stand in for their lines, and a
        // document's own lines changed one by one.
        {"sales documents of several charges, odd lines, cash customers",
         [&] {
             exec(QStringLiteral("UPDATE ledgers SET gstin = '07AAACG1234F1Z5' WHERE id = ?"), {debtor});
             exec(QStringLiteral("UPDATE ledgers SET hsn_code = '9983' WHERE id = ?"), {sales});
             const qint64 parking = AccountTree(*db, company).add_ledger(QStringLiteral("Parking Charges"),
                                                                         QStringLiteral("Sales Accounts"));
             const qint64 cgst = id_of(QStringLiteral("CGST")), sgst = id_of(QStringLiteral("SGST/UTGST"));
             const auto tax = [](qint64 ledger, const char* head, double x, bool dr_side) {
                 VoucherLine l = dr_side ? dr(ledger, x) : cr(ledger, x);
                 l.is_tax_line = true;
                 l.tax_type = QString::fromLatin1(head);
                 l.tax_rate = 9.0;
                 return l;
             };
             QVector<qint64> documents;
             for (int k = 0; k < 6; ++k) {
                 const QString day = QDate(2024, 6, 1).addDays(k * 29).toString(Qt::ISODate);
                 // Two charges of one code and one of none, tax on each head
                 // in two lines: shared 1234.56 : 765.44 : 300.
                 documents << post(QStringLiteral("SALES"), day,
                                   {dr(debtor, 2714.00), cr(sales, 1234.56), cr(parking, 300.00), cr(sales, 765.44),
                                    tax(cgst, "CGST", 100.00, false), tax(cgst, "CGST", 107.00, false),
                                    tax(sgst, "SGST", 207.00, false)});
                 // Sold for cash: the largest debit is no debtor's.
                 documents << post(QStringLiteral("SALES"), day,
                                   {dr(cash, 118.00), cr(sales, 100.00), tax(cgst, "CGST", 9.00, false),
                                    tax(sgst, "SGST", 9.00, false)});
                 // Part paid in cash, the rest owed: the debtor's line is the smaller.
                 documents << post(QStringLiteral("SALES"), day,
                                   {dr(cash, 80.00), dr(debtor2, 38.00), cr(parking, 100.00),
                                    tax(cgst, "CGST", 9.00, false), tax(sgst, "SGST", 9.00, false)});
                 // Returned, on two codes.
                 documents << post(QStringLiteral("CREDIT_NOTE"), day,
                                   {cr(debtor, 236.00), dr(sales, 150.00), dr(parking, 50.00),
                                    tax(cgst, "CGST", 18.00, true), tax(sgst, "SGST", 18.00, true)});
             }
             // A tax head on a line that is no tax line; an amount that is
             // not whole paise; a document without lines.
             exec(QStringLiteral("UPDATE voucher_lines SET tax_type = 'IGST' WHERE id = (SELECT MIN(id) FROM "
                                 "voucher_lines WHERE voucher_id = ? AND ledger_id = ?)"),
                  {documents[4], parking});
             exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = 49.995 WHERE voucher_id = ? AND ledger_id = ?"),
                  {documents[11], parking});
             exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) "
                                 "VALUES (?, 'SALES', 'EMPTY-1', '2024-08-08')"),
                  {company});
             // Written by other means: lines without a tax type at all.
             exec(QStringLiteral("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, voucher_date) "
                                 "VALUES (3100000, ?, 'SALES', 'RAW-1', '2024-09-09')"),
                  {company});
             exec(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount, is_tax_line, "
                                 "tax_type) VALUES (3100000, ?1, 590, 0, 0, NULL), (3100000, ?2, 0, 500, 0, NULL), "
                                 "(3100000, ?3, 0, 45, 1, 'CGST'), (3100000, ?4, 0, 45, 1, 'SGST')"),
                  {debtor, parking, cgst, sgst});
             expect_reports_agree(company);
             // A document's lines changed one at a time: its party's line,
             // a charge moved to another ledger, a tax line gone.
             exec(QStringLiteral("UPDATE voucher_lines SET dr_amount = 5000 WHERE voucher_id = ? AND ledger_id = ?"),
                  {documents[12], debtor});
             exec(QStringLiteral("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?"),
                  {debtor2, documents[16], debtor});
             exec(QStringLiteral("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?"),
                  {sales, documents[15], parking});
             exec(QStringLiteral("DELETE FROM voucher_lines WHERE voucher_id = ? AND tax_type = 'SGST'"),
                  {documents[20]});
             exec(QStringLiteral("UPDATE vouchers SET voucher_date = '2025-02-02' WHERE id = ?"), {documents[21]});
         }},
        // What the register reads of a customer and of the company, edited
        // after their documents were written.
        {"customers' registrations, states and groups, and the company's state, edited",
         [&] {
             const auto e = engine();
             // Exempt supplies to customers in this state and in another.
             for (int k = 0; k < 4; ++k) {
                 const QString day = QDate(2024, 5, 1).addDays(k * 61).toString(Qt::ISODate);
                 e->post(e->build_exempt_sales(day, k % 2 ? outstation : debtor, sales, amount()));
                 e->post(e->build_sales(day, outstation, sales, amount(), 18.0));
             }
             exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) VALUES (?1, "
                                 "'Tower A Debtors', (SELECT id FROM account_groups WHERE company_id = ?1 AND "
                                 "name = 'Sundry Debtors'), 'ASSET')"),
                  {company});
             const qint64 tower =
                 count(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = 'Tower A Debtors'"),
                       {company});
             const qint64 debtors =
                 count(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = 'Sundry Debtors'"),
                       {company});
             const qint64 sales_group = count(QStringLiteral("SELECT group_id FROM ledgers WHERE id = ?"), {sales});
             const qint64 assets = count(
                 QStringLiteral("SELECT parent_id FROM account_groups WHERE id = ?"), {debtors});
             const std::pair<const char*, std::function<void()>> steps[] = {
                 {"a GSTIN of blanks",
                  [&] {
                      exec(QStringLiteral("UPDATE ledgers SET gstin = char(9) || ' ' || char(160) || char(12288) "
                                          "WHERE id = ?"),
                           {debtor2});
                  }},
                 {"registered",
                  [&] { exec(QStringLiteral("UPDATE ledgers SET gstin = ' 27AAACM1234F1Z5' WHERE id = ?"), {outstation}); }},
                 {"moved to this state",
                  [&] { exec(QStringLiteral("UPDATE ledgers SET state_code = '7' WHERE id = ?"), {outstation}); }},
                 {"the company moved",
                  [&] { exec(QStringLiteral("UPDATE companies SET state_code = '27' WHERE id = ?"), {company}); }},
                 {"a customer in a group below the debtors",
                  [&] { exec(QStringLiteral("UPDATE ledgers SET group_id = ? WHERE id = ?"), {tower, debtor}); }},
                 {"and in one below that",
                  [&] {
                      exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) VALUES "
                                          "(?, 'Tower A Floor 1', ?, 'ASSET')"),
                           {company, tower});
                      exec(QStringLiteral("UPDATE ledgers SET group_id = (SELECT id FROM account_groups WHERE "
                                          "name = 'Tower A Floor 1') WHERE id = ?"),
                           {debtor});
                  }},
                 {"that group moved out of the debtors",
                  [&] { exec(QStringLiteral("UPDATE account_groups SET parent_id = ? WHERE id = ?"), {assets, tower}); }},
                 {"the sales group's nature changed",
                  [&] {
                      exec(QStringLiteral("UPDATE account_groups SET nature = 'LIABILITY' WHERE id = ?"), {sales_group});
                  }},
                 {"the debtors' group renamed",
                  [&] { exec(QStringLiteral("UPDATE account_groups SET name = 'Debtors' WHERE id = ?"), {debtors}); }},
                 {"all back",
                  [&] {
                      exec(QStringLiteral("UPDATE account_groups SET name = 'Sundry Debtors' WHERE id = ?"), {debtors});
                      exec(QStringLiteral("UPDATE account_groups SET parent_id = ? WHERE id = ?"), {debtors, tower});
                      exec(QStringLiteral("UPDATE companies SET state_code = '07' WHERE id = ?"), {company});
                      exec(QStringLiteral("UPDATE account_groups SET nature = 'INCOME' WHERE id = ?"), {sales_group});
                  }},
             };
             for (const auto& [step, make] : steps) {
                 SCOPED_TRACE(step);
                 make();
                 expect_reports_agree(company);
             }
         }},
        {"a sales ledger moved out of the income groups and back",
         [&] {
             const qint64 group = count(QStringLiteral("SELECT group_id FROM ledgers WHERE id = ?"), {sales});
             exec(QStringLiteral("UPDATE ledgers SET group_id = (SELECT id FROM account_groups WHERE company_id = ? "
                                 "AND nature = 'ASSET' LIMIT 1) WHERE id = ?"),
                  {company, sales});
             expect_reports_agree(company);
             exec(QStringLiteral("UPDATE ledgers SET group_id = ? WHERE id = ?"), {group, sales});
         }},
        {"an expense group's nature changed and back",
         [&] {
             const qint64 group = count(QStringLiteral("SELECT group_id FROM ledgers WHERE id = ?"), {purchase});
             exec(QStringLiteral("UPDATE account_groups SET nature = 'LIABILITY' WHERE id = ?"), {group});
             expect_reports_agree(company);
             exec(QStringLiteral("UPDATE account_groups SET nature = 'EXPENSE' WHERE id = ?"), {group});
         }},
        // A day's vouchers then lie far apart among the others: its bank
        // book is read by the period's vouchers, not the ledger's lines.
        {"back-dated all over the year",
         [&] {
             const auto e = engine();
             for (int i = 0; i < 300; ++i)
                 e->post(e->build_receipt(QDate(2024, 4, 1).addDays(i * 7 % 365).toString(Qt::ISODate),
                                          i % 2 ? debtor : debtor2, i % 3 ? bank : bank2, amount()));
         }},
    };
    for (const auto& [road, change] : roads) {
        SCOPED_TRACE(road);
        change();
        expect_reports_agree(company);
    }
}

// A layer above the books numbers some of the sales documents: on either
// road (the kept rows, or the lines) each of those is listed by its number,
// every other one by its voucher number, whether it comes from its kept row
// or from its lines (several charges, a cash sale), and in its place.
TEST_F(KeptSumsTest, DocumentsNumberedAboveTheBooksKeepTheirNumbersOnEitherRoad)
{
    grow_books();
    const auto e = engine();
    const qint64 parking =
        AccountTree(*db, company).add_ledger(QStringLiteral("Parking Charges"), QStringLiteral("Sales Accounts"));
    for (int k = 0; k < 8; ++k) {
        const QString day = QDate(2024, 5, 3).addDays(k * 23).toString(Qt::ISODate);
        post(QStringLiteral("SALES"), day,
             {dr(debtor, 1590.00), cr(sales, 700.00), cr(parking, 300.00), cr(rent, 500.00),
              cr(id_of(QStringLiteral("CGST")), 45.00), cr(id_of(QStringLiteral("SGST/UTGST")), 45.00)});
        post(QStringLiteral("SALES"), day, {dr(cash, 118.00), cr(sales, 100.00), cr(id_of(QStringLiteral("CGST")), 18.00)});
        e->post(e->build_credit_note(day, debtor2, sales, amount(), 18.0));
    }
    // The even vouchers carry the layer's number, "L-" and their voucher number.
    const auto numbered = [](qint64 id) { return id % 2 == 0; };
    document_numbers::set_numbers(QStringLiteral("kept sums test"), [numbered](const Database& d, qint64,
                                                                            std::span<const qint64> ids,
                                                                            std::vector<QString>& numbers) {
        for (size_t i = 0; i < ids.size(); ++i)
            if (numbered(ids[i]))
                numbers[i] = QStringLiteral("L-") + d.execute(QStringLiteral("SELECT voucher_number FROM vouchers "
                                                                             "WHERE id = ?"),
                                                              {ids[i]})
                                                         .scalar()
                                                         .toString();
    });
    const struct Unregister {
        ~Unregister() { document_numbers::set_numbers(QStringLiteral("kept sums test"), {}); }
    } unregister;
    expect_reports_agree(company);

    const Gstr1Report r1 = GstReports(rpt()).gstr1(QStringLiteral("2024-04-01"), QStringLiteral("2025-06-30"));
    int layer = 0;
    for (const Gstr1Invoice& i : r1.invoices) {
        SCOPED_TRACE(i.invoice_no.toStdString());
        const bool by_layer = i.invoice_no.startsWith(QLatin1String("L-"));
        layer += int(by_layer);
        const std::optional<Row> v =
            db->execute(QStringLiteral("SELECT id, voucher_date FROM vouchers WHERE company_id = ? AND voucher_type = ? "
                                       "AND voucher_number = ?"),
                        {company, i.doc_type, by_layer ? i.invoice_no.mid(2) : i.invoice_no})
                .fetchone();
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(numbered((*v)[0].toLongLong()), by_layer);
        EXPECT_EQ((*v)[1].toString(), i.invoice_date);
    }
    EXPECT_GT(layer, 10);
    EXPECT_GT(r1.invoices.size() - layer, 10);
}

// A period's register is kept beside the connection until the file changes:
// after a posting on this connection, a commit on another, another layer's
// numbers, or a posting rolled back after the register was read inside its
// transaction, the register read again is the one the lines give.
TEST_F(KeptSumsTest, AKeptRegisterIsReadAgainAfterEveryChange)
{
    grow_books();
    const QString from = QStringLiteral("2024-04-01"), to = QStringLiteral("2025-06-30");
    const auto register_of = [&](const Database& d) {
        const Gstr1Report r = GstReports(ReportsEngine(CompanySession(d, company))).gstr1(from, to);
        QStringList out;
        for (const Gstr1Invoice& i : r.invoices)
            out << QStringList{i.invoice_no, i.invoice_date, i.party, paise(i.taxable), paise(i.cgst)}.join(u' ');
        out << paise(r.total_taxable) + u' ' + paise(r.total_tax);
        return out;
    };
    const auto from_lines = [&] {
        const QString copy = env.path(QStringLiteral("register_%1.db").arg(++copies));
        db->execute(QStringLiteral("VACUUM INTO ?"), {copy});
        const Database d = Database::at_path(copy);
        d.execute(QStringLiteral("DROP TABLE gst_doc_sums"));
        QStringList out = register_of(d);
        d.close_all();
        return out;
    };
    const auto sale = [&] {
        const auto e = engine();
        e->post(e->build_sales(QStringLiteral("2024-11-11"), debtor, sales, amount(), 18.0));
    };
    const QStringList first = register_of(*db);
    EXPECT_EQ(register_of(*db), first);
    EXPECT_EQ(first, from_lines());

    const Change changes[] = {
        {"posted on this connection", sale},
        {"committed on another connection", [&] { std::thread(sale).join(); }},
        {"numbered by another layer",
         [&] {
             document_numbers::set_numbers(QStringLiteral("kept register test"),
                                           [](const Database&, qint64, std::span<const qint64> ids,
                                              std::vector<QString>& numbers) {
                                               for (size_t i = 0; i < ids.size(); ++i)
                                                   numbers[i] = QStringLiteral("N-%1").arg(ids[i]);
                                           });
         }},
        {"layer gone", [&] { document_numbers::set_numbers(QStringLiteral("kept register test"), {}); }},
    };
    expect_read_again_after(changes, first, register_of, from_lines, sale);
}

// The statements' ledger sums are kept beside the connection until the file
// changes: the trial balance asked again, and the balance sheet at its date,
// read nothing; after a posting on this connection, a commit on another, an
// opening balance set, a ledger renamed, or a posting rolled back after the
// statements were read inside its transaction, they are those of a
// connection that never kept any.
TEST_F(KeptSumsTest, KeptStatementsAreReadAgainAfterEveryChange)
{
    grow_books();
    const QString as_of = QStringLiteral("2025-02-14");
    const auto statements = [&](const Database& d) {
        const ReportsEngine engine{CompanySession(d, company)};
        QStringList out;
        for (const TrialBalanceRow& r : engine.trial_balance(as_of))
            out << QStringList{r.ledger,        r.group,         paise(r.opening_dr), paise(r.opening_cr),
                               paise(r.txn_dr), paise(r.txn_cr), paise(r.closing_dr), paise(r.closing_cr)}
                       .join(u' ');
        const BalanceSheetReport bs = engine.balance_sheet(as_of);
        for (const QVector<BalanceSheetLine>* side : {&bs.assets, &bs.liabilities})
            for (const BalanceSheetLine& l : *side)
                out << QStringList{QStringLiteral("BS"), l.ledger, l.group, paise(l.balance), l.side}.join(u' ');
        out << QStringList{paise(bs.total_assets), paise(bs.total_liabilities), paise(bs.period_pnl),
                           paise(bs.prior_pnl)}
                   .join(u' ');
        return out;
    };
    const auto never_kept = [&] {
        const QString copy = env.path(QStringLiteral("statements_%1.db").arg(++copies));
        db->execute(QStringLiteral("VACUUM INTO ?"), {copy});
        const Database d = Database::at_path(copy);
        QStringList out = statements(d);
        d.close_all();
        return out;
    };
    const QStringList first = statements(*db);
    {
        const ReportsEngine engine{CompanySession(*db, company)};
        const quint64 before = Database::statements_run_on_this_thread();
        engine.trial_balance(as_of);
        engine.balance_sheet(as_of);
        EXPECT_EQ(Database::statements_run_on_this_thread(), before);
    }
    EXPECT_EQ(statements(*db), first);
    EXPECT_EQ(first, never_kept());

    const auto payment = [&] { jv(QStringLiteral("2025-01-20"), rent, bank, amount()); };
    const Change changes[] = {
        {"posted on this connection", payment},
        {"committed on another connection", [&] { std::thread(payment).join(); }},
        {"an opening balance set", [&] { set_opening(salary, 4321.5, QStringLiteral("Dr")); }},
        {"a ledger renamed, and so listed elsewhere",
         [&] { exec(QStringLiteral("UPDATE ledgers SET name = 'Zz Rent' WHERE id = ?"), {rent}); }},
    };
    expect_read_again_after(changes, first, statements, never_kept, payment);
}

// The migrator writes its vouchers with SQL of its own: a few with the
// triggers at work, many with the sums made afresh at the end.
TEST_F(KeptSumsTest, MigratedBooksKeepTheirSums)
{
    grow_books();
    for (const int n : {120, 900}) {
        SCOPED_TRACE(n);
        const qint64 migrated = new_company(QStringLiteral("Migrated %1").arg(n));
        const migration::MigrationPayload payload = bench_migration_payload(40, n);
        migration::Migrator m{CompanySession(*db, migrated)};
        const Actor actor{7, QStringLiteral("accountant"), {QStringLiteral("edit_accounts")}};
        m.apply(payload, actor);
        const migration::ApplyResult applied = m.apply_vouchers(payload, actor);
        EXPECT_TRUE(applied.errors.isEmpty()) << applied.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {migrated}), n);
        expect_reports_agree(migrated);
        expect_reports_agree(company);
        // Posting goes on keeping them.
        const auto e = std::make_unique<VoucherEngine>(*db, migrated, Actor::books_owner());
        e->post(e->build_receipt(QStringLiteral("2024-06-06"), id_of(QStringLiteral("Ledger 1"), migrated),
                                 id_of(QStringLiteral("Bank OD Account"), migrated), 31.5));
        expect_reports_agree(migrated);
    }
}

// A file of an older version has no sums: its first open makes them from the
// lines, once; a later open leaves them as they are.
TEST_F(KeptSumsTest, AFileWithoutTheSumsGetsThemOnItsFirstOpenOnly)
{
    grow_books();
    drop_kept_sums();
    // Posted by a program that keeps no sums.
    jv(QStringLiteral("2024-05-05"), rent, bank, 12.34);
    cancel(jv(QStringLiteral("2024-05-06"), rent, bank, 99));
    // Ids far past the program's own, as a file written by other means may hold.
    for (const qint64 id : {qint64(3000000), qint64(3000001)}) {
        exec(QStringLiteral("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, voucher_date) "
                            "VALUES (?, ?, 'JOURNAL', ?, '2024-07-07')"),
             {id, company, QStringLiteral("X%1").arg(id)});
        exec(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                            "VALUES (?1, ?2, 41.41, 0), (?1, ?3, 0, 41.41)"),
             {id, bank, rent});
    }
    db->close_all();
    Database::forget_setup(db->path());

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_day_sums WHERE ledger_id = ? AND day = '2024-05-05'"),
                    {rent}),
              1);
    expect_reports_agree(company);

    const qint64 schema = count(QStringLiteral("PRAGMA schema_version"));
    db->close_all();
    Database::forget_setup(db->path());
    EXPECT_EQ(count(QStringLiteral("PRAGMA schema_version")), schema); // nothing made again
    jv(QStringLiteral("2025-01-09"), bank, sales, 5.55);
    expect_reports_agree(company);
}

// A file of the version before the kept charge days, its other sums kept:
// its first open makes them from the lines and drops the index they stand
// in for, touching none of the other sums; a later open leaves them be.
TEST_F(KeptSumsTest, AFileWithoutTheChargeDaysGetsThemOnItsFirstOpenOnly)
{
    const QVector<qint64> posted = grow_books();
    drop_charge_days();
    exec(QStringLiteral("CREATE INDEX idx_ledger_day_debits ON ledger_day_sums(company_id, ledger_id, day, dr, lines) "
                        "WHERE dr <> 0"));
    // Written by that version: a charge back-dated, one cancelled, one moved.
    jv(QStringLiteral("2024-04-03"), debtor, sales, 45.45);
    cancel(posted[0]);
    exec(QStringLiteral("UPDATE vouchers SET voucher_date = '2024-12-31' WHERE id = ?"), {posted[6]});
    // The rows the cancel and the move emptied, which a refill would not make.
    const auto day_sums = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM ledger_day_sums WHERE lines = 0")); };
    const qint64 days_before = day_sums();
    EXPECT_GT(days_before, 0);
    db->close_all();
    Database::forget_setup(db->path());

    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM ledger_charge_days")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_ledger_day_debits'")), 0);
    EXPECT_EQ(day_sums(), days_before);
    expect_reports_agree(company);

    const qint64 schema = count(QStringLiteral("PRAGMA schema_version"));
    db->close_all();
    Database::forget_setup(db->path());
    EXPECT_EQ(count(QStringLiteral("PRAGMA schema_version")), schema);
    jv(QStringLiteral("2024-11-09"), debtor2, sales, 8.08);
    expect_reports_agree(company);
}

// A file of the version that took a document's day row out before each
// update of the row, by a trigger of its own: its first open leaves none of
// that version's triggers behind (each update would take the row out twice),
// and posting goes on keeping the register's days.
TEST_F(KeptSumsTest, AFileWithTheDayRowTakenOutBeforeAnUpdateLosesThatTriggerOnItsFirstOpen)
{
    grow_books();
    // That version's pair, made of this version's own parts: the row taken
    // out as a delete takes it, put in as an insert puts it.
    const auto made = [&](const char* name, const char* as, const char* then) {
        return db->execute(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {QString::fromLatin1(name)})
            .scalar()
            .toString()
            .replace(QString::fromLatin1(as), QString::fromLatin1(then));
    };
    const QString before = made("trg_gst_days_doc_delete", "trg_gst_days_doc_delete BEFORE DELETE",
                                "trg_gst_days_doc_update_before BEFORE UPDATE");
    const QString after =
        made("trg_gst_days_doc_insert", "trg_gst_days_doc_insert AFTER INSERT", "trg_gst_days_doc_update AFTER UPDATE");
    ASSERT_NE(before, after);
    exec(QStringLiteral("DROP TRIGGER trg_gst_days_doc_update"));
    exec(before);
    exec(after);
    const auto sell = [&](const char* day) {
        const auto e = engine();
        e->post(e->build_sales(QString::fromLatin1(day), debtor, sales, amount(), 18.0));
        e->post(e->build_sales(QString::fromLatin1(day), outstation, sales, amount(), 5.0));
    };
    sell("2024-10-10"); // by that version
    expect_rows_are_the_lines();
    db->close_all();
    Database::forget_setup(db->path());

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_gst_days_doc_update_before'")),
              0);
    sell("2024-10-10");
    sell("2024-12-01");
    expect_reports_agree(company);
}

// A restored set, of this version or of an older one without the sums,
// comes back with sums that are those of its own lines.
TEST_F(KeptSumsTest, RestoredBooksKeepTheSumsOfTheirOwnLines)
{
    const QVector<qint64> posted = grow_books();
    backup::BackupManager manager(db->path(), QStringLiteral("books"));
    const QString with_sums = manager.create_backup();
    drop_kept_sums();
    const QString without_sums = manager.create_backup();
    db->close_all();
    Database::forget_setup(db->path());
    // The live books move on after both sets.
    for (int k = 0; k < 5; ++k)
        cancel(posted[k * 3]);
    grow_books();

    backup::RestoreHooks hooks;
    hooks.close_company = [&] { db->close_all(); };
    for (const QString& set : {with_sums, without_sums}) {
        SCOPED_TRACE(set.toStdString());
        manager.restore_backup(set, company, hooks);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {company}),
                  posted.size());
        expect_reports_agree(company);
        jv(QStringLiteral("2024-12-12"), bank2, rent, 7.07);
        expect_reports_agree(company);
    }
}

// A line the kept sums cannot stand in for (an amount that is not whole
// paise, a voucher date that is not an ISO date, as a file written by other
// means may hold) sends the reports to the lines while it lasts, and only
// while it lasts.
TEST_F(KeptSumsTest, OddLinesAreCountedInAndOutAgain)
{
    grow_books();
    const qint64 v = jv(QStringLiteral("2024-10-10"), rent, bank, 10);
    const auto odd = [&] { return count(QStringLiteral("SELECT TOTAL(odd) FROM ledger_month_sums")); };
    const char* const amount_odd = "UPDATE voucher_lines SET dr_amount = 10.125 WHERE voucher_id = ? AND dr_amount > 0";
    const char* const amount_back = "UPDATE voucher_lines SET dr_amount = 10 WHERE voucher_id = ? AND dr_amount > 0";
    const char* const date_odd = "UPDATE vouchers SET voucher_date = '2024-10-1' WHERE id = ?";
    const char* const date_back = "UPDATE vouchers SET voucher_date = '2024-10-10' WHERE id = ?";
    // Each made odd, then even again, line by line or voucher by voucher.
    const std::vector<std::vector<const char*>> changes = {
        {amount_odd, amount_back},
        {date_odd, date_back},
        {"UPDATE vouchers SET voucher_date = '2024-10-32' WHERE id = ?", date_back},
        {date_odd, amount_odd, amount_back, date_back},
        {amount_odd, date_odd, amount_back, date_back},
    };
    for (const std::vector<const char*>& steps : changes) {
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i]);
            exec(QString::fromLatin1(steps[i]), {v});
            if (i + 1 < steps.size()) {
                EXPECT_GT(odd(), 0);
            }
            expect_reports_agree(company);
        }
        EXPECT_EQ(odd(), 0);
    }
}

// Parties whose charges share their days, settled in part down to a paisa,
// overpaid, or holding charges of a paisa: their aging from the day sums is
// their aging from the lines, at every date.
TEST_F(KeptSumsTest, AgingFromTheDaySumsSplitsOnlyWhatTheLinesWould)
{
    grow_books();
    struct Charge {
        const char* date;
        std::vector<double> charges; // one voucher's lines on the party
        double receipt;              // on the same day, 0 for none
    };
    struct Party {
        const char* name;
        std::vector<Charge> postings;
        double aged; // what it is owed as on 2030-01-01
    };
    const std::vector<Party> parties = {
        // The oldest day's first charge settled but for a paisa, which
        // counts as settled: the day is split into its lines.
        {"Flat C-301", {{"2024-07-01", {40.00, 60.00}, 0}, {"2024-07-20", {}, 39.99}}, 60.00},
        // Two charges of a day, the first settled and the second in part.
        {"Flat C-302", {{"2024-08-01", {100.00, 50.00}, 120.00}, {"2024-09-01", {10.00}, 0}}, 40.00},
        // Everything settled but a paisa of a day's one charge.
        {"Flat C-303", {{"2024-06-05", {75.25}, 0}, {"2024-06-30", {}, 75.24}}, 0.00},
        // A charge of a paisa beside a day's others, none settled.
        {"Flat C-304", {{"2024-06-10", {0.01}, 0}, {"2024-06-10", {25.00}, 0}, {"2025-01-02", {0.01, 3.50}, 0}}, 28.50},
        // Overpaid.
        {"Flat C-305", {{"2024-05-15", {10.00}, 0}, {"2024-05-16", {}, 15.00}}, 0.00},
        // Owing from long before the last ninety days, odd paise, a day of
        // three charges and a receipt.
        {"Flat C-306",
         {{"2024-01-03", {333.33}, 0},
          {"2024-02-03", {333.33, 0.67, 12.01}, 200.00},
          {"2024-11-30", {333.34}, 0},
          {"2025-02-01", {}, 100.00}},
         712.68},
    };
    const auto e = engine();
    for (const Party& p : parties) {
        const qint64 ledger = AccountTree(*db, company).add_ledger(QString::fromLatin1(p.name),
                                                                   QStringLiteral("Sundry Debtors"));
        for (const Charge& c : p.postings) {
            const QString day = QString::fromLatin1(c.date);
            if (!c.charges.empty()) {
                QVector<VoucherLine> lines;
                double sum = 0;
                for (const double x : c.charges) {
                    lines << dr(ledger, x);
                    sum += x;
                }
                lines << cr(sales, round2(sum));
                post(QStringLiteral("JOURNAL"), day, lines);
            }
            if (c.receipt > 0)
                e->post(e->build_receipt(day, ledger, bank, c.receipt));
        }
    }
    expect_reports_agree(company);
    const AgingReport aged = PartyAging(rpt()).receivables_aging(QStringLiteral("2030-01-01"));
    for (const Party& p : parties) {
        SCOPED_TRACE(p.name);
        const auto row = std::find_if(aged.rows.begin(), aged.rows.end(),
                                      [&](const AgingRow& r) { return r.ledger == QLatin1String(p.name); });
        EXPECT_EQ(paise(row == aged.rows.end() ? 0.0 : row->total), paise(p.aged));
    }
}

// Many parties, their names in the opposite order to their ledgers, billed
// monthly for two years with receipts in full, in part, late, a paisa short
// or ahead; some owe from an opening, some were paid ahead by one: every
// party's buckets from the day sums are its buckets from the lines, on both
// sides and at every date the reports are read.
TEST_F(KeptSumsTest, EveryPartysAgingFromTheDaySumsIsItsAgingFromTheLines)
{
    const auto e = engine();
    struct Party {
        qint64 ledger;
        bool supplier;
    };
    QVector<Party> parties;
    for (int i = 0; i < 18; ++i) {
        const bool supplier = i % 6 == 5;
        // Z first, A last: the newest ledger sorts first by name.
        const QString name = QStringLiteral("%1 Party %2").arg(QChar(u'Z' - i)).arg(100 + i);
        const qint64 ledger = AccountTree(*db, company)
                                  .add_ledger(name, supplier ? QStringLiteral("Sundry Creditors")
                                                             : QStringLiteral("Sundry Debtors"));
        if (i % 4 == 1)
            set_opening(ledger, 1000.0 + i, supplier ? QStringLiteral("Cr") : QStringLiteral("Dr"));
        if (i % 7 == 3)
            set_opening(ledger, 250.5, supplier ? QStringLiteral("Dr") : QStringLiteral("Cr"));
        parties << Party{ledger, supplier};
    }
    for (int m = 0; m < 24; ++m) {
        const QDate month = QDate(2023, 7, 1).addMonths(m);
        for (int i = 0; i < parties.size(); ++i) {
            const Party& p = parties[i];
            // A charge of its own size each month, some months in two lines
            // of one voucher, some on the same day as another's.
            const double charge = 500.0 + 37.25 * i + (m % 5 == 0 ? 0.01 * i : 0.0);
            const QString day = month.addDays((i * 3 + m) % 27).toString(Qt::ISODate);
            QVector<VoucherLine> lines;
            if (m % 3 == 1) {
                const double part = round2(charge / 3.0);
                lines << (p.supplier ? cr(p.ledger, part) : dr(p.ledger, part))
                      << (p.supplier ? cr(p.ledger, round2(charge - part)) : dr(p.ledger, round2(charge - part)));
            } else {
                lines << (p.supplier ? cr(p.ledger, charge) : dr(p.ledger, charge));
            }
            lines << (p.supplier ? dr(purchase, charge) : cr(sales, charge));
            post(QStringLiteral("JOURNAL"), day, lines);
            // Paid in full, in part, a paisa short, ahead, or not at all.
            double paid = 0.0;
            switch ((i + m) % 6) {
            case 0:
                paid = charge;
                break;
            case 1:
                paid = round2(charge * 0.6);
                break;
            case 2:
                paid = round2(charge - 0.01);
                break;
            case 3:
                paid = m % 4 == 0 ? round2(charge * 2.5) : 0.0;
                break;
            case 4:
                paid = i % 3 == 0 ? 0.0 : round2(charge + 0.02);
                break;
            default:
                paid = 0.0;
            }
            if (paid > 0) {
                const QString on = month.addDays((i + m * 7) % 28 + 1).toString(Qt::ISODate);
                e->post(p.supplier ? e->build_payment(on, p.ledger, bank, paid)
                                   : e->build_receipt(on, p.ledger, bank, paid));
            }
        }
    }
    expect_reports_agree(company);
    // Most of them owe something, in more than one bucket, at the end of
    // the books: the comparison above saw their buckets.
    const PartyAging aging(rpt());
    for (const char* as_of : {"2024-03-31", "2025-06-30"}) {
        SCOPED_TRACE(as_of);
        const AgingReport r = aging.receivables_aging(QString::fromLatin1(as_of));
        const AgingReport p = aging.payables_aging(QString::fromLatin1(as_of));
        EXPECT_GE(r.rows.size(), 10);
        EXPECT_GE(p.rows.size(), 2);
        EXPECT_GT(r.totals.b0_30, 0.0);
        EXPECT_GT(r.totals.b90p, 0.0);
    }
}

// The days a party was charged on come and go as vouchers are cancelled,
// moved or posted on a day that had only a receipt; a paisa is left on the
// boundary charge, an opening is the oldest charge or settles the first, a
// party only pays ahead. The same parties in two companies, their ledgers
// made in turn (the second's with a charge more), each aged as on a date as
// worked out by hand and as its lines age it.
TEST_F(KeptSumsTest, AgingFollowsThePartysChargeDaysAsTheyComeAndGo)
{
    enum class Step { Charge, Receipt, Cancel, Move };
    struct Posting {
        Step step;
        const char* date; // the new date, for a move
        double amount;    // for a charge or receipt
        int of = -1;      // the posting cancelled or moved
    };
    struct Party {
        const char* name;
        double opening; // Dr above zero, Cr below
        std::vector<Posting> postings;
        std::array<double, 4> aged; // as on 2024-09-30, by bucket
    };
    const std::vector<Party> parties = {
        // The opening first, then part of the oldest charge: its rest is
        // over ninety days old. A charge after the date counts nowhere.
        {"Flat D-401",
         100.00,
         {{Step::Charge, "2024-06-01", 300.00},
          {Step::Charge, "2024-08-15", 200.00},
          {Step::Receipt, "2024-08-20", 250.00},
          {Step::Charge, "2024-10-05", 999.00}},
         {0.00, 200.00, 0.00, 150.00}},
        // All of the oldest charge settled but a paisa.
        {"Flat D-402",
         0.00,
         {{Step::Charge, "2024-06-01", 100.00},
          {Step::Charge, "2024-07-10", 80.00},
          {Step::Charge, "2024-09-01", 50.00},
          {Step::Receipt, "2024-09-05", 99.99}},
         {50.00, 0.00, 80.00, 0.00}},
        // Paid ahead, never charged.
        {"Flat D-403", 0.00, {{Step::Receipt, "2024-07-01", 500.00}}, {0.00, 0.00, 0.00, 0.00}},
        // A day's only charge cancelled.
        {"Flat D-404",
         0.00,
         {{Step::Charge, "2024-08-15", 120.00}, {Step::Charge, "2024-09-01", 40.00}, {Step::Cancel, "", 0.0, 0}},
         {40.00, 0.00, 0.00, 0.00}},
        // A receipt's day charged later on: the receipt settles the older
        // charge, then part of that day's.
        {"Flat D-405",
         0.00,
         {{Step::Receipt, "2024-07-10", 60.00},
          {Step::Charge, "2024-07-10", 100.00},
          {Step::Charge, "2024-06-01", 30.00}},
         {0.00, 0.00, 70.00, 0.00}},
        // A charge moved from an old day to a recent one.
        {"Flat D-406", 0.00, {{Step::Charge, "2024-06-01", 75.00}, {Step::Move, "2024-09-10", 0.0, 0}},
         {75.00, 0.00, 0.00, 0.00}},
        // An opening on the other side settles the first charge in part.
        {"Flat D-407", -50.00, {{Step::Charge, "2024-09-01", 80.00}}, {30.00, 0.00, 0.00, 0.00}},
    };
    const qint64 other = new_company(QStringLiteral("Lake View CHS"));
    struct Books {
        qint64 company;
        std::unique_ptr<VoucherEngine> engine;
        qint64 sales, bank;
        QVector<qint64> ledgers;
    };
    std::vector<Books> books;
    books.push_back({company, engine(), sales, bank, {}});
    books.push_back({other, std::make_unique<VoucherEngine>(*db, other, Actor::books_owner()),
                     AccountTree(*db, other).add_ledger(QStringLiteral("Maintenance Charges"),
                                                        QStringLiteral("Sales Accounts")),
                     id_of(QStringLiteral("Bank OD Account"), other),
                     {}});
    for (const Party& p : parties)
        for (Books& b : books) {
            const qint64 ledger =
                AccountTree(*db, b.company).add_ledger(QString::fromLatin1(p.name), QStringLiteral("Sundry Debtors"));
            if (p.opening != 0.0)
                set_opening(ledger, std::abs(p.opening), p.opening > 0 ? QStringLiteral("Dr") : QStringLiteral("Cr"));
            b.ledgers << ledger;
        }
    for (size_t i = 0; i < parties.size(); ++i)
        for (size_t k = 0; k < books.size(); ++k) {
            Books& b = books[k];
            const qint64 ledger = b.ledgers[int(i)];
            const auto charge = [&](const QString& day, double x) {
                return draft(QStringLiteral("JOURNAL"), day, {dr(ledger, x), cr(b.sales, x)});
            };
            QVector<qint64> posted;
            for (const Posting& s : parties[i].postings) {
                const QString day = QString::fromLatin1(s.date);
                switch (s.step) {
                case Step::Charge:
                    posted << b.engine->post(charge(day, s.amount)).voucher_id;
                    break;
                case Step::Receipt:
                    posted << b.engine->post(b.engine->build_receipt(day, ledger, b.bank, s.amount)).voucher_id;
                    break;
                case Step::Cancel:
                    b.engine->cancel_voucher(posted[s.of], QStringLiteral("test"));
                    posted << 0;
                    break;
                case Step::Move:
                    b.engine->update_voucher(posted[s.of], charge(day, parties[i].postings[size_t(s.of)].amount));
                    posted << 0;
                }
            }
            if (k == 1) // the second company's party owes a charge more
                b.engine->post(charge(QStringLiteral("2024-09-20"), 10.00));
        }
    for (size_t k = 0; k < books.size(); ++k) {
        SCOPED_TRACE(k);
        const Books& b = books[k];
        expect_reports_agree(b.company);
        const AgingReport aged =
            PartyAging(ReportsEngine(CompanySession(*db, b.company))).receivables_aging(QStringLiteral("2024-09-30"));
        for (const Party& p : parties) {
            SCOPED_TRACE(p.name);
            std::array<double, 4> want = p.aged;
            // The second company's charge more is new, but where an advance
            // settles it.
            if (k == 1 && QLatin1String(p.name) != QLatin1String("Flat D-403"))
                want[0] += 10.00;
            const bool owes = std::any_of(want.begin(), want.end(), [](double x) { return x > 0; });
            const auto row = std::find_if(aged.rows.begin(), aged.rows.end(),
                                          [&](const AgingRow& r) { return r.ledger == QLatin1String(p.name); });
            ASSERT_EQ(row != aged.rows.end(), owes);
            if (!owes)
                continue;
            EXPECT_EQ(QStringList({paise(row->b0_30), paise(row->b31_60), paise(row->b61_90), paise(row->b90p)}),
                      QStringList({paise(want[0]), paise(want[1]), paise(want[2]), paise(want[3])}));
        }
    }
}


// Parties owing for fewer, as many or more days than the file keeps in each
// party's row of its newest charge days, in full or in part, aged at dates
// before, among and after those days: each party's buckets are those of its
// lines. So are they where the row was written out of order or garbled by
// other means.
TEST_F(KeptSumsTest, AgingReachesPastAPartysKeptNewestDaysAsTheLinesDo)
{
    struct Party {
        const char* name;
        int months; // charged monthly, the first on 2023-01-05
        double paid; // on 2025-07-01
    };
    const std::vector<Party> parties = {
        {"Flat E-501", RECENT_CHARGE_DAYS - 1, 0.0},
        {"Flat E-502", RECENT_CHARGE_DAYS, 0.0},
        {"Flat E-503", RECENT_CHARGE_DAYS + 1, 0.0},
        // Settled up to a paisa of a charge far older than the kept days.
        {"Flat E-504", 30, 1234.56},
        // Up to the two newest charges and part of the third.
        {"Flat E-505", 30, 2900.00},
    };
    const auto e = engine();
    QVector<qint64> ledgers;
    for (const Party& p : parties) {
        const qint64 ledger =
            AccountTree(*db, company).add_ledger(QString::fromLatin1(p.name), QStringLiteral("Sundry Debtors"));
        ledgers << ledger;
        for (int m = 0; m < p.months; ++m) {
            const double x = 100.0 + m;
            post(QStringLiteral("JOURNAL"), QDate(2023, 1, 5).addMonths(m).toString(Qt::ISODate),
                 {dr(ledger, x), cr(sales, x)});
        }
        if (p.paid > 0)
            e->post(e->build_receipt(QStringLiteral("2025-07-01"), ledger, bank, p.paid));
    }
    expect_reports_agree(company);
    const AgingReport aged = PartyAging(rpt()).receivables_aging(QStringLiteral("2030-01-01"));
    for (const Party& p : parties) {
        SCOPED_TRACE(p.name);
        double owed = -p.paid;
        for (int m = 0; m < p.months; ++m)
            owed += 100.0 + m;
        const auto row = std::find_if(aged.rows.begin(), aged.rows.end(),
                                      [&](const AgingRow& r) { return r.ledger == QLatin1String(p.name); });
        ASSERT_NE(row, aged.rows.end());
        EXPECT_EQ(paise(row->b90p), paise(owed));
    }

    const auto days_of = [&](qint64 ledger) {
        return db->execute(QStringLiteral("SELECT days FROM ledger_recent_charges WHERE ledger_id = ?"), {ledger})
            .scalar()
            .toString();
    };
    const auto set_days = [&](qint64 ledger, const QString& days) {
        exec(QStringLiteral("UPDATE ledger_recent_charges SET days = ? WHERE ledger_id = ?"), {days, ledger});
    };
    QStringList reversed = days_of(ledgers[3]).split(u';');
    std::reverse(reversed.begin(), reversed.end());
    set_days(ledgers[3], reversed.join(u';'));
    const QString newest = days_of(ledgers[4]).section(u';', 0, 0);
    set_days(ledgers[0], newest + u';' + newest);                     // a day twice
    set_days(ledgers[1], QStringLiteral("12x,100,1"));                // not numbers
    set_days(ledgers[2], days_of(ledgers[2]) + QStringLiteral(";;")); // an empty day
    set_days(ledgers[4], newest + QStringLiteral(",7"));              // a number more
    EXPECT_EQ(reports(*db, company).join(u'\n').toStdString(), reports_from_lines(company).join(u'\n').toStdString());
}
