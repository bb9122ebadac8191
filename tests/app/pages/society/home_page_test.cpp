// The society home dashboard offscreen on a seeded society: each tile against
// a hand-worked figure, the pending actions, and what a failed read shows.

#include "app/pages/society/home_page.h"
#include "app/pages/society/rwa_reports_page.h"
#include "core/country/money_text.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/bento_widgets.h"
#include "tests/app/pages/page_actor.h"

#include <QImage>
#include <QLabel>

namespace {

// Fixture that puts rows straight into the company's tables and then builds the page over them.
// The page reads during refresh(), so a test adds its rows before page(), or calls refresh() again
// after changing them.
class HomePageTest : public RegisterPageTest {
protected:
    // A receipt into cash credited to `from` (a flat's ledger, or any other).
    void receipt(const QString& date, double amount, qint64 from)
    {
        // count() serves here to read one number, the id of the Cash ledger, not to tally rows.
        const qint64 cash = count(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Cash'"), {cid});
        Transaction tx(*db);
        // The counter goes up before use, so each receipt of a test gets its own voucher number;
        // the new row id then ties the two lines to this header.
        const qint64 v = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, "
                                                   "voucher_date) VALUES (?, 'RECEIPT', ?, ?)"),
                                    {cid, QString::number(++voucher_no), date})
                             .lastrowid();
        // A balanced pair: for 1,200 from a flat, Cash gets 1200 debit and 0 credit, the flat's
        // ledger 0 debit and 1200 credit.
        tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                  "VALUES (?, ?, ?, 0), (?, ?, 0, ?)"),
                   {v, cash, amount, v, from, amount});
        // Header and lines are committed together, so the page reads the receipt whole.
        tx.commit();
    }
    void exec(const QString& sql, const QVariantList& params = {}) const
    {
        // Committed at once, so the next read of the page sees the change. The tests send both row
        // changes and table renames through here.
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
    std::unique_ptr<HomePage> page() const
    {
        // The date is fixed before refresh(), so the month collected and the day's visitors are
        // worked out for 15 March 2026 whatever day the test runs.
        auto p = std::make_unique<HomePage>(test_session(*db, cid));
        p->set_today([] { return QDate(2026, 3, 15); });
        p->refresh();
        return p;
    }
};

// A-1 and A-2 owe 150,000 + 2,600.40. A-3 has receipts and no bill, so it is in advance and stays
// out of the two owing flats, while its March money still counts as collected: 1,200 + 800 =
// 2,000.
TEST_F(HomePageTest, TilesShowHandWorkedFigures)
{
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    const qint64 a2 = add_flat(QStringLiteral("A-2"));
    const qint64 a3 = add_flat(QStringLiteral("A-3"));
    post_to_flat(a1, 150000);
    post_to_flat(a2, 2600.4);
    person(QStringLiteral("Ravi"));
    // value() throws if the flat has no ledger, so the test stops here instead of crediting a
    // wrong account.
    const qint64 a3_ledger = flats().get_flat(a3)->ledger_id.value();
    // The first and the last day of March both count: the month runs to its end, although the
    // fixed date is the 15th.
    receipt(QStringLiteral("2026-03-01"), 1200, a3_ledger);
    receipt(QStringLiteral("2026-03-31"), 800, a3_ledger);
    receipt(QStringLiteral("2026-04-01"), 5000, a3_ledger); // next month
    // Money received for something else is no maintenance receipt.
    receipt(QStringLiteral("2026-03-10"), 700,
            count(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Capital Account'"), {cid}));
    // No status is given, so these rows also check that a complaint left at the column's default
    // counts as open.
    for (int i = 0; i < 6; ++i)
        exec(QStringLiteral("INSERT INTO rwa_complaints (company_id, title) VALUES (?, 'Leak')"), {cid});
    // Expected at 22:00 on the fixed date, so a visitor due late in the day still belongs to it.
    exec(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, expected_at) "
                        "VALUES (?, 'Guest', '2026-03-15 22:00:00')"),
         {cid});

    const auto p = page();
    EXPECT_EQ(p->name_label()->text(), "Green Park");
    EXPECT_EQ(p->sub_label()->text(), "3 flats \u00B7 1 members");
    EXPECT_EQ(p->logo_label()->text(), "logo");
    // One lakh is 100,000, so 152,600.40 is 1.526 lakh and rounds to 1.53.
    EXPECT_EQ(p->overdue_tile()->value_text(), in_currency("\u00A4 1.53 L")); // 152,600.40
    EXPECT_EQ(p->overdue_tile()->delta_text(), "2 flat(s) with dues");
    EXPECT_EQ(p->collected_tile()->value_text(), in_currency("\u00A4 2,000"));
    EXPECT_EQ(p->complaints_tile()->value_text(), "6");
    EXPECT_EQ(p->visitors_tile()->value_text(), "1");
    // The owing flats are work pending, before the register's counts.
    EXPECT_EQ(p->action_texts(), QStringList({"Flats with dues \u00B7 2", "Open complaints \u00B7 6"}));
    // One pill for each pending row. The tone is compared through the object name, so a throwaway
    // "bad" pill supplies the expected one.
    auto pills = p->findChildren<bento::StatusPill*>();
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills.back()->objectName(), bento::StatusPill(QString(), QStringLiteral("bad")).objectName());

    // The same flats and total as the dues report.
    RWAReportsPage reports(test_session(*db, cid, test_admin_actor()));
    // Both pages read the same books, so a change to the dues rule in one of them alone fails
    // here.
    EXPECT_EQ(reports.dues_tab()->total_label()->text(),
              QStringLiteral("2 flat(s) in arrears \u00B7 Total outstanding %1").arg(fmt_money(152600.40)));
}

TEST_F(HomePageTest, OnlyPendingItemsShowInTheirOrder)
{
    exec(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id) VALUES (?, 9)"), {cid});
    exec(QStringLiteral("INSERT INTO rwa_broadcasts (company_id, subject) VALUES (?, 'Water cut')"), {cid});
    // A closed poll asks for no action, so it must add no row to the list below.
    exec(QStringLiteral("INSERT INTO rwa_polls (company_id, title, options_json, status) VALUES (?, 'Paint', '[]', "
                        "'CLOSED')"),
         {cid});
    // A waiver held for approval.
    exec(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, invoice_date, doc_type, "
                        "lifecycle, amount) VALUES (?, ?, 'PI-1', '2026-03-01', 'PROFORMA', 'RAISED', 1000)"),
         {cid, add_flat(QStringLiteral("A-1"))});
    // MAX(id) picks the invoice inserted just before, which saves carrying its id over.
    exec(QStringLiteral("INSERT INTO rwa_invoice_adjustments (company_id, invoice_id, type, amount, status) "
                        "VALUES (?, (SELECT MAX(id) FROM rwa_invoices), 'WAIVER', 300, 'PENDING_APPROVAL')"),
         {cid});
    const auto p = page();
    // Nothing was posted to A-1's ledger: the raised proforma alone makes it a flat with dues, and
    // cancelling that invoice below takes the row away.
    EXPECT_EQ(p->action_texts(),
              QStringList({"Flats with dues \u00B7 1", "Pending broadcasts \u00B7 1",
                           "Profile change requests \u00B7 1", "Waivers / adjustments awaiting approval \u00B7 1"}));

    // Once dealt with and paid up, the rows give way to the note.
    exec(QStringLiteral("UPDATE rwa_invoices SET lifecycle = 'CANCELLED'"));
    // A broadcast counts as pending until it has a sent time.
    exec(QStringLiteral("UPDATE rwa_broadcasts SET sent_at = '2026-03-15 10:00:00'"));
    exec(QStringLiteral("UPDATE rwa_profile_change_requests SET status = 'APPROVED'"));
    exec(QStringLiteral("UPDATE rwa_invoice_adjustments SET status = 'APPLIED'"));
    p->refresh();
    // Widgets given to deleteLater() live until their DeferredDelete event is handled. Sending
    // those events by hand keeps rows of the earlier refresh out of the texts read next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p->action_texts(), QStringList({"Nothing pending \u2014 clean slate."}));
}

TEST_F(HomePageTest, EmptySocietyIsACleanSlate)
{
    // With no rows at all the reads still succeed, so the tiles show a real zero and not the dash
    // kept for a failed read.
    const auto p = page();
    EXPECT_EQ(p->sub_label()->text(), "0 flats \u00B7 0 members");
    EXPECT_EQ(p->overdue_tile()->value_text(), in_currency("\u00A4 0"));
    EXPECT_EQ(p->overdue_tile()->delta_text(), "0 flat(s) with dues");
    EXPECT_EQ(p->collected_tile()->value_text(), in_currency("\u00A4 0"));
    EXPECT_EQ(p->action_texts(), QStringList({"Nothing pending \u2014 clean slate."}));
}

TEST_F(HomePageTest, FailedReadsShowADashNeverZeroOrACleanSlate)
{
    // Renaming a table makes each query on it fail while the rest of the database keeps working.
    exec(QStringLiteral("ALTER TABLE rwa_complaints RENAME TO gone_complaints"));
    exec(QStringLiteral("ALTER TABLE vouchers RENAME TO gone_vouchers"));
    // And the ledger totals kept of their lines.
    exec(QStringLiteral("ALTER TABLE ledger_total_sums RENAME TO gone_totals"));
    const auto p = page();
    EXPECT_EQ(p->complaints_tile()->value_text(), "\u2014");
    EXPECT_EQ(p->collected_tile()->value_text(), "\u2014");
    EXPECT_EQ(p->overdue_tile()->value_text(), "\u2014");
    // The visitor table was left alone, so its tile still shows a true zero: one failed read does
    // not spoil the others.
    EXPECT_EQ(p->visitors_tile()->value_text(), "0");
    // A count that could not be read keeps its row with a dash; dropping it would look the same as
    // nothing pending.
    EXPECT_EQ(p->action_texts(), QStringList({"Flats with dues \u00B7 \u2014", "Open complaints \u00B7 \u2014"}));

    // A second visit gives the same screen.
    p->refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p->action_texts(), QStringList({"Flats with dues \u00B7 \u2014", "Open complaints \u00B7 \u2014"}));
}

// Each quick-action card shows its glyph in the icon box and a bare word title that fits, at the width a
// 1366-pixel window leaves the page.
TEST_F(HomePageTest, QuickActionCardsShowTheirGlyphAndAWholeTitle)
{
    const auto p = page();
    // Sized before it is shown, so the cards are laid out at 1366 - 220 = 1146 pixels.
    p->resize(1366 - 220, 640);
    show_and_wait(p.get());
    const auto cards = p->findChildren<bento::ActionCard*>();
    ASSERT_EQ(cards.size(), 3);
    for (bento::ActionCard* card : cards) {
        // The title is found by its object name; the icon is the label without one. Naming the
        // icon label would break this search.
        const auto* title = card->findChild<QLabel*>(QStringLiteral("action_card_title"));
        QLabel* icon = nullptr;
        for (QLabel* l : card->findChildren<QLabel*>())
            if (l->objectName().isEmpty())
                icon = l;
        ASSERT_TRUE(title && icon);
        SCOPED_TRACE(title->text().toStdString());
        // A bullet would pass the check for empty text, so it is ruled out separately.
        EXPECT_NE(icon->text(), QStringLiteral("\u2022"));
        EXPECT_FALSE(icon->text().trimmed().isEmpty());
        EXPECT_TRUE(title->text().at(0).isLetter());
        // The drawn width of the text is compared with the room inside the label, so a cut-off
        // title fails.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
        // A glyph covers far more of the box's middle than a dot does (the rounded corners stay out).
        const QImage img = icon->grab().toImage();
        // The background colour is taken near the top edge, above the inner area counted below,
        // which starts 6 pixels in.
        const QColor ground = img.pixelColor(18, 3);
        int ink = 0;
        // Each pixel that differs from the background adds one.
        for (int y = 6; y < img.height() - 6; ++y)
            for (int x = 6; x < img.width() - 6; ++x)
                ink += img.pixelColor(x, y) != ground;
        EXPECT_GT(ink, 80);
    }
}

} // namespace
