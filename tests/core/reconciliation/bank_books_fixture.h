#pragma once
// Books with bank ledgers for the bank reconciliation tests: the posting
// core's seeded company plus a second bank ledger, another company with a
// bank ledger of its own, an accountant who may edit accounts (a users row,
// so the user columns can name them) and a viewer who may not. Vouchers go
// through the posting core; statements through the reconciler's store step.

#include "core/reconciliation/bank_reconciliation.h"
#include "tests/core/books/voucher_fixture.h"

#include <memory>

class BankBooksFixture : public VoucherFixture {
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
        VoucherFixture::SetUp();
        AccountTree tree(*db, company);
        LedgerFields bank_fields;
        bank_fields.is_bank = true;
        bank2 = tree.add_ledger(QStringLiteral("HDFC Current"), QStringLiteral("Bank Accounts"), bank_fields);
        other_company = new_company(QStringLiteral("Blue Park CHS"));
        other_bank = id_of(QStringLiteral("Bank OD Account"), other_company);
        accountant.user_id = add_user(QStringLiteral("accountant"));
        accountant.name = QStringLiteral("Accountant");
        accountant.permissions = {QStringLiteral("edit_accounts")};
        viewer.user_id = add_user(QStringLiteral("viewer"));
        viewer.name = QStringLiteral("Viewer");
        viewer.permissions = {QStringLiteral("view_reports")};
        reco = std::make_unique<bank_reco::BankReconciler>(*db, company, AccountTree(*db, company));
    }

    qint64 add_user(const QString& name, qint64 in_company = 0)
    {
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO users (company_id, username, password) VALUES (?, ?, 'x')"),
                                     {in_company ? in_company : company, name})
                              .lastrowid();
        tx.commit();
        return id;
    }

    // Money into the bank: the bank line debits `bank_ledger` (its id comes back).
    qint64 receipt(const QString& date, double amount, qint64 bank_ledger = 0, qint64 in_company = 0)
    {
        return post_bank_line(voucher_type::RECEIPT, date, amount, bank_ledger, in_company, true);
    }
    // Money out of the bank: the bank line credits `bank_ledger`.
    qint64 payment(const QString& date, double amount, qint64 bank_ledger = 0, qint64 in_company = 0)
    {
        return post_bank_line(voucher_type::PAYMENT, date, amount, bank_ledger, in_company, false);
    }

    // A stored statement of `bank_ledger` (this company's bank by default).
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
        bank_reco::StatementHeader h;
        h.bank_ledger_id = bank_ledger ? bank_ledger : bank;
        h.file_name = label.isEmpty() ? QStringLiteral("statement-%1.csv").arg(++statements_made_) : label;
        h.file_hash = h.file_name;
        h.period_from = lines.isEmpty() ? QStringLiteral("2025-04-01") : lines.first().txn_date;
        h.period_to = lines.isEmpty() ? QStringLiteral("2025-04-30") : lines.last().txn_date;
        h.import_method = QString::fromLatin1(bank_reco::import_method::LOCAL);
        h.raw_meta = QStringLiteral("{}");
        return (on ? *on : *reco)._persist_statement(h, lines, accountant);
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

    Row stmt_line(qint64 id) const
    {
        const auto r = db->execute(QStringLiteral("SELECT * FROM bank_statement_lines WHERE id = ?"), {id}).fetchone();
        EXPECT_TRUE(r.has_value());
        return r.value_or(Row());
    }
    Row book_line(qint64 id) const
    {
        const auto r = db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE id = ?"), {id}).fetchone();
        EXPECT_TRUE(r.has_value());
        return r.value_or(Row());
    }
    // The book lines a statement line cleared, by id.
    QVector<qint64> cleared_by(qint64 statement_line_id) const
    {
        return ids(QStringLiteral("SELECT id FROM voucher_lines WHERE bank_statement_line_id = ? ORDER BY id"),
                   {statement_line_id});
    }
    // Set a statement line's state by hand (auto-matched lines without the
    // auto-match, already resolved lines).
    void set_state(qint64 statement_line_id, const char* state, qint64 voucher_line_id = 0, const QString& date = {})
    {
        exec(QStringLiteral("UPDATE bank_statement_lines SET match_status = ?, matched_voucher_line_id = ? WHERE id = ?"),
             {QString::fromLatin1(state), voucher_line_id ? QVariant(voucher_line_id) : QVariant(), statement_line_id});
        if (voucher_line_id)
            exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = ?, bank_statement_line_id = ? WHERE id = ?"),
                 {date.isEmpty() ? QStringLiteral("2025-04-01") : date, statement_line_id, voucher_line_id});
    }
    qint64 voucher_count() const { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers")); }
    qint64 statements_stored() const { return count(QStringLiteral("SELECT COUNT(*) FROM bank_statements")); }

    qint64 bank2 = 0;
    qint64 other_company = 0;
    qint64 other_bank = 0;
    Actor accountant;
    Actor viewer;
    std::unique_ptr<bank_reco::BankReconciler> reco;

private:
    qint64 post_bank_line(const QString& type, const QString& date, double amount, qint64 bank_ledger,
                          qint64 in_company, bool money_in)
    {
        const qint64 co = in_company ? in_company : company;
        const qint64 b = bank_ledger ? bank_ledger : (co == company ? bank : id_of(QStringLiteral("Bank OD Account"), co));
        const qint64 party = co == company ? (money_in ? debtor : rent) : id_of(QStringLiteral("Rent"), co);
        VoucherEngine e(*db, co, Actor::books_owner());
        const PostedVoucher p =
            e.post(draft(type, date, money_in ? QVector<VoucherLine>{dr(b, amount), cr(party, amount)}
                                              : QVector<VoucherLine>{dr(party, amount), cr(b, amount)}));
        return db
            ->execute(QStringLiteral("SELECT id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                      {p.voucher_id, b})
            .scalar()
            .toLongLong();
    }

    int statements_made_ = 0;
};
