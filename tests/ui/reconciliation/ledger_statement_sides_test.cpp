// A supplier's statement on the ledger page, as the user reconciles it: the
// supplier's own statement of our account (their debit is our credit) and a
// copy of our ledger from another system, each with its balances printed
// bare in a running column and its opening and closing written with their
// sides. Books that agree show no difference under either; a difference is
// finalised only when the user says so.

#include "core/country/money_text.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/ledger_page_support.h"

namespace {

class LedgerSidesTest : public LedgerPageTest {
protected:
    void SetUp() override
    {
        LedgerPageTest::SetUp();
        // We owed Gupta Wholesale 2,534.50 when April began and paid 1,000 and 500.
        LedgerFields owed;
        owed.opening_balance = 2534.50;
        owed.opening_type = QStringLiteral("Cr");
        gupta = AccountTree(*db, company).add_ledger(QStringLiteral("Gupta Wholesale"),
                                                     QStringLiteral("Sundry Creditors"), owed);
        post_party(QStringLiteral("2024-04-05"), 1000, 0, gupta);
        post_party(QStringLiteral("2024-04-18"), 500, 0, gupta);
    }

    // Gupta's own ledger of us: our payments in its credit column, its
    // balance (a debit: we owe it) printed bare; `extra` rows after ours.
    QString their_statement(const QString& name, const QByteArray& extra, const QByteArray& closing)
    {
        return env.write_file(name, "Gupta Wholesale\nStatement of account: Green Park CHS\n"
                                    "Opening Balance: 2534.50 Dr\n"
                                    "Date,Particulars,Reference,Debit,Credit,Balance\n"
                                    "05/04/2024,Payment received,PAY-1,,1000.00,1534.50\n"
                                    "18/04/2024,Payment received,PAY-2,,500.00,1034.50\n" +
                                        extra + "Closing Balance: " + closing + "\n");
    }
    // Our ledger of Gupta kept in another system: our payments in its debit
    // column, our credit balance printed bare.
    QString our_copy(const QString& name)
    {
        return env.write_file(name, "Ledger: Gupta Wholesale\nOpening Balance: 2534.50 Cr\n"
                                    "Date,Particulars,Reference,Debit,Credit,Balance\n"
                                    "05/04/2024,Paid by cheque,PAY-1,1000.00,,1534.50\n"
                                    "18/04/2024,Paid by cheque,PAY-2,500.00,,1034.50\n"
                                    "Closing Balance: 1034.50 Cr\n");
    }

    std::unique_ptr<LedgerReconciliationPage> import_on_page(const QString& path, const QString& mode)
    {
        auto p = make_page();
        p->on_ledger_picked(gupta, QStringLiteral("Gupta Wholesale"));
        set_period(*p, "2024-04-01", "2024-04-30");
        (mode == ledger_reco::MIRROR ? p->mirror_radio : p->same_radio)->setChecked(true);
        drop_and_settle(*p, path);
        return p;
    }

    Row stored_statement(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM ledger_statements WHERE id = ?"), {id}).fetchone();
    }

    qint64 gupta = 0;
};

} // namespace

TEST_F(LedgerSidesTest, AgreeingBooksShowNoDifferenceUnderEitherSignMode)
{
    struct Case {
        QString mode;
        QString file;
        const char* side; // of both balances as written
        QString statement_text;
    };
    const Case cases[] = {
        {ledger_reco::MIRROR, their_statement(QStringLiteral("gupta_april.csv"), {}, "1034.50 Dr"), "DR",
         QStringLiteral("Statement balance: ") + fmt_money(1034.50) + QStringLiteral(" Dr in their books, ") +
             fmt_money(1034.50) + QStringLiteral(" Cr in ours")},
        {ledger_reco::SAME, our_copy(QStringLiteral("gupta_ledger.csv")), "CR",
         QStringLiteral("Statement balance: ") + fmt_money(1034.50) + QStringLiteral(" Cr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        exec(QStringLiteral("DELETE FROM ledger_reconciliations"));
        exec(QStringLiteral("DELETE FROM ledger_statements"));
        exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = NULL, ledger_statement_line_id = NULL"));
        asked.clear();
        auto p = import_on_page(c.file, c.mode);
        ASSERT_TRUE(p->current_statement_id);
        EXPECT_EQ(p->status_lbl->text(), "Imported. Matched 2, 0 stmt unmatched, 0 book unmatched.");

        // The balances are kept as the file wrote them, each with its side.
        const Row stored = stored_statement(*p->current_statement_id);
        EXPECT_DOUBLE_EQ(stored.real(u"statement_opening"), 2534.50);
        EXPECT_EQ(stored.text(u"opening_side"), c.side);
        EXPECT_DOUBLE_EQ(stored.real(u"statement_closing"), 1034.50);
        EXPECT_EQ(stored.text(u"closing_side"), c.side);

        p->go_to_summary();
        ASSERT_EQ(p->stack_pages->currentWidget(), p->summary_page);
        EXPECT_EQ(p->summary_book->text(), QStringLiteral("Book balance: ") + fmt_money(1034.50) + " Cr");
        EXPECT_EQ(p->summary_stmt->text(), c.statement_text);
        EXPECT_EQ(p->summary_diff->text(), QStringLiteral("Difference: \u2713 ") + fmt_money(0) + " (reconciled)");
        EXPECT_TRUE(p->summary_diff->styleSheet().startsWith(QStringLiteral("color:") +
                                                              theme::at(QStringLiteral("success"))));

        // Nothing to ask: the snapshot keeps two balances that agree.
        p->finalise_btn->click();
        EXPECT_EQ(titles(), QStringList{"Finalised"});
        const Row snap = *db->execute(QStringLiteral("SELECT * FROM ledger_reconciliations")).fetchone();
        EXPECT_DOUBLE_EQ(snap.real(u"book_balance"), -1034.50);
        EXPECT_DOUBLE_EQ(snap.real(u"statement_balance"), -1034.50);
        EXPECT_EQ(cell_text(p->history_table, 0, 1), cell_text(p->history_table, 0, 2));
    }
}

TEST_F(LedgerSidesTest, ADifferenceIsFinalisedOnlyOnceTheUserSaysSo)
{
    // An invoice of 250 the books do not have yet.
    auto p = import_on_page(their_statement(QStringLiteral("gupta_april.csv"),
                                            "25/04/2024,Invoice GW-131,GW-131,250.00,,1284.50\n", "1284.50 Dr"),
                            ledger_reco::MIRROR);
    ASSERT_TRUE(p->current_statement_id);
    const qint64 statement = *p->current_statement_id;
    p->go_to_summary();
    EXPECT_EQ(p->summary_stmt->text(), QStringLiteral("Statement balance: ") + fmt_money(1284.50) +
                                            QStringLiteral(" Dr in their books, ") + fmt_money(1284.50) +
                                            QStringLiteral(" Cr in ours"));
    EXPECT_EQ(p->summary_diff->text(), QStringLiteral("Difference: ") + fmt_money(250));
    EXPECT_TRUE(
        p->summary_diff->styleSheet().startsWith(QStringLiteral("color:") + theme::at(QStringLiteral("danger"))));
    save_theme_shots(p.get(), QStringLiteral("ledger_reco_summary_mirror"), [&] { p->go_to_summary(); });

    // Asked, in the books' terms, and not finalised on "Cancel" or a closed box.
    for (const char* answer : {"Cancel", ""}) {
        SCOPED_TRACE(answer);
        asked.clear();
        answers = {QString::fromLatin1(answer)};
        p->finalise_btn->click();
        ASSERT_EQ(titles(), QStringList{"Finalise with a difference?"});
        EXPECT_EQ(asked[0].text, QStringLiteral("The book balance (%1) differs from the statement's closing balance "
                                                "(%2) by %3.")
                                     .arg(fmt_balance(-1034.50), fmt_balance(-1284.50), fmt_money(250)));
        EXPECT_EQ(asked[0].buttons, (QStringList{"Finalise anyway", "Cancel"}));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledger_reconciliations")), 0);
        EXPECT_EQ(p->current_statement_id, statement);
        EXPECT_EQ(p->stack_pages->currentWidget(), p->summary_page);
    }

    asked.clear();
    answers = {QStringLiteral("Finalise anyway")};
    p->finalise_btn->click();
    EXPECT_EQ(titles(), (QStringList{"Finalise with a difference?", "Finalised"}));
    const Row snap = *db->execute(QStringLiteral("SELECT * FROM ledger_reconciliations")).fetchone();
    EXPECT_DOUBLE_EQ(snap.real(u"book_balance"), -1034.50);
    EXPECT_DOUBLE_EQ(snap.real(u"statement_balance"), -1284.50);
    EXPECT_FALSE(p->current_statement_id);
}
