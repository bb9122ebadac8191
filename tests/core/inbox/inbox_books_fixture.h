/*
 * Builds on the plain inbox fixture by putting ledgers into its company, so tests can turn
 * documents into vouchers and check the result. SetUp runs once per test and leaves the ledger ids
 * in members. A test stores a document row, makes a draft that names ledgers by text, and after
 * posting reads the tables back through the counting and line helpers, which share the fixture's
 * database.
 */
#pragma once
// The inbox fixture with books to post into: the default chart, a bank, a
// rent ledger, a supplier and a contractor whose payments carry TDS.

#include "core/books/account_tree.h"
#include "tests/core/inbox/inbox_fixture.h"

#include <QJsonObject>
#include <QVariantMap>

class InboxBooksTest : public InboxTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it fills company, which is 0 until then and which the
        // account tree is built on.
        InboxTest::SetUp();
        AccountTree tree(db, company);
        // Seeding precedes the add_ledger calls because they name their parent groups by text.
        tree.seed_defaults();
        LedgerFields bank;
        bank.is_bank = true;
        hdfc = tree.add_ledger(QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts"), bank);
        rent = tree.add_ledger(QStringLiteral("Office Rent"), QStringLiteral("Indirect Expenses"));
        supplier = tree.add_ledger(QStringLiteral("Sharma Supplies"), QStringLiteral("Sundry Creditors"));
        // Supplier and contractor sit in the same group; apart from the name they differ just in
        // these tax fields, so a test can set a posting with TDS beside one without.
        LedgerFields tds;
        tds.is_tds_applicable = true;
        tds.tds_section = QStringLiteral("194C");
        tds.pan = QStringLiteral("ABCPR1234K");
        contractor = tree.add_ledger(QStringLiteral("Ravi Contractors"), QStringLiteral("Sundry Creditors"), tds);
    }

    // A stored document with its type and source, as a reading leaves it.
    qint64 add_document(const QString& name, const QString& doc_type = QStringLiteral("purchase_invoice"),
                        const QString& source = QStringLiteral("MANUAL"), const QString& status = QStringLiteral("CLASSIFIED"))
    {
        Transaction tx(db);
        // The hash is 64 letters followed by the name, so documents with different names get
        // different hashes and a repeated name repeats its hash. An empty doc_type is stored as
        // NULL, not as empty text.
        const qint64 id =
            tx.execute(QStringLiteral("INSERT INTO inbox_documents (company_id, source, orig_name, stored_name, "
                                      "stored_path, file_hash, status, doc_type, ai_confidence) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0.9)"),
                       {company, source, name, name, env.path(name), QString(QString(64, QLatin1Char('a')) + name), status,
                        doc_type.isEmpty() ? QVariant() : QVariant(doc_type)})
                .lastrowid();
        tx.commit();
        return id;
    }

    // A draft as the document reader gives it.
    static QVariantMap draft(const QString& type, const QString& dr, const QString& cr, const QVariant& amount,
                             const QString& date = QStringLiteral("2025-05-10"), double confidence = 0.9)
    {
        // raw_line is built from the amount, so 1180 gives "Total 1180" and the two agree unless a
        // test changes one afterwards.
        return QVariantMap{{QStringLiteral("voucher_type"), type},
                           {QStringLiteral("date"), date},
                           {QStringLiteral("dr_ledger"), dr},
                           {QStringLiteral("cr_ledger"), cr},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("narration"), QStringLiteral("from the bill")},
                           {QStringLiteral("reference"), QStringLiteral("INV-7")},
                           {QStringLiteral("confidence"), confidence},
                           {QStringLiteral("raw_line"), QString(QStringLiteral("Total ") + amount.toString())}};
    }

    qint64 count(const QString& sql, const QVariantList& params = {}) const
    {
        // Reads the first row unchecked, so the query must return at least one; a COUNT(*) does so
        // even on an empty table.
        return db.execute(sql, params).rows().first()[0].toLongLong();
    }
    // The user the voucher's audit row names.
    qint64 posted_by(qint64 voucher_id) const
    {
        // The voucher must already have an audit row, since count() needs a row to read.
        return count(QStringLiteral("SELECT user_id FROM audit_log WHERE table_name='vouchers' AND record_id=?"),
                     {voucher_id});
    }
    qint64 vouchers() const { return count(QStringLiteral("SELECT COUNT(*) FROM vouchers")); }
    qint64 records() const { return count(QStringLiteral("SELECT COUNT(*) FROM inbox_posted_drafts")); }
    // "ledger Dr/Cr amount" per line of a voucher, in line order.
    QStringList lines_of(qint64 voucher_id) const
    {
        QStringList out;
        // The side follows dr_amount: a line with 500 and 0 reads "Office Rent Dr 500", one with 0
        // and 500 "HDFC Bank Cr 500".
        for (const Row& r : db.execute(QStringLiteral("SELECT l.name, vl.dr_amount, vl.cr_amount FROM voucher_lines vl "
                                                      "JOIN ledgers l ON l.id = vl.ledger_id WHERE vl.voucher_id=? "
                                                      "ORDER BY vl.id"),
                                       {voucher_id})
                               .rows())
            out << QStringLiteral("%1 %2 %3")
                       .arg(r.text(u"name"), r.real(u"dr_amount") > 0 ? QStringLiteral("Dr") : QStringLiteral("Cr"))
                       .arg(r.real(u"dr_amount") > 0 ? r.real(u"dr_amount") : r.real(u"cr_amount"));
        return out;
    }

    qint64 hdfc = 0;
    qint64 rent = 0;
    qint64 supplier = 0;
    qint64 contractor = 0;
};
