#include "core/statements/statement_record.h"

namespace statements {

ParseResult failed(const QString& error)
{
    ParseResult r;
    r.error = error;
    return r;
}

QString unread_rows_text(const QStringList& unread_rows)
{
    QString text = unread_rows.size() == 1 ? QStringLiteral("1 row of the statement could not be read and was left out:")
                                           : QStringLiteral("%1 rows of the statement could not be read and were left out:")
                                                 .arg(unread_rows.size());
    for (const QString& row : unread_rows.mid(0, 10))
        text += QStringLiteral("\n  ") + row;
    if (unread_rows.size() > 10)
        text += QStringLiteral("\n  ... and %1 more").arg(unread_rows.size() - 10);
    return text;
}

const HeaderSchema& bank_schema()
{
    static const HeaderSchema schema = [] {
        HeaderSchema s;
        s.date = {"txn date", "transaction date", "value date", "posting date", "date", "trans date", "tran date"};
        s.debit = {"debit", "withdrawal", "withdrawals", "withdrawal amt", "withdrawal amount", "dr", "dr amount",
                  "debit amount", "chq amt"};
        s.credit = {"credit", "deposit", "deposits", "deposit amt", "deposit amount", "cr", "cr amount",
                   "credit amount"};
        s.amount = {"amount", "txn amount", "transaction amount"};
        s.narration = {"narration", "description", "particulars", "remarks", "transaction details", "details",
                      "transaction remarks"};
        s.reference = {"ref no", "ref no.", "reference", "ref", "cheque no", "chq no", "chq.no", "chqno", "chequeno",
                      "cheque number", "instrument no", "utr", "utr no", "transaction id", "txn id", "ref/cheque",
                      "ref/cheque no"};
        s.balance = {"running balance", "closing balance", "balance amount", "available balance", "balance (inr)",
                    "balance", "bal"};
        return s;
    }();
    return schema;
}

const HeaderSchema& ledger_schema()
{
    static const HeaderSchema schema = [] {
        HeaderSchema s;
        s.date = {"date", "txn date", "transaction date", "value date", "posting date"};
        s.debit = {"debit", "dr", "dr amount", "debit amount", "withdrawal"};
        s.credit = {"credit", "cr", "cr amount", "credit amount", "deposit"};
        s.amount = {"amount", "txn amount", "transaction amount"};
        s.narration = {"particulars", "narration", "description", "details", "remarks", "vch type", "voucher type"};
        s.reference = {"vch no", "vch no.", "voucher no", "voucher no.", "vchno", "ref no", "ref no.", "reference",
                      "ref"};
        s.voucher_no = {"vch no", "vch no.", "voucher no", "voucher no.", "vchno"};
        s.voucher_type = {"vch type", "voucher type"};
        return s;
    }();
    return schema;
}

} // namespace statements
