// "Add voucher" of the ledger page through the real voucher form of a real
// engine window: the form opens prefilled, the post books the voucher and
// links it to the statement line in one transaction, and the window comes
// back to the page showing it matched. A voucher that cannot be linked is
// not booked: the form stays open to mend it.

#include "core/country/money_text.h"
#include "tests/support/main_window_support.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reconciliation/ledger_page_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/shell/engine_page_table.h"
#include "ui/vouchers/voucher_form.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QComboBox>

namespace {

// The engine window with only the voucher form and a ledger page built by
// the test, acting for the given user.
class LedgerWindow : public MainWindow {
public:
    // The page factory is only stored here. It reaches the window through engine_page_table(), so
    // the test decides how the ledger page is built.
    LedgerWindow(CompanyContext company, Actor user, std::function<QWidget*(MainWindow&)> page)
        : MainWindow(std::move(company)), user_(std::move(user)), page_(std::move(page))
    {
    }
    Actor acting_user() const override { return user_; }
    bool can(const QString& permission) const override { return user_.can(permission); }
    bool has_setup_wizard() const override { return false; }
    // Starts from a copy of the engine's own table, so the entries keep their number and order.
    // The ledger slot gets the test's factory, the voucher slot keeps its real one, and the other
    // entries lose theirs.
    std::vector<engine_pages::Entry> engine_page_table() const override
    {
        std::vector<engine_pages::Entry> t = engine_pages::rows();
        for (engine_pages::Entry& r : t) {
            if (r.slot == engine_pages::LEDGER_RECONCILIATION_SLOT)
                r.make = page_;
            else if (r.slot != engine_pages::POST_VOUCHER_SLOT)
                r.make = nullptr;
        }
        return t;
    }
    // Answers no without opening a box, so a question from the window cannot block the run.
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    // Keeps the title alone; the test expects this list to be empty at the end of each case.
    void show_warning(const QString& title, const QString&) override { warnings << title; }

    QStringList warnings;

private:
    Actor user_;
    std::function<QWidget*(MainWindow&)> page_;
};

class LedgerVoucherWindowTest : public LedgerPageTest {
protected:
    // A failed ASSERT leaves the test body before its own delete, so windows still alive are
    // removed here. This comes before the base teardown because they were built on the fixture's
    // database.
    void TearDown() override
    {
        for (MainWindow* w : live_main_windows())
            delete w;
        LedgerPageTest::TearDown();
    }
};

} // namespace

TEST_F(LedgerVoucherWindowTest, AddVoucherPostsThroughTheFormAndComesBackLinked)
{
    struct Case {
        const char* name;
        QString mode;
        QByteArray preamble;
        // A ledger other than Flat A-101 makes the first post fail, which adds the refusal steps
        // to that case.
        const char* party_row_ledger; // what the user first leaves on the party's row
        bool post;
        const char* outcome; // the line's status afterwards
        QString diff;        // the summary's difference line afterwards
    };
    prefs().set(QStringLiteral("after_post_toast"), false);
    post_may();
    // In the mirror cases the statement closes at 1350.00 Cr in their books, which is 1350.00 Dr
    // in ours. Without the late fee our books stand 100 short, hence -100 for the cancelled case;
    // the 100 debit brings the difference to 0. The SAME case has no closing balance, so no
    // difference can be worked out even after linking.
    const std::vector<Case> cases = {
        {"their statement", ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n", "Flat A-101", true, "VOUCHER_CREATED",
         QStringLiteral("Difference: \u2713 ") + fmt_money(0) + QStringLiteral(" (reconciled)")},
        {"our ledger elsewhere", ledger_reco::SAME, {}, "Flat A-101", true, "VOUCHER_CREATED",
         QStringLiteral("Difference: not available (no closing balance on the statement)")},
        {"party replaced on the form, then put back", ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n",
         "Flat B-202", true, "VOUCHER_CREATED",
         QStringLiteral("Difference: \u2713 ") + fmt_money(0) + QStringLiteral(" (reconciled)")},
        {"cancelled", ledger_reco::MIRROR, "Closing Balance 1350.00 Cr\n", "Flat A-101", false, "UNMATCHED",
         QStringLiteral("Difference: ") + fmt_money(-100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each begins by undoing the one before: its statement,
        // the voucher it posted (found by the narration taken over from the statement line) and
        // the clearing marks on the remaining entries.
        exec(QStringLiteral("DELETE FROM ledger_statements"));
        exec(QStringLiteral("DELETE FROM vouchers WHERE narration = 'Late fee'"));
        exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL, "
                            "party_cleared_by_user_id = NULL"));
        asked.clear();
        // Set by the factory below, which captures it by reference, so the window must not outlive
        // this iteration.
        LedgerReconciliationPage* page = nullptr;
        auto* w = MainWindow::create<LedgerWindow>(CompanyContext(*db, company), clerk, [&](MainWindow& mw) -> QWidget* {
            // The page acts for the window's user, the clerk, which is why CLERK_ID is expected on
            // the cleared entry and on the resolved line.
            page = new LedgerReconciliationPage(mw.company().acting_for(mw.acting_user()), mw.calculator(), nullptr,
                                                seams());
            return page;
        });
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Ledger Reconciliation")));
        ASSERT_TRUE(page);
        pick_may(*page, c.mode);
        drop_and_settle(*page, may_csv(c.mode, c.preamble));
        const qint64 late = line_with(QStringLiteral("LF-1"));
        // Taken after the import and before the form opens, so the later counts measure only what
        // the form posts.
        const qint64 vouchers_before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));

        press(page->unmatched_stmt_table, stmt_row(*page, QStringLiteral("LF-1")), QStringLiteral("Add voucher"));
        auto* form = dynamic_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
        ASSERT_TRUE(form);
        ASSERT_EQ(w->current_index(), w->page_index(QStringLiteral("Post Voucher")));
        EXPECT_TRUE(form->in_create_mode());
        // The side is given in our books' terms, so DR is expected whichever sign mode the
        // statement was read in.
        EXPECT_EQ(form->parts().edit_banner_label->text(), QStringLiteral("+ New voucher for Flat A-101 \u00B7 ") +
                                                         fmt_money(100) +
                                                         QStringLiteral(" (DR)  \u00B7  pick a voucher type below"));
        EXPECT_EQ(form->current_type(), "JOURNAL");
        EXPECT_EQ(form->parts().date_edit->date(), QDate(2024, 5, 20));
        EXPECT_EQ(form->parts().narration_edit->text(), "Late fee");
        EXPECT_EQ(form->parts().reference_edit->text(), "LF-1");
        ASSERT_EQ(form->journal_rows().size(), 2);
        VoucherLineRow* party = form->journal_rows()[0];
        EXPECT_EQ(party->ledger_search()->search()->text(), "Flat A-101");
        EXPECT_EQ(party->type_toggle()->currentIndex(), 0); // debit
        EXPECT_DOUBLE_EQ(party->amount_edit()->value(), 100.0);

        if (c.post) {
            party->ledger_search()->set_ledger(QString::fromLatin1(c.party_row_ledger));
            VoucherLineRow* other = form->journal_rows()[1];
            other->ledger_search()->set_ledger(QStringLiteral("Maintenance Charges"));
            // Index 1 is credit: 100 against the party's 100 debit, so the journal balances.
            other->type_toggle()->setCurrentIndex(1);
            other->amount_edit()->setValue(100.0);
            // Both sides are wrapped because comparing the bare char pointers would compare
            // addresses, not text.
            if (QLatin1String(c.party_row_ledger) != QLatin1String("Flat A-101")) {
                // Refused whole: nothing booked, the line still open, the form
                // still in create mode with the refusal shown.
                ModalDriver modals(ModalDriver::MessagesOnly);
                form->post();
                ASSERT_EQ(modals.messages().size(), 1);
                EXPECT_EQ(modals.messages()[0].text,
                          QStringLiteral("The voucher has no line on the ledger being reconciled, so it cannot be "
                                         "linked to the statement line; nothing was posted."));
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), vouchers_before);
                EXPECT_EQ(status(late), "UNMATCHED");
                EXPECT_TRUE(form->in_create_mode());
                EXPECT_EQ(w->current_index(), w->page_index(QStringLiteral("Post Voucher")));
                // Only the party's ledger is put back. The post that follows uses the rest of the
                // form as it was left, so it also shows that the refusal kept the entered rows.
                party->ledger_search()->set_ledger(QStringLiteral("Flat A-101"));
            }
            form->post();
        } else {
            form->parts().cancel_edit_button->click();
        }
        EXPECT_EQ(w->current_index(), w->page_index(QStringLiteral("Ledger Reconciliation")));
        EXPECT_FALSE(form->in_create_mode());
        // One voucher more at most, even where post() ran twice, since the refused attempt must
        // add nothing.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), vouchers_before + (c.post ? 1 : 0));
        EXPECT_EQ(status(late), c.outcome);
        if (QLatin1String(c.outcome) == QLatin1String("VOUCHER_CREATED")) {
            EXPECT_TRUE(asked.isEmpty()) << titles().join(QLatin1Char('|')).toStdString();
            const Row l = line_row(late);
            // The link names a voucher line, not a voucher. Checking its ledger and debit proves
            // that the party's row was linked and not the Maintenance Charges row.
            const Row entry = entry_row(l.integer(u"matched_voucher_line_id"));
            EXPECT_EQ(entry.integer(u"ledger_id"), debtor);
            EXPECT_DOUBLE_EQ(entry.real(u"dr_amount"), 100.0);
            // The clearing date equals the date the form was prefilled with, 20 May.
            EXPECT_EQ(entry.text(u"party_cleared_date"), "2024-05-20");
            EXPECT_EQ(entry.integer(u"party_cleared_by_user_id"), CLERK_ID);
            EXPECT_EQ(l.integer(u"resolved_by_user_id"), CLERK_ID);
            // The visit back refilled the review.
            EXPECT_EQ(page->matched_table->row_count(), 3);
        }
        EXPECT_TRUE(w->warnings.isEmpty()) << w->warnings.join(QLatin1Char('|')).toStdString();
        page->go_to_summary();
        EXPECT_EQ(page->summary_diff->text(), c.diff);
        // Deleted inside the loop, so the next case builds a new window and page and nothing keeps
        // a reference to this iteration's locals.
        delete w;
    }
}
