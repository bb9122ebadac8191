// The books' own screens as the society window offers them, worked by a
// society user: the user lives in the society's users table and the books'
// users table stays empty, as in the program. Each road that writes to the
// books works for that user, and its audit rows name them.

#include "tests/app/shell/society_window_support.h"

#include "app/pages/common/society_page_labels.h"
#include "app/pages/portal/cloud_sync_page.h"
#include "app/pages/users/audit_log_page.h"
#include "app/services/users/settings.h"
#include "app/services/users/auth.h"
#include "core/backup/backup_manager.h"
#include "core/platform/date_format.h"
#include "core/platform/installation_identity.h"
#include "core/formats/pdf_reader.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "core/statements/pdf_statement_reader.h"
#include "core/store/engine.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/support/eventually.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/portal_stand_in.h"
#include "tests/ui/reconciliation/reco_page_support.h"
#include "ui/backup/backup_page.h"
#include "ui/inbox/document_inbox_page.h"
#include "ui/inbox/inbox_draft_panel.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/migration/migration_page.h"
#include "ui/migration/migration_wizard.h"
#include "ui/reconciliation/bank_bulk_voucher_dialog.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/bank_voucher_dialog.h"
#include "ui/shell/engine_page_table.h"
#include "ui/store/pos_page.h"
#include "ui/store/purchasing_page.h"
#include "ui/store/store_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>
#include <QScopeGuard>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

using pagetest::ModalScript;
using pagetest::SeenModal;

// Opens the society window for a signed-in user, works the books' pages through their own widgets
// and then reads the company database to see what was written. The helpers find pages, count rows
// and audit entries, and stage bills, statements and restores; the modal script answers the
// dialogs that would otherwise wait for a person.
class SocietyBooksRoadsTest : public SignedInWindowTest {
protected:
    // The window of a society user (the treasurer unless said) on a society
    // with a bank and a creditor.
    RWAMainWindow* society_window(const char* role = auth::ROLE_TREASURER)
    {
        // The callback adds the two ledgers to the company that the window is opened on, so the
        // tests can look them up by name.
        RWAMainWindow* w = window_for(role, [](const CompanyContext& c) {
            AccountTree tree(c.db, c.company_id);
            LedgerFields bank;
            bank.is_bank = true;
            tree.add_ledger(QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts"), bank);
            tree.add_ledger(QStringLiteral("Sharma Supplies"), QStringLiteral("Sundry Creditors"));
        });
        // These two checks hold up the audit tests: the acting user has a real id, and that id
        // cannot have come from the books' users table, which is empty.
        EXPECT_GT(w->acting_user().user_id, 0);
        EXPECT_EQ(count(w, "SELECT COUNT(*) FROM users"), 0);
        return w;
    }
    // Selects the page and returns it as the wanted type. A page of another type gives null, which
    // callers assert on.
    template <class Page>
    static Page* page_of(RWAMainWindow* w, const char* label)
    {
        const QString name = QString::fromUtf8(label);
        EXPECT_TRUE(w->select_page_by_label(name));
        return dynamic_cast<Page*>(w->page_widget(name));
    }
    // Returns the first value of the result as a number, so tests also use it to fetch a single
    // id.
    static qint64 count(const MainWindow* w, const char* sql, const QVariantList& params = {})
    {
        return w->db().execute(QString::fromUtf8(sql), params).scalar().toLongLong();
    }
    // The audit rows of `action` naming the signed-in user.
    static qint64 audited(const MainWindow* w, const char* action, qint64 user_id)
    {
        // Action and user must both match, so a row written under another user does not count.
        return count(w, "SELECT COUNT(*) FROM audit_log WHERE action = ? AND user_id = ?",
                     {QString::fromLatin1(action), user_id});
    }
    // Restores the set as the backup page does (the company closed, the set
    // put in place, the company reopened): the window the reopen left.
    static RWAMainWindow* restored(RWAMainWindow* w, const QString& set)
    {
        // The restore calls back to close the company before the set goes in place. Once
        // reopen_after_restore() has run, callers must go on with the returned window and not with
        // the one they passed in.
        backup::RestoreHooks hooks;
        hooks.close_company = [w] { w->close_company_for_restore(); };
        w->backup_manager()->restore_backup(set, w->company_id(), hooks);
        w->reopen_after_restore();
        // Exactly one window may remain. With none or several the result is null, and the caller's
        // assertion ends the test.
        const QList<MainWindow*> windows = live_main_windows();
        EXPECT_EQ(windows.size(), 1);
        return windows.size() == 1 ? qobject_cast<RWAMainWindow*>(windows.front()) : nullptr;
    }
    static void run_sql(const MainWindow* w, const QString& sql)
    {
        // Committed at once, so the statement is not left in an open transaction that a later
        // rollback would undo.
        w->db().execute(sql);
        w->db().commit();
    }

    // A bill taken into the inbox as the page's user, read as `drafts`, and shown.
    qint64 show_bill(DocumentInboxPage& page, const QString& name, const QList<QVariantMap>& drafts)
    {
        // The name serves as file name and as content, so bills with different names are also
        // different files.
        const std::optional<inbox::InboxDocument> doc =
            page.doc_inbox().ingest_file(env.write_file(name + QStringLiteral(".txt"), name.toUtf8()));
        EXPECT_TRUE(doc);
        const qint64 id = doc ? doc->id : 0;
        // Classification and drafts are stored before the refresh, so the page finds both when the
        // row is selected. An empty draft list is allowed.
        page.doc_inbox().set_classified(id, QStringLiteral("purchase_invoice"), 0.9, {});
        page.keep_drafts(id, drafts);
        page.refresh();
        // The row is found by the document id kept in its first cell, so the place of the bill in
        // the queue does not matter.
        for (int r = 0; r < page.parts().queue->row_count(); ++r)
            if (cell_data(page.parts().queue, r, 0, Qt::UserRole).toLongLong() == id)
                page.parts().queue->selectRow(r);
        return id;
    }
    static QVariantMap bill_draft(const QString& creditor)
    {
        // The date is in ISO form and the creditor is the caller's. Given with " (NEW)" at its
        // end, the name stands for a ledger that has yet to be created.
        return {{"date", "2025-05-10"},      {"voucher_type", "JOURNAL"}, {"dr_ledger", "Misc Expenses"},
                {"cr_ledger", creditor},     {"amount", 1180.0},         {"narration", "from the bill"},
                {"reference", "INV-7"},      {"confidence", 0.9}};
    }
    static QString status_of(const MainWindow* w, qint64 doc)
    {
        return w->db().execute(QStringLiteral("SELECT status FROM inbox_documents WHERE id = ?"), {doc}).scalar().toString();
    }

    // An April statement of `bank` stored on the page's reconciler: one
    // payment out of `amount` on the 5th, with its `reference`.
    static qint64 april_statement(BankReconciliationPage& page, qint64 bank, double amount, const QString& reference,
                                  std::optional<double> closing = std::nullopt)
    {
        // The header and its single line are written straight to the reconciler, so no file is
        // read.
        bank_reco::StatementHeader header;
        header.bank_ledger_id = bank;
        header.file_name = QStringLiteral("april.csv");
        header.file_hash = QStringLiteral("april");
        header.period_from = QStringLiteral("2024-04-01");
        header.period_to = QStringLiteral("2024-04-30");
        // Optional: the test that finalises gives a closing balance, the one on bulk vouchers
        // leaves it out.
        header.statement_closing = closing;
        header.import_method = QStringLiteral("LOCAL");
        header.raw_meta = QStringLiteral("{}");
        bank_reco::LineRecord out;
        out.txn_date = QStringLiteral("2024-04-05");
        // The amount carries no minus sign; DR in the sign field makes it money going out.
        out.amount = amount;
        out.sign = QStringLiteral("DR");
        out.reference = reference;
        out.raw_extracted = QStringLiteral("{}");
        return page.reconciler.persist_statement(header, {out});
    }

    // Stays in place for the whole test: it plays the steps set with on_dialog() and records the
    // message boxes that come up.
    ModalScript modals;
};

} // namespace

TEST_F(SocietyBooksRoadsTest, ApproveAndPostPostsTheDraftWithItsNewLedgerOrLeavesNothing)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<DocumentInboxPage>(w, "AI Documents Inbox");
    ASSERT_NE(page, nullptr);
    const qint64 user = w->acting_user().user_id;
    // Each case is one click on Approve. The first must write ledger, voucher and record together;
    // the other two are refused at different places and must leave none of the three.
    const struct {
        const char* name;
        const char* date;
        const char* refusal; // a trigger by which the company file refuses the record
        bool posted;
    } cases[] = {
        {"posted", "2025-05-10", nullptr, true},
        {"refused by the books", "10/05/2025", nullptr, false},
        {"refused by the company file", "2025-05-10",
         "CREATE TRIGGER refuse_record BEFORE INSERT ON inbox_posted_drafts BEGIN SELECT RAISE(ABORT, 'trigger said "
         "no'); END",
         false},
    };
    // Numbering gives each case a creditor of its own, so the count of ledgers by that name shows
    // what this case alone did.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString creditor = QStringLiteral("New Creditor %1").arg(++n);
        // The suffix marks the creditor as new in the draft; the ledger is later looked for under
        // the bare name.
        const qint64 bill = show_bill(*page, creditor, {bill_draft(creditor + QStringLiteral(" (NEW)"))});
        ASSERT_EQ(page->current_id(), bill);
        ASSERT_TRUE(page->draft_panel().cr_is_new());
        // Typed over the draft's date once the bill is shown, so the panel's field is what gets
        // posted. "10/05/2025" is not in ISO form, and the books refuse it.
        page->draft_panel().parts().date->setText(QString::fromLatin1(c.date));
        // The trigger is made just before the click and dropped right after it, so it refuses this
        // one posting only. A ledger or voucher must not outlive the refused record.
        if (c.refusal)
            run_sql(w, QString::fromLatin1(c.refusal));
        // The cases share one company, so vouchers and message boxes are compared with their
        // numbers before the click.
        const qint64 vouchers = count(w, "SELECT COUNT(*) FROM vouchers");
        const qint64 boxes = modals.messages().size();
        page->draft_panel().parts().approve_button->click();
        if (c.refusal)
            run_sql(w, QStringLiteral("DROP TRIGGER refuse_record"));

        EXPECT_EQ(count(w, "SELECT COUNT(*) FROM ledgers WHERE name = ?", {creditor}), c.posted ? 1 : 0);
        EXPECT_EQ(count(w, "SELECT COUNT(*) FROM vouchers") - vouchers, c.posted ? 1 : 0);
        EXPECT_EQ(count(w, "SELECT COUNT(*) FROM inbox_posted_drafts WHERE document_id = ?", {bill}), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(modals.messages().size(), boxes);
            EXPECT_EQ(status_of(w, bill), QStringLiteral("POSTED"));
            // A total and not a difference: this case runs first, so no earlier CREATE row by this
            // user is expected.
            EXPECT_EQ(audited(w, "CREATE", user), 1);
        } else {
            ASSERT_EQ(modals.messages().size(), boxes + 1);
            const SeenModal box = modals.messages().last();
            EXPECT_EQ(box.title, QStringLiteral("Could not post"));
            // The user is to read a message in plain words; neither SQLite's own term nor the
            // trigger's text may show through.
            for (const char* sqlite_words : {"constraint", "trigger said no"})
                EXPECT_FALSE(box.text.contains(QLatin1String(sqlite_words), Qt::CaseInsensitive)) << box.text.toStdString();
            // The document is still open for work and the button still enabled, so the user can
            // correct the draft and try again.
            EXPECT_EQ(status_of(w, bill), QStringLiteral("CLASSIFIED"));
            EXPECT_TRUE(page->draft_panel().parts().approve_button->isEnabled());
        }
    }
}

TEST_F(SocietyBooksRoadsTest, AutoPostPostsAConfidentBill)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<DocumentInboxPage>(w, "AI Documents Inbox");
    ASSERT_NE(page, nullptr);
    // The creditor is one of the seeded ledgers, without the " (NEW)" mark, so nothing has to be
    // created before posting.
    const QList<QVariantMap> drafts{bill_draft(QStringLiteral("Sharma Supplies"))};
    const qint64 bill = show_bill(*page, QStringLiteral("confident bill"), drafts);
    // No click and no dialog here: the page posts by itself on a confidence of 0.9 and reports
    // success.
    EXPECT_TRUE(page->auto_post_doc(bill, drafts, 0.9));
    EXPECT_EQ(status_of(w, bill), QStringLiteral("POSTED"));
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM vouchers"), 1);
    EXPECT_EQ(audited(w, "CREATE", w->acting_user().user_id), 1);
}

TEST_F(SocietyBooksRoadsTest, RejectSetsTheDocumentAside)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<DocumentInboxPage>(w, "AI Documents Inbox");
    ASSERT_NE(page, nullptr);
    // Rejecting must work for a bill without drafts too, and without asking anything.
    const qint64 bill = show_bill(*page, QStringLiteral("unwanted bill"), {});
    page->parts().reject_button->click();
    EXPECT_EQ(status_of(w, bill), QStringLiteral("REJECTED"));
    EXPECT_TRUE(modals.messages().isEmpty());
}

TEST_F(SocietyBooksRoadsTest, BankReconciliationPostsAVoucherForALineAndFinalises)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<BankReconciliationPage>(w, "Bank Reconciliation");
    ASSERT_NE(page, nullptr);
    const qint64 hdfc = count(w, "SELECT id FROM ledgers WHERE name = 'HDFC Bank'");
    // One payment of 500 out and a closing balance of -500 fit together for an account that starts
    // at zero: 0 - 500 = -500.
    const qint64 statement = april_statement(*page, hdfc, 500, {}, -500.0);
    // The bank is picked before the statement is resumed, as a user would do it; the statement
    // belongs to that bank.
    page->on_bank_picked(hdfc, QStringLiteral("HDFC Bank"));
    page->on_resume_statement(statement);
    ASSERT_EQ(page->unmatched_stmt_table->row_count(), 1);

    // Set before create_voucher(), which opens the dialog and waits for it. The steps name the
    // counter ledger and post.
    modals.on_dialog([](QWidget* d) {
        auto* dialog = dynamic_cast<CreateVoucherDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->counter_picker->search()->setText(QStringLiteral("Rent"));
        dialog->on_post();
    });
    page->actions().create_voucher(page->stmt_line(0));
    // The line is marked as settled by a voucher made for it, not as matched to one that was there
    // already.
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM bank_statement_lines WHERE match_status = 'VOUCHER_CREATED'"), 1);
    EXPECT_EQ(audited(w, "CREATE", w->acting_user().user_id), 1);

    // The summary is opened first, since finalising is the step that follows it.
    page->go_to_summary();
    page->on_finalise();
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM bank_reconciliations WHERE statement_id = ?", {statement}), 1);
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_EQ(modals.messages().last().title, QStringLiteral("Finalised"));
}

// A cheque to a supplier booked already, then the bank's line for it taken
// into a bulk voucher run from the society window: the run holds it back
// naming the cheque, and the user's choice matches the line to it instead
// of paying the bill twice.
TEST_F(SocietyBooksRoadsTest, BulkVouchersHoldBackABillPaidAlreadyAndMatchItInstead)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<BankReconciliationPage>(w, "Bank Reconciliation");
    ASSERT_NE(page, nullptr);
    const qint64 hdfc = count(w, "SELECT id FROM ledgers WHERE name = 'HDFC Bank'");
    const qint64 sharma = count(w, "SELECT id FROM ledgers WHERE name = 'Sharma Supplies'");
    // The engine acts as the window's user, so the cheque is booked by the same person who later
    // runs the bulk vouchers.
    VoucherEngine engine(w->db(), w->company_id(), w->acting_user());
    // Booked on 28 March, while the bank's line is dated 5 April. Amount 1180 and reference 100201
    // are the same in both, which is what ties the line to this cheque.
    const PostedVoucher cheque = engine.post(engine.build_payment(QStringLiteral("2024-03-28"), sharma, hdfc, 1180,
                                                                  QString(), QStringLiteral("100201"), false));
    const qint64 statement = april_statement(*page, hdfc, 1180, QStringLiteral("100201"));
    page->on_bank_picked(hdfc, QStringLiteral("HDFC Bank"));
    page->on_resume_statement(statement);
    ASSERT_EQ(page->unmatched_stmt_table->row_count(), 1);

    // Starts at -1 so that a dialog that never opened can be told from one that held nothing back,
    // which would give 0.
    int held = -1;
    modals.on_dialog([&held](QWidget* d) {
        auto* dialog = dynamic_cast<BulkCreateVoucherDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->counter_picker->search()->setText(QStringLiteral("Sharma Supplies"));
        // Posting sets the doubtful line aside instead of making a voucher. The number held is
        // read before apply_held() carries out the choice, here the one the dialog offers by
        // itself.
        dialog->on_post();
        held = int(dialog->held_choices.size());
        dialog->apply_held();
    });
    page->select_all_btn->click();
    page->bulk_voucher_btn->click();
    EXPECT_EQ(held, 1);
    // Still one voucher, the cheque itself; a second would mean the bill was paid twice.
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM vouchers"), 1);
    // Both queries fetch an id: the line must point at the cheque's entry on the bank ledger, not
    // at its entry on the supplier.
    EXPECT_EQ(count(w, "SELECT matched_voucher_line_id FROM bank_statement_lines WHERE statement_id = ?", {statement}),
              count(w, "SELECT id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?", {cheque.voucher_id, hdfc}));
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_EQ(modals.messages().last().title, QStringLiteral("Bulk post"));
}

// A long PDF statement dropped on the page is read by the helper programs,
// a range of pages in each, and all its lines land for review.
TEST_F(SocietyBooksRoadsTest, ALongPdfStatementDroppedOnBankReconciliationIsReadByTheHelpers)
{
    statements::use_pdf_statement_reader();
    // Clears any helper set earlier, so the path read next is the program's own. It has to be read
    // before the script takes its place.
    formats::set_pdf_pages_helper(std::nullopt);
    const QString helper = formats::pdf_pages_helper();
    ASSERT_FALSE(helper.isEmpty());
    // The helper started through a script that notes each start.
    const QString starts = env.path(QStringLiteral("helper-starts"));
    // The script adds one line to a file and then uses exec to become the real helper with the
    // same arguments, so the reading itself is unchanged and each start leaves a trace.
    const QString noting = env.write_file(QStringLiteral("noting-helper"),
                                          "#!/bin/sh\necho started >> '" + starts.toUtf8() + "'\nexec '"
                                              + helper.toUtf8() + "' \"$@\"\n");
    // A written file is not executable by itself, and without this bit the script could not be
    // started.
    QFile::setPermissions(noting, QFile::permissions(noting) | QFile::ExeOwner);
    formats::set_pdf_pages_helper(noting);
    // The helper path is shared by the process; the guard puts the default back even when an
    // assertion ends the test early.
    const auto helper_back = qScopeGuard([] { formats::set_pdf_pages_helper(std::nullopt); });

    // Four times the pages one helper takes, so there is enough work to share out among several.
    constexpr int PAGES = 4 * formats::PdfDocument::PAGES_A_HELPER, LINES_A_PAGE = 10;
    QVector<pdf_fixture::PdfPage> pages;
    for (int p = 0; p < PAGES; ++p) {
        pdf_fixture::RuledGrid grid;
        grid.widths = {80, 160, 80, 80, 90};
        grid.at = {40, 80};
        // Only the first page has the column headings, so a helper that gets a later range meets
        // rows without them.
        if (p == 0)
            grid.rows.append({"Date", "Narration", "Debit", "Credit", "Balance"});
        for (int r = 0; r < LINES_A_PAGE; ++r) {
            // The line number runs on across pages: page index 1 and row 3 give n = 13.
            const int n = p * LINES_A_PAGE + r;
            // Integer division spreads the lines over days 1 to 28: the first n gives 1 and the
            // last gives 28. There are at least 40 lines, so no day is left out.
            const int day = 1 + n * 28 / (PAGES * LINES_A_PAGE); // in date order, as the balance runs
            // Each line credits n + 1, and the balance is the sum so far. For n = 2 the credit is
            // 3.00 and the balance 6.00, which is 1 + 2 + 3.
            grid.rows.append({QStringLiteral("%1-04-2024").arg(day, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Maintenance of A-%1").arg(n), "", QStringLiteral("%1.00").arg(n + 1),
                              QStringLiteral("%1.00").arg((n + 1) * (n + 2) / 2)});
        }
        pages.append(pdf_fixture::PdfPage{{QStringLiteral("HDFC Bank, page %1").arg(p + 1)}, {grid}});
    }
    const QString pdf = env.path(QStringLiteral("hdfc_april.pdf"));
    pdf_fixture::write(pdf, pages);

    RWAMainWindow* w = society_window();
    auto* page = page_of<BankReconciliationPage>(w, "Bank Reconciliation");
    ASSERT_NE(page, nullptr);
    page->on_bank_picked(count(w, "SELECT id FROM ledgers WHERE name = 'HDFC Bank'"), QStringLiteral("HDFC Bank"));
    // Bank and period are set before the drop, so the page knows what the file belongs to when
    // reading starts.
    reco_set_period(*page, "2024-04-01", "2024-04-30");
    page->on_file_dropped(pdf);
    // The drop only starts the reading; the rows can be counted once the page is no longer busy.
    ASSERT_EVENTUALLY(!page->busy());

    // Any dialog or message counts as a failure here, and the collected texts tell which one came
    // up.
    QStringList seen;
    for (const SeenModal& m : modals.seen())
        seen << m.title + u':' + m.text;
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'|').toStdString();
    constexpr int LINES = PAGES * LINES_A_PAGE;
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM bank_statement_lines"), LINES) << page->status_lbl->text().toStdString();
    // All 28 days must arrive, which would fail if the lines of a whole range of days were lost.
    EXPECT_EQ(count(w, "SELECT COUNT(DISTINCT txn_date) FROM bank_statement_lines"), 28);
    // The credits are 1 to LINES, so their sum is LINES * (LINES + 1) / 2; 40 lines would give
    // 820.00, or 82000 in hundredths. Rounding to whole hundredths avoids comparing doubles, and
    // qint64 comes first so the product is worked out in 64 bits.
    EXPECT_EQ(count(w, "SELECT CAST(round(SUM(amount) * 100) AS INTEGER) FROM bank_statement_lines WHERE sign = 'CR'"),
              qint64(LINES) * (LINES + 1) / 2 * 100);
    QFile noted(starts);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    // As many as the cores allow: two at the least.
    EXPECT_GE(noted.readAll().count("started"), 2);
}

TEST_F(SocietyBooksRoadsTest, MigrationAppliesAChart)
{
    RWAMainWindow* w = society_window();
    auto* page = page_of<MigrationPage>(w, "Migration");
    ASSERT_NE(page, nullptr);
    // The amounts are quoted because they hold a comma themselves. The debit and credit openings
    // are equal, so the chart balances.
    const QString chart = env.write_file(QStringLiteral("accounts.csv"),
                                         "Account Name,Account Type,Opening Balance,Opening Balance Type\n"
                                         "Axis Savings,Bank,\"10,000.00\",Debit\n"
                                         "Members Contribution,Equity,\"10,000.00\",Credit\n");
    qint64 run = 0;
    modals.on_dialog([&](QWidget* d) {
        auto* wizard = qobject_cast<MigrationWizard*>(d);
        ASSERT_NE(wizard, nullptr);
        // The id of the run is known only from this signal. If it is not sent, run stays 0 and the
        // assertion after the click fails.
        QObject::connect(wizard, &MigrationWizard::completed, wizard, [&run](qint64 id) { run = id; });
        // The source is chosen by the object name of its button, so a change of the caption does
        // not matter.
        for (QAbstractButton* b : wizard->src_group->buttons())
            if (b->objectName() == QLatin1String("CLOUD_CSV"))
                b->click();
        wizard->go_next();
        wizard->on_file_picked(chart);
        wizard->go_next(); // read and previewed on a worker
        // go_next() starts the work and returns, so the wizard has to be idle before the next step
        // is asked for.
        ASSERT_EVENTUALLY(!wizard->busy());
        wizard->go_next(); // applied on a worker
        ASSERT_EVENTUALLY(!wizard->busy());
        // Closes the wizard, which lets the click on the launch button return.
        wizard->reject();
    });
    page->launch_button()->click();
    ASSERT_GT(run, 0);
    EXPECT_EQ(w->db().execute(QStringLiteral("SELECT status FROM migration_runs WHERE id = ?"), {run}).scalar().toString(),
              QStringLiteral("COMPLETED"));
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM ledgers WHERE name IN ('Axis Savings', 'Members Contribution')"), 2);
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'migration_runs' AND user_id = ?",
                    {w->acting_user().user_id}),
              1);
}

TEST_F(SocietyBooksRoadsTest, BackupAndRestoreComeBackSignedIn)
{
    RWAMainWindow* w = society_window(auth::ROLE_ADMIN); // a restore needs edit_settings
    // Copied, because the window that holds the session is closed during the restore and the copy
    // is needed afterwards.
    const AuthSession session = *w->auth_session();
    // Reopening asks for a sign-in. The callback answers with the saved session, so no dialog
    // waits for a user.
    w->set_switch_dialogs({}, [session](const Database&, qint64, const QString&) { return session; });
    auto* page = page_of<BackupRestorePage>(w, engine_pages::BACKUP_RESTORE);
    ASSERT_NE(page, nullptr);
    // Set up before the click, so the end of the run cannot be missed.
    QSignalSpy ended(page, &BackupRestorePage::backupRunEnded);
    page->parts().backup_button->click();
    ASSERT_EVENTUALLY(ended.size() == 1);
    const QVector<backup::BackupEntry> sets = w->backup_manager()->list_backups();
    ASSERT_EQ(sets.size(), 1);

    RWAMainWindow* fresh = restored(w, sets.front().path);
    ASSERT_NE(fresh, nullptr);
    // The restore must leave a new window; the old one stood on the books that were replaced.
    EXPECT_NE(fresh, w);
    EXPECT_EQ(fresh->acting_user().user_id, session.actor().user_id);
    // The set was made before the restore, so this row can only have been written to the books
    // after they were put back.
    EXPECT_EQ(audited(fresh, "RESTORE", session.actor().user_id), 1);
}

// The set was made before the society was linked to the portal: after the
// restore the Cloud Sync page still shows it linked, and the Audit Log page
// shows who restored which set.
TEST_F(SocietyBooksRoadsTest, ARestoreKeepsThePortalLinkAndShowsInTheAuditLog)
{
    RWAMainWindow* w = society_window(auth::ROLE_ADMIN);
    const AuthSession session = *w->auth_session();
    w->set_switch_dialogs({}, [session](const Database&, qint64, const QString&) { return session; });
    // Made before the link settings are saved, so the set does not hold them. If the page shows
    // the link afterwards, the restore itself has carried it over.
    const QString set = w->backup_manager()->create_backup();
    SettingsService(test_session(w->db(), w->company_id()))
        .acting_for(w->acting_user())
        .set_many({{QString::fromLatin1(settings_keys::CLOUD_SYNC_TOKEN), QStringLiteral("token-of-this-installation")},
                   {QString::fromLatin1(settings_keys::CLOUD_SOCIETY_SLUG), QStringLiteral("green-park")},
                   {QString::fromLatin1(settings_keys::CLOUD_ENABLED), QStringLiteral("1")}});

    RWAMainWindow* fresh = restored(w, set);
    ASSERT_NE(fresh, nullptr);

    auto* sync = page_of<CloudSyncPage>(fresh, society_pages::CLOUD_SYNC);
    ASSERT_NE(sync, nullptr);
    sync->refresh();
    EXPECT_EQ(sync->state_label()->text(), QStringLiteral("Cloud sync \u00B7 ON \u2014 auto-syncing every 30 min"));

    auto* audit = page_of<AuditLogPage>(fresh, society_pages::AUDIT_LOG);
    ASSERT_NE(audit, nullptr);
    audit->refresh();
    const auto* table = audit->table();
    int restores = 0;
    // Every cell is searched for the action, so the test does not depend on which column holds it.
    for (int r = 0; r < shown_rows(table); ++r)
        for (int c = 0; c < table->model()->columnCount(); ++c)
            if (cell_text(table, r, c) == QLatin1String("restore_backup")) {
                ++restores;
                // The row is joined into one text so that the user's name and the file name of the
                // set can be found in whichever column they stand.
                QStringList row;
                for (int k = 0; k < table->model()->columnCount(); ++k)
                    row << cell_text(table, r, k);
                EXPECT_TRUE(row.join(QLatin1Char('|')).contains(session.actor().name)) << row.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(row.join(QLatin1Char('|')).contains(QFileInfo(set).fileName())) << row.join(QLatin1Char('|')).toStdString();
            }
    // Also covers the case where no row matched and the checks in the loop did not run.
    EXPECT_EQ(restores, 1);
}

// After a restore the window's first automatic sync pushes the restored
// books: the Cloud Sync page on screen shows that push once it is done, not
// the one before the restore until the page is visited again.
TEST_F(SocietyBooksRoadsTest, TheCloudSyncPageShowsThePushAfterARestoreWithoutARefresh)
{
    save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key"));
    PortalStandIn portal;
    RWAMainWindow* w = society_window(auth::ROLE_ADMIN);
    const AuthSession session = *w->auth_session();
    w->set_switch_dialogs({}, [session](const Database&, qint64, const QString&) { return session; });
    {
        CloudSyncService svc(test_session(w->db(), w->company_id()));
        svc.act_for(test_system_actor());
        svc.set_server_url(portal.base_url());
        svc.bootstrap();
        svc.set_enabled(true);
    }
    // A known earlier time, so the page's old text can be told from the one after the new push.
    const QString pushed_before = QStringLiteral("2026-01-05T09:00:00Z");
    SettingsService(test_session(w->db(), w->company_id()))
        .acting_for(w->acting_user())
        .set(QString::fromLatin1(settings_keys::CLOUD_LAST_PUSHED_AT), pushed_before);
    // The set is made now, after linking and after the old push time was saved, so the restored
    // books hold both.
    RWAMainWindow* fresh = restored(w, w->backup_manager()->create_backup());
    ASSERT_NE(fresh, nullptr);
    // Only the sync fired here runs.
    fresh->first_sync_timer()->stop();
    fresh->sync_timer()->stop();
    auto* page = page_of<CloudSyncPage>(fresh, society_pages::CLOUD_SYNC);
    ASSERT_NE(page, nullptr);
    // Fixes the starting point: the page shows the push from before the restore.
    ASSERT_EQ(page->pushed_label()->text(), date_format::local_time_text(pushed_before));

    QSignalSpy done(fresh, &RWAMainWindow::auto_sync_finished);
    // Sends the stopped timer's own signal, so the same slots run as when the timer fires, without
    // waiting for it.
    QMetaObject::invokeMethod(fresh->first_sync_timer(), "timeout");
    ASSERT_TRUE(done.wait(60000));
    // Read from the stored status through a new service, independent of what the page shows.
    const QString pushed = CloudSyncService(test_session(fresh->db(), fresh->company_id())).status().last_pushed_at;
    // If the time had not changed, the page would match it without having been updated.
    ASSERT_NE(pushed, pushed_before);
    // The page is not refreshed between the push and this check, so the text must have changed by
    // itself.
    EXPECT_EQ(page->pushed_label()->text(), date_format::local_time_text(pushed));
    fresh->resize(1366, 768);
    save_theme_shots(fresh, QStringLiteral("cloud_sync_after_restore"));
}

TEST_F(SocietyBooksRoadsTest, StorePurchaseAndSalePostToTheBooks)
{
    RWAMainWindow* w = society_window();
    w->open_store();
    auto* store_window = qobject_cast<store::StoreWindow*>(w->store_window());
    ASSERT_NE(store_window, nullptr);
    store::ItemFields tea;
    tea.sale_price = 5.0;
    // Item and supplier have to exist before the purchase, which takes both from the store.
    store_window->se.add_item(QStringLiteral("T-1"), QStringLiteral("Tea"), tea);
    store_window->se.add_supplier(QStringLiteral("Acme Traders"));
    const qint64 before = count(w, "SELECT COUNT(*) FROM vouchers");

    // The pages are reached by position, 3 for purchasing and 1 for the counter. The casts give
    // null if the order changes, and the assertions stop the test there.
    auto* purchasing = dynamic_cast<store::PurchasingPage*>(store_window->pages()[3].page);
    ASSERT_NE(purchasing, nullptr);
    modals.on_dialog([](QWidget* d) {
        auto* lines = dynamic_cast<store::LineDialog*>(d);
        ASSERT_NE(lines, nullptr);
        // Ten units at a rate of 2 make a receipt of 20, which posts one voucher.
        lines->qty_spin->setValue(10);
        lines->rate_spin->setValue(2);
        lines->add_line();
        lines->on_ok();
    });
    purchasing->direct_grn();
    EXPECT_EQ(count(w, "SELECT COUNT(*) FROM vouchers"), before + 1);

    auto* counter = dynamic_cast<store::POSPage*>(store_window->pages()[1].page);
    ASSERT_NE(counter, nullptr);
    // Read again after the purchase, so the counter knows the stock that has just come in.
    counter->refresh();
    // Two of the ten units are sold at 5, a sale of 10.
    counter->qty_spin->setValue(2);
    counter->price_spin->setValue(5);
    counter->add_to_cart();
    ASSERT_EQ(counter->cart.size(), 1);
    counter->on_complete();
    counter->on_close_day();
    // Counted from before the purchase: more than 1 means that the sale or the closing of the day
    // posted as well.
    const qint64 posted = count(w, "SELECT COUNT(*) FROM vouchers") - before;
    EXPECT_GT(posted, 1);
    // Each voucher of this test needs its own CREATE row naming the user, so the two numbers must
    // be equal.
    EXPECT_EQ(audited(w, "CREATE", w->acting_user().user_id), posted);
    // Boxes that merely inform are accepted; only one with the critical icon fails the test.
    for (const SeenModal& box : modals.messages())
        EXPECT_NE(box.icon, QMessageBox::Critical) << box.title.toStdString() << ": " << box.text.toStdString();
}
