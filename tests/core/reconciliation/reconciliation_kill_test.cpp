// A statement import, its automatic match and its finalise, each killed at
// any point as kill -9 would: once the company is opened again, each is there
// whole or not at all, and the statement's lines and the book lines they
// cleared point at each other.

#include "tests/core/reconciliation/reconciliation_fixture.h"
#include "tests/support/kill_child.h"

using namespace bank_reco;

namespace {

class ReconciliationKillTest : public ReconciliationFixture {
protected:
    // Statement lines that name a book line, and book lines that name a
    // statement line, which do not name each other back.
    qint64 one_sided_links() const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM bank_statement_lines s LEFT JOIN voucher_lines v ON "
                                    "v.id = s.matched_voucher_line_id WHERE s.matched_voucher_line_id IS NOT NULL AND "
                                    "(v.id IS NULL OR v.bank_statement_line_id IS NOT s.id)"))
               + count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines v LEFT JOIN bank_statement_lines s ON "
                                      "s.id = v.bank_statement_line_id WHERE v.bank_statement_line_id IS NOT NULL AND "
                                      "(s.id IS NULL OR s.matched_voucher_line_id IS NOT v.id)"));
    }
};

} // namespace

TEST_F(ReconciliationKillTest, ImportMatchAndFinaliseKilledAtAnyPointAreWholeOrNotThere)
{
    receipt(QStringLiteral("2024-04-02"), 100.0);
    receipt(QStringLiteral("2024-04-09"), 200.0);
    const QString csv = write_statement(QStringLiteral("HDFC_April.csv"), hdfc_head("1000.00", "1300.00"),
                                        "02/04/2024,Rent A-101,R1,,100.00\n09/04/2024,Rent A-102,R2,,200.00\n");
    qint64 statement = 0;
    const auto lines_in = [&](const char* status_sql) {
        return count(QStringLiteral("SELECT COUNT(*) FROM bank_statement_lines WHERE ") + QLatin1String(status_sql));
    };
    // Each step starts from the books the last run of the step before left:
    // that one went through.
    const struct {
        const char* name;
        std::function<void(BankReconciler&)> step;
        std::function<void(bool finished)> check;
    } steps[] = {
        {"import", [&](BankReconciler& r) { r.import_statement(request(csv)); },
         [&](bool finished) {
             const qint64 stored = count(QStringLiteral("SELECT COUNT(*) FROM bank_statements"));
             EXPECT_TRUE(stored == 0 || stored == 1) << stored;
             EXPECT_EQ(lines_in("1"), stored * 2);
             if (finished)
                 EXPECT_EQ(stored, 1);
         }},
        {"automatic match", [&](BankReconciler& r) { r.auto_match(statement); },
         [&](bool finished) {
             const qint64 matched = lines_in("match_status = 'AUTO_MATCHED'");
             EXPECT_TRUE(matched == 0 || matched == 2) << matched;
             EXPECT_EQ(lines_in("matched_voucher_line_id IS NOT NULL"), matched);
             if (finished)
                 EXPECT_EQ(matched, 2);
         }},
        {"finalise", [&](BankReconciler& r) { r.finalise(statement); },
         [&](bool finished) {
             const qint64 snapshots = count(QStringLiteral("SELECT COUNT(*) FROM bank_reconciliations"));
             EXPECT_TRUE(snapshots == 0 || snapshots == 1) << snapshots;
             if (snapshots)
                 EXPECT_EQ(count(QStringLiteral("SELECT matched_count FROM bank_reconciliations")), 2);
             EXPECT_EQ(lines_in("match_status = 'AUTO_MATCHED'"), 2);
             if (finished)
                 EXPECT_EQ(snapshots, 1);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        statement = count(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM bank_statements"));
        kill_child::sweep_file(
            *db,
            [&](const Database& own) {
                BankReconciler r(CompanySession(own, company).acting_for(clerk));
                s.step(r);
            },
            [&](kill_child::Outcome outcome) {
                s.check(outcome == kill_child::Outcome::finished);
                EXPECT_EQ(one_sided_links(), 0);
                EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            });
    }
}
