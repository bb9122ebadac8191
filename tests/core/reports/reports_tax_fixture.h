#pragma once
// A month of taxed vouchers for the GST and TDS report tests, posted through
// the posting core. Company state "07"; every right answer is worked out by
// hand in the tests from the table below.
//
//   date        type         party (state)         lines
//   2025-05-01  SALES        Flat A-101 (07, GSTIN) Maintenance 1000, CGST 90 @9, SGST 90 @9
//   2025-05-05  SALES        Acme Mumbai (27)       Maintenance 1200 + Parking 800, IGST 240 @12
//   2025-05-08  SALES        Cash                   Parking 300, CGST 7.5 @2.5, SGST 7.5 @2.5
//   2025-05-10  CREDIT_NOTE  Flat A-101             Maintenance 100, CGST 9, SGST 9 (debits)
//   2025-05-12  PURCHASE     Power Co (07)          Repairs 500, CGST 45 @9, SGST 45 @9
//   2025-05-15  DEBIT_NOTE   Power Co               Repairs 100, CGST 9, SGST 9 (credits)
//   2025-05-18  SALES        Flat A-101             5000 @18               (cancelled)
//   2025-05-20  PAYMENT      Ravi Contractors 194C  10000, TDS 100 @1
//   2025-05-21  PAYMENT      Dr Mehta 194J          50000, TDS 5000 @10
//   2025-05-22  JOURNAL      Rent 1000 / Bank 990, TDS 10 @1  (no deductee)
//   2025-05-23  JOURNAL      Cash 50 / Sales Tax Payable 50, SALES_TAX @5
//   2025-05-31  PAYMENT      Ravi Contractors       20000, TDS 200 @1
//   2025-06-01  SALES        Flat A-101             400 @18                (after the period)
//
// Maintenance Charges carries HSN "9983"; Parking Charges has no code.

#include "core/books/gst_engine.h"
#include "tests/core/reports/reports_fixture.h"

class TaxBookFixture : public ReportsFixture {
protected:
    static inline const QString FROM = QStringLiteral("2025-05-01");
    static inline const QString TO = QStringLiteral("2025-05-31");

    qint64 post_draft(VoucherDraft d) const { return engine()->post(d).voucher_id; }

    QString number_of(qint64 voucher_id) const
    {
        return scalar(QStringLiteral("SELECT voucher_number FROM vouchers WHERE id = ?"), {voucher_id}).toString();
    }

    static VoucherLine tax_line(qint64 ledger, double dr_amt, double cr_amt, const QString& type, double rate)
    {
        VoucherLine l;
        l.ledger_id = ledger;
        l.dr_amount = dr_amt;
        l.cr_amount = cr_amt;
        l.is_tax_line = true;
        l.tax_type = type;
        l.tax_rate = rate;
        return l;
    }

    void post_tax_book()
    {
        exec(QStringLiteral("UPDATE ledgers SET gstin = '07AAACG1234F1Z5' WHERE id = ?"), {debtor});
        exec(QStringLiteral("UPDATE ledgers SET hsn_code = '9983' WHERE id = ?"), {sales});
        AccountTree tree(*db, company);
        parking = tree.add_ledger(QStringLiteral("Parking Charges"), QStringLiteral("Sales Accounts"));
        LedgerFields c;
        c.is_tds_applicable = true;
        c.tds_section = QStringLiteral("194C");
        c.pan = QStringLiteral("ABCPR1234K");
        contractor = tree.add_ledger(QStringLiteral("Ravi Contractors"), QStringLiteral("Sundry Creditors"), c);
        LedgerFields j;
        j.is_tds_applicable = true;
        j.tds_section = QStringLiteral("194J");
        doctor = tree.add_ledger(QStringLiteral("Dr Mehta"), QStringLiteral("Sundry Creditors"), j);

        auto e = engine();
        GSTEngine gst(*db, company);
        v_sale = post_draft(e->build_sales(FROM, debtor, sales, 1000, 18));
        v_inter = post(QStringLiteral("SALES"), QStringLiteral("2025-05-05"),
                       {dr(outstation, 2240), cr(sales, 1200), cr(parking, 800),
                        tax_line(gst.get_tax_ledger(QStringLiteral("IGST"), true), 0, 240, QStringLiteral("IGST"), 12)});
        v_cash = post_draft(e->build_sales(QStringLiteral("2025-05-08"), cash, parking, 300, 5));
        v_cn = post_draft(e->build_credit_note(QStringLiteral("2025-05-10"), debtor, sales, 100, 18));
        post_draft(e->build_purchase(QStringLiteral("2025-05-12"), creditor, purchase, 500, 18));
        post_draft(e->build_debit_note(QStringLiteral("2025-05-15"), creditor, purchase, 100, 18));
        cancel(post_draft(e->build_sales(QStringLiteral("2025-05-18"), debtor, sales, 5000, 18)));
        post_draft(e->build_payment(QStringLiteral("2025-05-20"), contractor, bank, 10000));
        post_draft(e->build_payment(QStringLiteral("2025-05-21"), doctor, bank, 50000));
        post(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-22"),
             {dr(rent, 1000), cr(bank, 990), tax_line(tds_payable, 0, 10, QStringLiteral("TDS"), 1)});
        post(QStringLiteral("JOURNAL"), QStringLiteral("2025-05-23"),
             {dr(cash, 50), tax_line(gst.get_us_tax_ledger(true), 0, 50, QStringLiteral("SALES_TAX"), 5)});
        post_draft(e->build_payment(TO, contractor, bank, 20000));
        post_draft(e->build_sales(QStringLiteral("2025-06-01"), debtor, sales, 400, 18));
    }

    qint64 parking = 0, contractor = 0, doctor = 0;
    qint64 v_sale = 0, v_inter = 0, v_cash = 0, v_cn = 0;
};
