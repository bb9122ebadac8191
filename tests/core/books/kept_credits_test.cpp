// What each voucher brought each ledger and set against its bills is kept
// beside the lines, and a party's unsettled credits are read from it: after
// every road into the books (posting with and without allocations, the
// settlement rule, editing, re-pointing a line, cancelling, deleting, a
// rollback, a party moved to the other side, the migrator's own inserts, a
// file of an older version, a restore) the kept figures must be those the
// lines and allocations give, voucher by voucher, to the paisa.

#include "bench/migration_payload.h"
#include "core/backup/backup_manager.h"
#include "core/books/bill_wise.h"
#include "core/migration/migrator.h"
#include "tests/core/reports/reports_fixture.h"
#include "tests/support/credits_from_lines.h"

#include <QDate>

#include <functional>

namespace {

class KeptCreditsTest : public ReportsFixture {
protected:
    // Twelve months of parties' books: bills raised, receipts and payments
    // naming bills, on account or naming nothing, part payments and advances.
    QVector<qint64> grow_books()
    {
        const auto e = engine();
        QVector<qint64> posted;
        for (int m = 0; m < 12; ++m) {
            const QDate month = QDate(2024, 4, 1).addMonths(m);
            for (int k = 0; k < 10; ++k) {
                const QString day = month.addDays(int(next(28))).toString(Qt::ISODate);
                const qint64 debtor_of = k % 3 ? debtor : debtor2;
                const double x = amount();
                VoucherDraft d;
                switch (k % 5) {
                case 0:
                    d = e->build_sales(day, debtor_of, sales, x, 18.0);
                    break;
                case 1:
                    d = e->build_receipt(day, debtor_of, bank, x);
                    if (const QVector<OpenBill> open = BillWiseEngine(*db, company).open_bills(debtor_of);
                        !open.isEmpty() && k % 2)
                        d.allocations = {Allocation{open.first().id, round2(x / 2), bill_wise::AGAINST},
                                         Allocation{std::nullopt, round2(x - round2(x / 2)), bill_wise::ON_ACCOUNT}};
                    break;
                case 2:
                    d = e->build_purchase(day, k % 4 ? creditor : creditor2, purchase, x, 12.0);
                    break;
                case 3:
                    d = e->build_payment(day, k % 4 ? creditor : creditor2, bank, x);
                    break;
                default:
                    // A journal crediting a debtor and debiting another.
                    d = e->build_journal(day, {dr(debtor2, x), cr(debtor, x)});
                }
                posted << e->post(d).voucher_id;
            }
        }
        return posted;
    }

    double amount() { return double(next(900000) + 100) / 100.0; }
    quint32 next(quint32 below)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    }

    // Every party's credits left on its side (a debtor's credits, a
    // creditor's debits): from the lines and allocations, or every kept
    // row, a cancelled voucher's or another ledger's too, which must not be there.
    QStringList credits_left(qint64 in, bool kept) const
    {
        const QString from_lines = QStringLiteral(
            "SELECT vl.ledger_id, vl.voucher_id, SUM(vl.cr_amount) - SUM(vl.dr_amount), "
            "(SELECT COALESCE(SUM(a.amount), 0) FROM bill_allocations a WHERE a.company_id = v.company_id "
            "AND a.ledger_id = vl.ledger_id AND a.voucher_id = vl.voucher_id AND a.bill_ref_id IS NOT NULL) "
            "FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
            "WHERE v.company_id = ? AND v.is_cancelled = 0 GROUP BY vl.ledger_id, vl.voucher_id "
            "ORDER BY vl.ledger_id, vl.voucher_id");
        const QString from_kept = QStringLiteral("SELECT ledger_id, voucher_id, net, settled FROM "
                                                 "ledger_voucher_credits WHERE company_id = ? "
                                                 "ORDER BY ledger_id, voucher_id");
        BillWiseEngine engine(*db, in);
        QStringList out;
        for (const Row& r : db->execute(kept ? from_kept : from_lines, {in}).rows()) {
            const QString root = engine.party_group(r[0].toLongLong());
            const int side = root == bill_wise::DEBTORS ? 1 : -1;
            const qint64 left = to_cents(round2(side * r[2].toDouble() - r[3].toDouble()));
            if (kept || (!root.isEmpty() && left > 0))
                out << QStringLiteral("%1 ledger %2: voucher %3 %4")
                           .arg(root)
                           .arg(r[0].toLongLong())
                           .arg(r[1].toLongLong())
                           .arg(left);
        }
        return out;
    }

    // What the settlement rule is given for each party, against what the
    // lines and allocations leave, in the rule's order.
    QStringList party_credits(qint64 in, bool kept) const
    {
        QStringList out;
        BillWiseEngine engine(*db, in);
        for (const Row& l : db->execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? ORDER BY id"), {in})
                                .rows()) {
            const qint64 ledger = l[0].toLongLong();
            const QString root = engine.party_group(ledger);
            if (root.isEmpty())
                continue;
            const QVector<PartyCredit> credits =
                kept ? engine.unsettled_credits(ledger)
                     : credits_from_lines(*db, in, ledger, root == bill_wise::DEBTORS ? 1 : -1);
            for (const PartyCredit& c : credits)
                out << QStringLiteral("%1 %2 %3 %4").arg(ledger).arg(c.date).arg(c.voucher_id).arg(to_cents(c.amount));
        }
        return out;
    }

    void expect_kept_is_the_lines(qint64 in) const
    {
        const QStringList lines = credits_left(in, false);
        EXPECT_FALSE(lines.isEmpty());
        const QChar nl = QLatin1Char('\n');
        EXPECT_EQ(credits_left(in, true).join(nl), lines.join(nl));
        EXPECT_EQ(party_credits(in, true).join(nl), party_credits(in, false).join(nl));
    }

    // What a file of a version before the kept figures holds.
    void drop_kept_credits() const
    {
        for (const Row& r : db->execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                                       "AND name LIKE 'trg_voucher_credits_%'"))
                                .rows())
            exec(QStringLiteral("DROP TRIGGER ") + r[0].toString());
        exec(QStringLiteral("DROP TABLE ledger_voucher_credits"));
    }

    quint32 seed = 74;
};

} // namespace

TEST_F(KeptCreditsTest, KeptCreditsAreWhatTheLinesAndAllocationsLeaveAfterEveryRoad)
{
    const QVector<qint64> posted = grow_books();
    {
        SCOPED_TRACE("posted");
        expect_kept_is_the_lines(company);
    }
    const auto receipt_of = [&](int k) { return posted[k * 5 + 1]; };
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"settled by the settlement rule",
         [&] {
             BillWiseEngine engine(*db, company);
             for (const qint64 party : {debtor, debtor2, creditor, creditor2})
                 engine.settle_credits(party, engine.unsettled_credits(party));
         }},
        {"allocated against a bill after posting",
         [&] {
             const auto e = engine();
             const qint64 v = e->post(e->build_receipt(QStringLiteral("2025-04-02"), debtor, bank, 777.77)).voucher_id;
             e->post(e->build_sales(QStringLiteral("2025-04-03"), debtor, sales, 500, 0.0));
             BillWiseEngine engine(*db, company);
             engine.allocate(v, debtor, {Allocation{engine.open_bills(debtor).last().id, 300, bill_wise::AGAINST}});
         }},
        {"edited: amounts and allocations",
         [&] {
             const auto e = engine();
             for (int k = 0; k < 6; ++k) {
                 VoucherDraft d = e->build_receipt(QStringLiteral("2024-09-09"), debtor2, bank, amount());
                 const QVector<OpenBill> open = BillWiseEngine(*db, company).open_bills(debtor2);
                 if (!open.isEmpty() && k % 2)
                     d.allocations = {Allocation{open.first().id, 10, bill_wise::AGAINST}};
                 e->update_voucher(receipt_of(k * 3), d);
             }
         }},
        {"a receipt's party line re-pointed",
         [&] {
             const qint64 v = engine()->post(engine()->build_receipt(QStringLiteral("2025-01-15"), debtor, bank, 1234))
                                  .voucher_id;
             ConstrainedEdit edit;
             edit.ledger_changes.insert(
                 count(QStringLiteral("SELECT id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                       {v, debtor}),
                 debtor2);
             engine()->update_voucher_constrained(v, edit);
         }},
        {"cancelled",
         [&] {
             // Receipts, some of them settling bills, and payments.
             for (int k = 2; k < 24; k += 7) {
                 cancel(receipt_of(k));
                 cancel(posted[k * 5 + 3]);
             }
         }},
        {"deleted outright, vouchers with their lines and single lines",
         [&] {
             exec(QStringLiteral("DELETE FROM vouchers WHERE id = ?"), {posted[20 * 5 + 4]}); // a journal
             exec(QStringLiteral("DELETE FROM voucher_lines WHERE id = (SELECT MAX(id) FROM voucher_lines "
                                 "WHERE voucher_id = ?)"),
                  {receipt_of(21)});
             exec(QStringLiteral("DELETE FROM bill_allocations WHERE id = (SELECT MIN(id) FROM bill_allocations "
                                 "WHERE bill_ref_id IS NOT NULL)"));
         }},
        {"rolled back: a receipt and its settlement",
         [&] {
             Transaction tx(*db);
             const auto e = engine();
             e->post(e->build_receipt(QStringLiteral("2025-02-02"), debtor2, bank, 5000));
             BillWiseEngine engine(*db, company);
             engine.settle_credits(debtor2, engine.unsettled_credits(debtor2));
             // Not committed.
         }},
        {"a debtor moved among the creditors",
         [&] {
             exec(QStringLiteral("UPDATE ledgers SET group_id = (SELECT id FROM account_groups WHERE company_id = ? "
                                 "AND name = 'Sundry Creditors') WHERE id = ?"),
                  {company, debtor2});
         }},
        {"groups of debtors made, a debtor moved two below, and the upper group moved among the creditors and back",
         [&] {
             const auto add_group = [&](const char* name, const char* parent) {
                 exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) SELECT ?, ?, "
                                     "id, nature FROM account_groups WHERE company_id = ? AND name = ?"),
                      {company, QString::fromLatin1(name), company, QString::fromLatin1(parent)});
                 return count(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND name = ?"),
                              {company, QString::fromLatin1(name)});
             };
             const qint64 group = add_group("Tower B", "Sundry Debtors");
             exec(QStringLiteral("UPDATE ledgers SET group_id = ? WHERE id = ?"), {add_group("Wing 1", "Tower B"), debtor});
             expect_kept_is_the_lines(company);
             exec(QStringLiteral("UPDATE account_groups SET parent_id = (SELECT id FROM account_groups "
                                 "WHERE company_id = ? AND name = 'Sundry Creditors') WHERE id = ?"),
                  {company, group});
             expect_kept_is_the_lines(company);
             exec(QStringLiteral("UPDATE account_groups SET parent_id = (SELECT id FROM account_groups "
                                 "WHERE company_id = ? AND name = 'Sundry Debtors') WHERE id = ?"),
                  {company, group});
         }},
        {"posted after the changes", [&] { grow_books(); }},
    };
    for (const auto& [road, change] : roads) {
        SCOPED_TRACE(road);
        change();
        expect_kept_is_the_lines(company);
    }
}

// The migrator writes its vouchers and bills with SQL of its own: a few with
// the triggers at work, many with the figures made afresh at the end.
TEST_F(KeptCreditsTest, MigratedBooksKeepTheirCredits)
{
    grow_books();
    for (const int n : {120, 900}) {
        SCOPED_TRACE(n);
        const qint64 migrated = new_company(QStringLiteral("Migrated %1").arg(n));
        migration::MigrationPayload payload = bench_migration_payload(40, n);
        // The parties' bills named in the books brought in: each sale opens
        // one, and a receipt from that party settles some of it.
        QHash<QString, QString> bill_of;
        for (int i = 0; i < payload.vouchers.size(); ++i) {
            migration::VoucherSpec& v = payload.vouchers[i];
            for (migration::VoucherLineSpec& l : v.lines) {
                const bool party = l.ledger_name.mid(7).toInt() % 5 == 1; // "Flat Owners"
                if (!party)
                    continue;
                if (v.voucher_type == QLatin1String("SALES") && l.dr_cr == QLatin1String("Dr")) {
                    const QString bill = QStringLiteral("B-%1").arg(i);
                    l.bill_allocations = {migration::BillAllocationSpec{bill, QStringLiteral("New Ref"), l.amount}};
                    bill_of.insert(l.ledger_name, bill);
                } else if (v.voucher_type == QLatin1String("RECEIPT") && l.dr_cr == QLatin1String("Cr")
                           && bill_of.contains(l.ledger_name)) {
                    l.bill_allocations = {migration::BillAllocationSpec{bill_of.value(l.ledger_name),
                                                                        QStringLiteral("Agst Ref"),
                                                                        round2(l.amount / 2)}};
                }
            }
        }
        migration::Migrator m{CompanySession(*db, migrated)};
        const Actor actor{7, QStringLiteral("accountant"), {QStringLiteral("edit_accounts")}};
        m.apply(payload, actor);
        const migration::ApplyResult applied = m.apply_vouchers(payload, actor);
        EXPECT_TRUE(applied.errors.isEmpty()) << applied.errors.join(QLatin1Char('\n')).toStdString();
        ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM bill_allocations WHERE company_id = ? "
                                       "AND bill_ref_id IS NOT NULL"),
                        {migrated}),
                  0);
        expect_kept_is_the_lines(migrated);
        expect_kept_is_the_lines(company);
        // Posting goes on keeping them.
        const auto e = std::make_unique<VoucherEngine>(*db, migrated, Actor::books_owner());
        e->post(e->build_receipt(QStringLiteral("2024-06-06"), id_of(QStringLiteral("Ledger 1"), migrated),
                                 id_of(QStringLiteral("Bank OD Account"), migrated), 31.5));
        expect_kept_is_the_lines(migrated);
    }
}

// A file of an older version has no kept figures: its first open makes them
// from the lines, once; a restored set of either version comes back with the
// figures of its own lines.
TEST_F(KeptCreditsTest, OlderAndRestoredBooksKeepTheCreditsOfTheirOwnLines)
{
    const QVector<qint64> posted = grow_books();
    backup::BackupManager manager(db->path(), QStringLiteral("books"));
    const QString with_kept = manager.create_backup();
    drop_kept_credits();
    // Posted by a program that keeps no figures.
    engine()->post(engine()->build_receipt(QStringLiteral("2025-03-03"), debtor, bank, 4321));
    cancel(posted[1]);
    const QString without_kept = manager.create_backup();
    db->close_all();
    Database::forget_setup(db->path());
    {
        SCOPED_TRACE("first open of the older file");
        expect_kept_is_the_lines(company);
    }
    // The live books move on after both sets.
    for (int k = 0; k < 5; ++k)
        cancel(posted[k * 5 + 6]);
    grow_books();

    backup::RestoreHooks hooks;
    hooks.close_company = [&] { db->close_all(); };
    for (const QString& set : {with_kept, without_kept}) {
        SCOPED_TRACE(set.toStdString());
        manager.restore_backup(set, company, hooks);
        expect_kept_is_the_lines(company);
        engine()->post(engine()->build_receipt(QStringLiteral("2024-12-12"), debtor2, bank, 7.07));
        expect_kept_is_the_lines(company);
    }
}
