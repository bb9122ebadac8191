#pragma once
// A company with party ledgers whose entries are posted through the posting
// core, real CSV statement files read by the local reader, and the party
// reconciler acting for a clerk who may edit the books.

#include "core/reconciliation/ledger_reconciliation.h"
#include "tests/core/books/voucher_fixture.h"

#include <QFile>

class PartyRecoFixture : public VoucherFixture {
protected:
    void SetUp() override
    {
        VoucherFixture::SetUp();
        exec(QStringLiteral("INSERT INTO users (id, company_id, username, password) VALUES (?, ?, 'clerk', 'x')"),
             {CLERK_ID, company});
        clerk = Actor{CLERK_ID, QStringLiteral("clerk"), {QStringLiteral("edit_accounts")}};
        reco = std::make_unique<LedgerReconciler>(session_for(clerk));
    }

    static constexpr qint64 CLERK_ID = 7;

    // A statement CSV the bank reader takes: a header line, then one row per
    // entry "dd/mm/yyyy,narration,reference,debit,credit".
    QString csv(const QString& name, const QStringList& rows, const QByteArray& preamble = {}) const
    {
        QByteArray body = preamble + "Date,Narration,Reference,Debit,Credit\n";
        for (const QString& r : rows)
            body += r.toUtf8() + "\n";
        return env.write_file(name, body);
    }

    // `open_imported`: a file imported before gives back its statement.
    qint64 import(const QString& path, const QString& mode = ledger_reco::MIRROR, qint64 ledger = 0,
                  std::optional<QString> from = std::nullopt, std::optional<QString> to = std::nullopt,
                  bool open_imported = false)
    {
        // The files write their dates day first, as the user answers when
        // one of them does not settle its order.
        return reco->import_statement({.ledger_id = ledger ? ledger : debtor,
                                       .file_path = path,
                                       .sign_mode = mode,
                                       .period_from = std::move(from),
                                       .period_to = std::move(to),
                                       .open_imported = open_imported,
                                       .date_order = date_order::Order::DayFirst});
    }

    // A journal on the party ledger: its line on the party comes first.
    // Returns the party line's id.
    qint64 post_party(const QString& date, double dr_amount, double cr_amount, qint64 party = 0)
    {
        const qint64 p = party ? party : debtor;
        const double amount = dr_amount > 0 ? dr_amount : cr_amount;
        const QVector<VoucherLine> lines = dr_amount > 0 ? QVector<VoucherLine>{dr(p, amount), cr(sales, amount)}
                                                         : QVector<VoucherLine>{cr(p, amount), dr(rent, amount)};
        const PostedVoucher v = engine()->post(draft(voucher_type::JOURNAL, date, lines));
        return scalar(QStringLiteral("SELECT MIN(id) FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                      {v.voucher_id, p})
            .toLongLong();
    }

    Row line_row(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM ledger_statement_lines WHERE id = ?"), {id}).fetchone();
    }
    Row entry_row(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE id = ?"), {id}).fetchone();
    }
    // The statement's line ids in file order.
    QVector<qint64> line_ids(qint64 statement) const
    {
        QVector<qint64> out;
        for (const Row& r : db->execute(QStringLiteral("SELECT id FROM ledger_statement_lines WHERE statement_id = ? "
                                                       "ORDER BY line_index"),
                                        {statement})
                                .rows())
            out << r.integer(u"id");
        return out;
    }
    // The "id" column of rows, in their order.
    static QVector<qint64> ids_of(const QVector<Row>& rows)
    {
        QVector<qint64> out;
        for (const Row& r : rows)
            out << r.integer(u"id");
        return out;
    }
    QString status(qint64 line) const { return line_row(line).text(u"match_status"); }
    void set_status(qint64 line, const QString& s) const
    {
        exec(QStringLiteral("UPDATE ledger_statement_lines SET match_status = ? WHERE id = ?"), {s, line});
    }
    // The statement line a book entry is party-cleared against (0: none).
    qint64 link_of(qint64 entry) const { return entry_row(entry).integer(u"ledger_statement_line_id"); }

    std::unique_ptr<LedgerReconciler> reco;
    Actor clerk;
};
