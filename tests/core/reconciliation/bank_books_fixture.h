#pragma once
// The reconciliation fixture with another company beside it (a bank ledger
// and books of its own), a viewer who may not edit accounts, and statements
// stored with narrations and references through the store step.

#include "tests/core/reconciliation/reconciliation_fixture.h"

class BankBooksFixture : public ReconciliationFixture {
protected:
    // A statement line as the store step takes it.
    struct StatementRow {
        const char* date;
        double amount;
        const char* sign;
        const char* narration = "";
        const char* reference = "";
    };

    void SetUp() override
    {
        ReconciliationFixture::SetUp();
        other_company = new_company(QStringLiteral("Blue Park CHS"));
        other_bank = id_of(QStringLiteral("Bank OD Account"), other_company);
        viewer = Actor{add_user(company, QStringLiteral("viewer")), QStringLiteral("Viewer"),
                       {QStringLiteral("view_reports")}};
    }

    // Money into the other company's bank: its bank line.
    qint64 foreign_receipt(const QString& date, double amount)
    {
        VoucherEngine e(*db, other_company, Actor::books_owner());
        const qint64 party = id_of(QStringLiteral("Rent"), other_company);
        return bank_line_of(e.post(draft(voucher_type::RECEIPT, date, {dr(other_bank, amount), cr(party, amount)})),
                            other_bank);
    }

    // A stored statement of `bank_ledger` (HDFC by default) over its lines'
    // dates, stored by `on` (this company's reconciler by default).
    qint64 statement(const QVector<StatementRow>& rows, qint64 bank_ledger = 0, const QString& label = {},
                     bank_reco::BankReconciler* on = nullptr)
    {
        QVector<bank_reco::LineRecord> lines;
        for (const StatementRow& r : rows) {
            bank_reco::LineRecord l;
            l.line_index = int(lines.size());
            l.txn_date = QString::fromLatin1(r.date);
            l.amount = r.amount;
            l.sign = QString::fromLatin1(r.sign);
            l.narration = QString::fromUtf8(r.narration);
            l.reference = QString::fromUtf8(r.reference);
            l.raw_extracted = QStringLiteral("{}");
            lines.append(l);
        }
        const QString name = label.isEmpty() ? QStringLiteral("statement-%1.csv").arg(++statements_made_) : label;
        bank_reco::StatementHeader h = header(bank_ledger ? bank_ledger : hdfc, name, lines.first().txn_date,
                                              lines.last().txn_date);
        h.file_name = name;
        return (on ? *on : *reco).persist_statement(h, lines);
    }

    // The first column of every row, as ids.
    QVector<qint64> ids(const QString& sql, const QVariantList& params) const
    {
        QVector<qint64> out;
        for (const Row& r : db->execute(sql, params).rows())
            out << r[0].toLongLong();
        return out;
    }
    // The statement's line ids in line order.
    QVector<qint64> line_ids(qint64 statement_id) const
    {
        return ids(QStringLiteral("SELECT id FROM bank_statement_lines WHERE statement_id = ? ORDER BY line_index"),
                   {statement_id});
    }
    // The book lines a statement line cleared, by id.
    QVector<qint64> cleared_by(qint64 statement_line_id) const
    {
        return ids(QStringLiteral("SELECT id FROM voucher_lines WHERE bank_statement_line_id = ? ORDER BY id"),
                   {statement_line_id});
    }
    qint64 voucher_count() const { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers")); }
    qint64 statements_stored() const { return count(QStringLiteral("SELECT COUNT(*) FROM bank_statements")); }

    qint64 other_company = 0;
    qint64 other_bank = 0;
    Actor viewer;

private:
    int statements_made_ = 0;
};
