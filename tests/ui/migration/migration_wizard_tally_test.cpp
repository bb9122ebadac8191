// The live Tally road of the migration wizard against the Tally stand-in: the
// probe and its states, the From date by the company's financial year, the
// pull, its preview with vouchers, the apply, a re-run, a failed voucher
// import applied again, and closing the wizard during a pull.

#include "tests/support/tally_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/widget_test.h"
#include "tests/ui/migration/migration_wizard_support.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <tuple>

using namespace migration;

namespace {

class MigrationWizardTallyTest : public MigrationWizardTest {
protected:
    void SetUp() override
    {
        MigrationWizardTest::SetUp();
        standin.add_company(TallyStandin::demo_company());
        standin.add_company(TallyStandin::second_company());
        today = QDate(2025, 3, 31);
    }

    // Step 2 of the live source, pointed at `port`.
    std::unique_ptr<MigrationWizard> tally_wizard(int port)
    {
        auto w = wizard();
        pick(*w, "TALLY_HTTP");
        next(*w);
        w->tally_port_edit->setText(QString::number(port));
        return w;
    }
    static void probe(MigrationWizard& w)
    {
        w.tally_probe_btn->click();
        EXPECT_EVENTUALLY(!w.busy());
    }
    static QString status(const MigrationWizard& w) { return w.tally_probe_status->text(); }
    static bool coloured(const QWidget* w, const char* key)
    {
        return w->styleSheet().contains(QStringLiteral("color:") + theme::at(QString::fromLatin1(key)));
    }

    // Probe, pull the stand-in's first company between the dates and apply.
    std::unique_ptr<MigrationWizard> migrate(const QDate& from, const QDate& to)
    {
        auto w = tally_wizard(standin.port());
        probe(*w);
        w->tally_from_edit->setDate(from);
        w->tally_to_edit->setDate(to);
        next(*w);
        EXPECT_EQ(step(*w), 2);
        next(*w);
        return w;
    }

    // Made before the stand-in and gone after it: tests that need the
    // stand-in's silences on a clock of their own point it here.
    TestClock clock;
    TallyStandin standin;
};

TEST_F(MigrationWizardTallyTest, TheConnectionPageStartsUnprobed)
{
    auto w = tally_wizard(9000);
    EXPECT_EQ(w->tally_host_edit->text(), "127.0.0.1");
    EXPECT_EQ(w->tally_host_edit->placeholderText(), "Host (default: 127.0.0.1)");
    EXPECT_EQ(w->tally_port_edit->text(), "9000");
    EXPECT_EQ(status(*w), "Not probed yet.");
    EXPECT_TRUE(coloured(w->tally_probe_status, "text_secondary"));
    EXPECT_FALSE(w->tally_company_combo->isEnabled());
    EXPECT_EQ(w->tally_company_combo->count(), 0);
    EXPECT_FALSE(w->tally_from_edit->isEnabled());
    EXPECT_FALSE(w->tally_to_edit->isEnabled());
    EXPECT_FALSE(w->tally_from.has_value());
    EXPECT_FALSE(w->tally_to.has_value());
}

// From starts the current financial year under the company's own FY start.
TEST_F(MigrationWizardTallyTest, TheFromDateStartsTheCompanysFinancialYear)
{
    struct Case {
        const char* fy_start;
        QDate today;
        QDate from;
    } cases[] = {
        {"04-01", {2026, 3, 31}, {2025, 4, 1}},
        {"04-01", {2026, 4, 1}, {2026, 4, 1}},
        {"01-01", {2026, 3, 31}, {2026, 1, 1}},
        {"07-01", {2026, 3, 31}, {2025, 7, 1}},
        {"07-01", {2026, 7, 1}, {2026, 7, 1}},
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("UPDATE companies SET fy_start = ? WHERE id = ?"), {QString::fromLatin1(c.fy_start), company});
        today = c.today;
        auto w = wizard();
        EXPECT_EQ(w->tally_from_edit->date(), c.from) << c.fy_start << " " << c.today.toString().toStdString();
        EXPECT_EQ(w->tally_to_edit->date(), c.today);
    }
}

TEST_F(MigrationWizardTallyTest, ABadPortIsRefusedBeforeAnythingIsAsked)
{
    struct Case {
        const char* port;
        const char* text;
    } cases[] = {
        {"ninety", "Port must be a number."}, {"90 00", "Port must be a number."},
        {"0", "Port must be between 1 and 65535."},   {"65536", "Port must be between 1 and 65535."},
        {"-9000", "Port must be between 1 and 65535."},
    };
    auto w = tally_wizard(standin.port());
    for (const Case& c : cases) {
        told.clear();
        w->tally_port_edit->setText(QString::fromLatin1(c.port));
        w->tally_probe_btn->click();
        EXPECT_FALSE(w->busy()) << c.port;
        EXPECT_EQ(told, (QVector<ToldBox>{{QMessageBox::Warning, "Bad port", c.text}})) << c.port;
        EXPECT_EQ(status(*w), "Not probed yet.") << c.port;
        EXPECT_TRUE(w->tally_probe_btn->isEnabled()) << c.port;
    }
    EXPECT_TRUE(standin.requests().isEmpty());

    // Blanks around a number are fine; an empty host field means this computer.
    w->tally_port_edit->setText(QStringLiteral(" %1 ").arg(standin.port()));
    w->tally_host_edit->clear();
    told.clear();
    probe(*w);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(status(*w), "Connected — 2 company(s) loaded.");
    EXPECT_EQ(w->tally_port, standin.port());
    EXPECT_EQ(w->tally_host, "127.0.0.1");
    // Blanks alone are no host: the probe fails with the client's sentence.
    w->tally_host_edit->setText(QStringLiteral("   "));
    probe(*w);
    EXPECT_TRUE(status(*w).startsWith("Not reachable: ")) << status(*w).toStdString();
}

TEST_F(MigrationWizardTallyTest, ProbeStatesFillAndEmptyTheCompanyList)
{
    auto w = tally_wizard(standin.port());

    // Connected: both companies, the first one chosen, the default dates recorded.
    probe(*w);
    EXPECT_EQ(status(*w), "Connected — 2 company(s) loaded.");
    EXPECT_TRUE(coloured(w->tally_probe_status, "success"));
    EXPECT_EQ(w->tally_company_combo->count(), 2);
    EXPECT_TRUE(w->tally_company_combo->isEnabled());
    EXPECT_EQ(w->tally_company, "Sharma Traders");
    EXPECT_EQ(w->tally_from, QDate(2024, 4, 1));
    EXPECT_EQ(w->tally_to, QDate(2025, 3, 31));
    EXPECT_TRUE(w->tally_from_edit->isEnabled() && w->tally_to_edit->isEnabled());
    EXPECT_TRUE(w->tally_probe_btn->isEnabled());
    w->tally_company_combo->setCurrentIndex(1);
    EXPECT_EQ(w->tally_company, "Gupta & \"Sons\" <Retail>");
    w->tally_from_edit->setDate(QDate(2025, 6, 1)); // later than To: accepted
    EXPECT_EQ(w->tally_from, QDate(2025, 6, 1));

    // Any failure: "Not reachable", the list emptied, the company cleared, the dates off.
    const HttpStandinReply failures[] = {TallyStandin::status(503), TallyStandin::not_xml(),
                                         TallyStandin::not_tally()};
    for (const HttpStandinReply& failure : failures) {
        probe(*w);
        ASSERT_EQ(w->tally_company_combo->count(), 2);
        standin.then_reply(failure);
        probe(*w);
        EXPECT_TRUE(status(*w).startsWith("Not reachable: ")) << status(*w).toStdString();
        EXPECT_GT(status(*w).size(), QStringLiteral("Not reachable: ").size());
        EXPECT_TRUE(coloured(w->tally_probe_status, "danger"));
        EXPECT_EQ(w->tally_company_combo->count(), 0);
        EXPECT_FALSE(w->tally_company_combo->isEnabled());
        EXPECT_TRUE(w->tally_company.isEmpty());
        EXPECT_FALSE(w->tally_from_edit->isEnabled() || w->tally_to_edit->isEnabled());
        EXPECT_TRUE(w->tally_probe_btn->isEnabled());
        EXPECT_EQ(w->tally_from, QDate(2025, 6, 1)); // recorded dates stay
        told.clear();
        next(*w);
        EXPECT_EQ(told, (QVector<ToldBox>{{QMessageBox::Warning, "Pick company", "Probe Tally and select a company first."}}));
    }

    // The next "Probing…" keeps the colour the last outcome left.
    standin.then_reply(TallyStandin::silence(400));
    w->tally_probe_btn->click();
    EXPECT_EQ(status(*w), "Probing…");
    EXPECT_TRUE(coloured(w->tally_probe_status, "danger"));
    EXPECT_FALSE(w->tally_probe_btn->isEnabled());
    EXPECT_FALSE(w->next_btn->isEnabled());
    EXPECT_TRUE(w->busy_lbl->text().startsWith("Probing Tally at 127.0.0.1:"));
    EXPECT_EVENTUALLY(!w->busy());
    EXPECT_TRUE(w->busy_lbl->text().isEmpty());

    // Up but nothing loaded, on another host: the company from before is not kept.
    TallyStandin empty;
    w->tally_port_edit->setText(QString::number(empty.port()));
    probe(*w);
    EXPECT_EQ(status(*w), "Tally is up but no company is loaded. Open the source company in Tally, then probe again.");
    EXPECT_TRUE(coloured(w->tally_probe_status, "warning"));
    EXPECT_FALSE(w->tally_company_combo->isEnabled());
    EXPECT_TRUE(w->tally_company.isEmpty());
    EXPECT_EQ(w->tally_port, empty.port());
    told.clear();
    next(*w);
    EXPECT_EQ(told, (QVector<ToldBox>{{QMessageBox::Warning, "Pick company", "Probe Tally and select a company first."}}));
    EXPECT_EQ(step(*w), 1);
}

TEST_F(MigrationWizardTallyTest, APullPreviewsVouchersAppliesAndARerunAddsOnlyNewOnes)
{
    // First financial year: chart, then its vouchers.
    auto first = tally_wizard(standin.port());
    QSignalSpy completed(first.get(), &MigrationWizard::completed);
    probe(*first);
    next(*first);
    ASSERT_EQ(step(*first), 2);
    ASSERT_TRUE(first->vouch_validation.has_value());
    const QString summary = first->preview_summary->text();
    EXPECT_TRUE(summary.contains("<br><b>4 voucher(s)</b> (2024-04-15 → 2025-03-20)  ·  "
                                 "PAYMENT:1, PURCHASE:1, RECEIPT:1, SALES:1"))
        << summary.toStdString();
    EXPECT_EQ(first->next_btn->text(), "Apply migration");
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(voucher_count(), 0);

    next(*first);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(completed.size(), 1);
    const qint64 voucher_run = completed.first().first().toLongLong();
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(run(voucher_run).text(u"counts").contains("vouchers_added"), true);
    EXPECT_EQ(first->done_lbl_label->text(), QStringLiteral("✓ Migration complete (run #%1)").arg(voucher_run));
    const QStringList lines = first->done_detail->toPlainText().split('\n');
    EXPECT_TRUE(lines.first().startsWith("Groups added:   "));
    const qsizetype at = lines.indexOf("Vouchers in payload:  4");
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines[at - 1], "");
    EXPECT_EQ(lines[at + 1], "Vouchers added:       4");
    EXPECT_EQ(lines[at + 2], "Duplicates skipped:   0");
    EXPECT_EQ(voucher_count(), 4);
    const qint64 ledgers = ledger_count();

    // Later: the whole range again. The company has vouchers, so a re-run.
    auto again = migrate(QDate(2024, 4, 1), QDate(2025, 6, 30));
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*again), 3);
    EXPECT_EQ(again->done_detail->toPlainText(), "Chart of accounts skipped (re-run — already in place).\n"
                                                  "\n"
                                                  "Vouchers in payload:  8\n"
                                                  "Vouchers added:       4\n"
                                                  "Duplicates skipped:   4");
    EXPECT_EQ(voucher_count(), 8);
    EXPECT_EQ(ledger_count(), ledgers);

    // A range with nothing new in it: nothing is applied, run 0 is reported.
    auto empty = migrate(QDate(2023, 4, 1), QDate(2023, 6, 30));
    ASSERT_EQ(step(*empty), 3);
    EXPECT_EQ(empty->done_lbl_label->text(), "✓ Migration complete (run #0)");
    EXPECT_EQ(empty->done_detail->toPlainText(), "Chart of accounts skipped (re-run — already in place).");
}

// What the voucher dry run finds is a warning: it never blocks the apply,
// and the voucher apply lists what it skipped.
TEST_F(MigrationWizardTallyTest, VoucherWarningsShowButNeverBlockTheApply)
{
    TallyFixtureCompany odd;
    odd.name = QStringLiteral("Odd Books");
    odd.groups = {tally_fixture::group(QStringLiteral("Current Assets"), QString(), QStringLiteral("Assets"))};
    for (const auto& [name, parent, opening] : {std::tuple{"Cash", "Cash-in-Hand", "-100.00"},
                                                std::tuple{"Capital", "Capital Account", "100.00"}}) {
        tally_fixture::Ledger l;
        l.name = QString::fromLatin1(name);
        l.parent = QString::fromLatin1(parent);
        l.opening = QString::fromLatin1(opening);
        odd.ledgers << tally_fixture::ledger(l);
    }
    tally_fixture::Voucher ghost;
    ghost.type = QStringLiteral("Payment");
    ghost.number = QStringLiteral("7");
    ghost.date = QDate(2024, 5, 1);
    ghost.entries = {{QStringLiteral("Ghost"), 50, true}, {QStringLiteral("Cash"), 50, false}};
    odd.vouchers << tally_fixture::voucher(ghost);
    TallyStandin other;
    other.add_company(odd);

    auto w = tally_wizard(other.port());
    probe(*w);
    next(*w);
    ASSERT_EQ(step(*w), 2);
    const QString findings = w->warnings_box->toPlainText();
    EXPECT_TRUE(findings.startsWith("WARNINGS:\n  • 1 ledger name(s) referenced by vouchers are not in the target"))
        << findings.toStdString();
    EXPECT_TRUE(w->validation->warnings.last().contains("'Ghost' (1x)"));
    EXPECT_TRUE(w->validation->ok);
    EXPECT_EQ(w->next_btn->text(), "Apply migration");
    ASSERT_TRUE(w->next_btn->isEnabled());

    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*w), 3);
    const QString result = w->done_detail->toPlainText();
    EXPECT_TRUE(result.contains("Vouchers added:       0\nDuplicates skipped:   0\n\nVouchers skipped (1):\n"
                                "  • PAYMENT 2024-25/7 (2024-05-01): unknown ledger(s) Ghost"))
        << result.toStdString();
    EXPECT_TRUE(ledger("Cash").has_value());
}

// A failed voucher import leaves the chart in; applying again adds only the
// vouchers instead of the chart a second time.
TEST_F(MigrationWizardTallyTest, ApplyingAgainAfterAFailedVoucherImportSkipsTheChart)
{
    exec(QStringLiteral("CREATE TRIGGER no_years BEFORE INSERT ON financial_years BEGIN "
                        "SELECT RAISE(ABORT, 'years are frozen'); END"));
    auto w = tally_wizard(standin.port());
    QSignalSpy completed(w.get(), &MigrationWizard::completed);
    probe(*w);
    next(*w);
    ASSERT_EQ(step(*w), 2);
    next(*w);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, "Migration failed");
    EXPECT_TRUE(told[0].text.contains("years are frozen")) << told[0].text.toStdString();
    EXPECT_EQ(completed.size(), 0);
    EXPECT_EQ(step(*w), 2);
    EXPECT_EQ(voucher_count(), 0);
    EXPECT_TRUE(ledger("Mehta & Sons").has_value()); // the chart went in
    const QString chart = db_fingerprint(*db);
    const qint64 ledgers = ledger_count();

    exec(QStringLiteral("DROP TRIGGER no_years"));
    told.clear();
    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(completed.size(), 1);
    EXPECT_TRUE(w->done_detail->toPlainText().startsWith("Chart of accounts skipped (re-run — already in place)."));
    EXPECT_EQ(ledger_count(), ledgers);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM migration_runs WHERE counts LIKE '%groups_added%'")), 1);
    EXPECT_EQ(voucher_count(), 4);
}

TEST_F(MigrationWizardTallyTest, ClosingDuringAPullAbandonsItAndWritesNothing)
{
    auto w = tally_wizard(standin.port());
    w->show();
    probe(*w);
    const QString before = db_fingerprint(*db);
    // Groups come back at once; the ledgers take longer than anyone waits,
    // on a clock that moves only as the worker looks at it.
    standin.http().use_clock(&clock);
    standin.then_answer();
    standin.then_reply(TallyStandin::silence(30000));
    w->next_btn->click();
    ASSERT_TRUE(w->busy());
    EXPECT_TRUE(w->busy_lbl->text().startsWith("Pulling Sharma Traders from Tally"));
    EXPECT_TRUE(w->cancel_btn->isEnabled());
    EXPECT_FALSE(w->next_btn->isEnabled() || w->back_btn->isEnabled());
    ASSERT_EVENTUALLY(standin.requests().size() >= 2);

    const qint64 at_click = clock.elapsed_ms();
    w->cancel_btn->click();
    EXPECT_LT(clock.elapsed_ms() - at_click, 1000); // abandoned, not waited for
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->busy());
    // The worker notices and ends on its own; its result is dropped.
    JobRunner* runner = JobRunner::of(w.get());
    EXPECT_EVENTUALLY(runner->running().isEmpty());
    EXPECT_LT(clock.elapsed_ms() - at_click, 30000); // by the cancel, not the silence's end
    drain_events();
    EXPECT_FALSE(w->payload.has_value());
    EXPECT_EQ(step(*w), 1);
    EXPECT_EQ(db_fingerprint(*db), before);
    w.reset(); // nothing left running to destroy
}

TEST_F(MigrationWizardTallyTest, DestroyingTheWizardDuringAPullLeavesNoThreadBehind)
{
    auto w = tally_wizard(standin.port());
    probe(*w);
    // The silence passes on a clock that moves only as the worker looks at it.
    standin.http().use_clock(&clock);
    standin.then_reply(TallyStandin::silence(30000));
    w->next_btn->click();
    ASSERT_TRUE(w->busy());
    const QString before = db_fingerprint(*db);
    const qint64 at_reset = clock.elapsed_ms();
    w.reset();
    // Ended by its cancel, not waited out.
    EXPECT_LT(clock.elapsed_ms() - at_reset, 5000);
    EXPECT_EQ(db_fingerprint(*db), before);
}

} // namespace
