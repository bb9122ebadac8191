#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/ai_routing.h"
#include "core/platform/database.h"
#include "core/platform/user_prefs.h"
#include "core/reports/reports_engine.h"
#include "tests/support/llm_standin.h"
#include "tests/support/widget_test.h"
#include "tests/ui/document_reader/file_size_cap.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/document_reader/display_config.h"
#include "ui/document_reader/document_reader_page.h"
#include "ui/kit/drop_zone.h"
#include "ui/document_reader/reader_key.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

Actor reader_actor(bool may_post)
{
    Actor a;
    // The number is arbitrary but fixed: the posting test looks for audit_log rows with user_id 41
    // to prove that vouchers are recorded under this actor.
    a.user_id = 41;
    a.name = QStringLiteral("Meera");
    if (may_post)
        a.permissions.insert(QStringLiteral("edit_accounts"));
    return a;
}

// Builds one transaction in the shape the model answers with. Date and party are the same for
// every row, so tests tell rows apart by narration, amount and confidence.
QJsonObject reader_voucher(const char* type, const char* dr, const char* cr, double amount, double conf,
                           const char* narration, const char* reference = "")
{
    return QJsonObject{{"date", "2025-06-10"},        {"voucher_type", type},     {"dr_ledger", dr},
                       {"cr_ledger", cr},             {"amount", amount},         {"narration", narration},
                       {"reference", reference},      {"party", ""},              {"confidence", conf}};
}

// Gives each test a fresh company with default ledgers plus Office Rent and Flat A-101, which the
// vouchers below refer to by name. The tree and the reports are optionals because they need the
// company id, which exists only once SetUp has added the company.
class DocumentReaderPageTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        country::set_active(QStringLiteral("IN"));
        llm.clear();
        routing().reload();
        prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet"));
        company = add_company(db, QStringLiteral("Green Park"));
        tree.emplace(db, company);
        tree->seed_defaults();
        rent = tree->add_ledger(QStringLiteral("Office Rent"), QStringLiteral("Indirect Expenses"));
        tree->add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"));
        reports.emplace(CompanySession(db, company));
    }
    void TearDown() override
    {
        // The page is built on the tree and the reports, so it goes first, while both still exist
        // and the country is still the one it was shown with.
        page.reset();
        country::reset_active();
    }

    // The fixture owns the page; the returned pointer is valid until the next make_page call or
    // TearDown.
    DocumentReaderPage* make_page(const Actor& actor = reader_actor(true))
    {
        page = std::make_unique<DocumentReaderPage>(*reports, *tree, actor);
        page->resize(1200, 800);
        show_and_wait(page.get());
        return page.get();
    }

    // Reads `file_name` (a small text statement) with the model answering `vouchers`.
    void read_document(const QJsonArray& vouchers, const QString& file_name = QStringLiteral("hdfc_june.txt"))
    {
        // The reply is queued before processing starts, so it is ready when the request arrives.
        // The rows a test sees come from this reply, not from the one-line file written next.
        llm.reply_text(QString::fromUtf8(QJsonDocument(vouchers).toJson()));
        const QString path = env.write_file(file_name, "10/06/2025 Rent June 25,000.00 Dr\n");
        page->on_file_dropped(path);
        page->process();
        // Both conditions are needed: a hidden bar alone would also be true before a run shows it,
        // and a finished job alone does not say that the page has left its busy state.
        ASSERT_EVENTUALLY(!page->parts().progress_bar->isVisible() && !page->job().running());
    }

    // Returns the first value of any query as a number, so it also serves to look up a ledger id.
    qint64 count(const QString& sql, const QVariantList& params = {}) const
    {
        return db.execute(sql, params).scalar().toLongLong();
    }
    bool ticked(int row) const
    {
        return cell_data(page->parts().table, row, 0, Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    void tick(int row, bool on) const { tick_cell(page->parts().table, row, 0, on); }
    QString cell(int row, int col) const { return cell_text(page->parts().table, row, col); }
    // Each row's narration with its tick, in table order.
    QStringList rows() const
    {
        // Ticks and narrations go into one string, such as "[x] Rent June", so a single comparison
        // checks order, selection and content together.
        QStringList out;
        for (int r = 0; r < shown_rows(page->parts().table); ++r)
            out << (ticked(r) ? "[x] " : "[ ] ") + cell(r, 6);
        return out;
    }

    LlmStandin& llm = process_llm_standin();
    Database db{QStringLiteral("reader_books")};
    qint64 company = 0;
    qint64 rent = 0;
    std::optional<AccountTree> tree;
    std::optional<ReportsEngine> reports;
    std::unique_ptr<DocumentReaderPage> page;
};

TEST_F(DocumentReaderPageTest, StartsWithNothingToProcessOrPost)
{
    make_page();
    EXPECT_FALSE(page->parts().process_button->isEnabled());
    EXPECT_FALSE(page->parts().post_button->isEnabled());
    EXPECT_FALSE(page->parts().progress_bar->isVisible());
    EXPECT_TRUE(page->parts().status_label->text().isEmpty());
    EXPECT_EQ(page->parts().doc_type_combo->count(), 6);
    EXPECT_EQ(page->parts().doc_type_combo->currentData().toString(), "bank_statement");
    EXPECT_EQ(page->parts().table->model()->columnCount(), 9);
    // No file: pressing Process does nothing.
    page->process();
    EXPECT_FALSE(page->parts().progress_bar->isVisible());
    EXPECT_FALSE(page->job());
}

// One dropped file name with the combo index before and after. The start index differs from the
// expected one wherever a guess should change the selection, so a guess that does nothing is
// noticed.
struct ReaderGuessCase {
    const char* file;
    int start_index;
    int index;
    const char* status;
};

class ReaderTypeGuess : public DocumentReaderPageTest, public ::testing::WithParamInterface<ReaderGuessCase> {};

TEST_P(ReaderTypeGuess, GuessesTheTypeFromTheFileNameBySubstring)
{
    const ReaderGuessCase& c = GetParam();
    make_page();
    page->parts().doc_type_combo->setCurrentIndex(c.start_index);
    // Nothing creates this path, so the drop has to work from the name alone. The file is needed
    // only when processing starts.
    page->on_file_dropped(QStringLiteral("/data/in/") + c.file);
    EXPECT_EQ(page->parts().doc_type_combo->currentIndex(), c.index);
    EXPECT_EQ(page->parts().status_label->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(page->parts().drop_zone->main_label()->text(), QString::fromUtf8("\U0001F4C4  ") + c.file);
    EXPECT_TRUE(page->parts().process_button->isEnabled());
    EXPECT_EQ(page->current_file(), QStringLiteral("/data/in/") + c.file);
}

// The first name contains "invoice" as well as a bank's name and still ends at index 0, so the
// bank match wins. The last one matches nothing: the combo keeps index 4 and the status uses the
// "Ready to process" wording without a detected type.
INSTANTIATE_TEST_SUITE_P(
    Names, ReaderTypeGuess,
    ::testing::Values(
        ReaderGuessCase{"HDFC-invoice-March.pdf", 4, 0, "Ready: HDFC-invoice-March.pdf  (detected: bank statement)"},
        ReaderGuessCase{"yesterday.csv", 4, 0, "Ready: yesterday.csv  (detected: bank statement)"},
        ReaderGuessCase{"Vendor-Bill.XLSX", 0, 2, "Ready: Vendor-Bill.XLSX  (detected: purchase invoice)"},
        ReaderGuessCase{"contract-note.pdf", 0, 3, "Ready: contract-note.pdf  (detected: broker statement)"},
        ReaderGuessCase{"zerodha-statement.pdf", 3, 0, "Ready: zerodha-statement.pdf  (detected: bank statement)"},
        ReaderGuessCase{"scan001.jpg", 4, 4, "Ready to process: scan001.jpg"}));

// The whole road against the model stand-in: rows shown by confidence, the
// ticked ones posted as AI_DOC vouchers by the signed-in user, each on its
// own; skipped and unticked rows stay for another try.
TEST_F(DocumentReaderPageTest, PostsTheTickedRowsAndKeepsTheRestForAnotherTry)
{
    make_page();
    ModalDriver modals;
    QString done_text;
    // The summary box blocks post_selected until it is closed, so its handler is queued
    // beforehand. It copies the text out before accepting, and done_text is declared outside
    // because the handler runs later.
    modals.then_any([&done_text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        done_text = box->text();
        box->accept();
    });
    // Each row takes a different path: the first and last are ticked and posted, the second stays
    // unticked at 0.55, and the third is ticked but names a ledger that does not exist, so it is
    // skipped.
    read_document(QJsonArray{
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 25000, 0.95, "Rent June", "CHQ-1"),
        reader_voucher("RECEIPT", "Bank OD Account", "Flat A-101", 1500, 0.55, "Dues A-101"),
        reader_voucher("PAYMENT", "Lift Repairs (NEW)", "Bank OD Account", 800, 0.85, "Lift repair"),
        reader_voucher("JOURNAL", "Office Rent", "Flat A-101", 300, 0.7, "Adjustment"),
    });
    ASSERT_EQ(held_rows(page->parts().table), 4);
    EXPECT_TRUE(page->parts().status_label->text().startsWith("Found 4 transaction(s). Review and post selected.  "));
    EXPECT_EQ(rows(), (QStringList{"[x] Rent June", "[ ] Dues A-101", "[x] Lift repair", "[x] Adjustment"}));
    EXPECT_TRUE(page->parts().table->findChildren<QCheckBox*>().isEmpty()) << "ticks are cells, not a widget per row";
    EXPECT_EQ(page->parts().count_label->text(), "3 of 4 selected");
    EXPECT_TRUE(page->parts().post_button->isEnabled());
    // The totals cover all rows, ticked or not: payments are 25000 + 800 = 25800, and receipts are
    // 1500 + 300 = 1800, so the journal counts on the receipts side and the unticked dues are
    // included. The net is 25800 - 1800 = 24000.
    EXPECT_EQ(page->parts().total_label->text(),
              QStringLiteral("Payments: %1  |  Receipts: %2  |  Net: %3")
                  .arg(fmt_money(25800), fmt_money(1800), fmt_money(24000)));
    // The model was asked once, through the maker's service, with our ledgers.
    ASSERT_EQ(llm.requests().size(), 1);
    // The file text says only "Rent June", so this name can reach the request only through the
    // ledger list.
    EXPECT_TRUE(llm.requests()[0].body.contains("Office Rent"));

    page->post_selected();
    // Posted and skipped add up to the three ticked rows; the unticked one appears in neither
    // number. The message gives the row's place in the table before posting and shows the ledger
    // without its "(NEW)" mark.
    EXPECT_TRUE(done_text.startsWith("Posted: 2 voucher(s)\nSkipped: 1 voucher(s)")) << done_text.toStdString();
    EXPECT_TRUE(done_text.contains(QString::fromUtf8("Row 3: ledger not found \u2014 'Lift Repairs' / 'Bank OD Account'")));

    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE company_id = ? AND source = 'AI_DOC'", {company}), 2);
    // The confidence guides the review only; posted vouchers leave this column null.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE ai_confidence IS NOT NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'PAYMENT' AND total_amount = 25000 "
                    "AND reference = 'CHQ-1'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'JOURNAL' AND total_amount = 300"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE table_name = 'vouchers' AND user_id = 41"), 2);

    // The skipped and the unticked rows stay, with their ticks and records.
    EXPECT_EQ(rows(), (QStringList{"[ ] Dues A-101", "[x] Lift repair"}));
    ASSERT_EQ(page->vouchers().size(), 2);
    // Removing posted rows shifts both the table and the record list, so the mapping between them
    // must still lead from each row to the record it displays.
    for (int r = 0; r < held_rows(page->parts().table); ++r)
        EXPECT_EQ(page->vouchers().at(page->voucher_index_of_row(r)).value("narration").toString(), cell(r, 6));
    EXPECT_TRUE(page->parts().post_button->isEnabled());
    EXPECT_EQ(page->parts().status_label->text(), "Posted 2 voucher(s) to ledger.");
    EXPECT_EQ(page->parts().count_label->text(), "1 of 2 selected");

    // A second try posts the row the user ticks now, and only that one.
    tick(0, true);
    tick(1, false);
    modals.then_any([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    page->post_selected();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT' AND total_amount = 1500"), 1);
    EXPECT_EQ(rows(), (QStringList{"[ ] Lift repair"}));
    EXPECT_EQ(page->vouchers().size(), 1);
    EXPECT_TRUE(page->parts().post_button->isEnabled());
}

// A row paying a supplier bill the books pay already: the voucher that pays
// it is named before the row is posted; kept out, the row stays for another
// try and the summary says why.
TEST_F(DocumentReaderPageTest, ARowPayingABillPaidAlreadyIsPostedOnlyWhenTheUserSaysSo)
{
    // The books first get a real payment with the same supplier, amount and reference, CHQ-9, as
    // the row the model returns later. That match is what triggers the question.
    const qint64 supplier = tree->add_ledger(QStringLiteral("Power Co"), QStringLiteral("Sundry Creditors"));
    VoucherEngine books(db, company, Actor::books_owner());
    const qint64 bank = count("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Bank OD Account'", {company});
    const PostedVoucher paid =
        books.post(books.build_payment(QStringLiteral("2025-06-02"), supplier, bank, 1180, QString(), QStringLiteral("CHQ-9")));
    make_page();
    read_document(QJsonArray{reader_voucher("PAYMENT", "Power Co", "Bank OD Account", 1180, 0.95, "Power bill", "CHQ-9")});
    // The order of the answers matters. The document is read once, and refusing keeps the row in
    // the table, so the second pass can post that same row.
    for (const char* answer : {"Don't post", "Post anyway"}) {
        SCOPED_TRACE(answer);
        ModalDriver modals;
        QString asked, done_text;
        // Two boxes appear in each pass: the question about the bill, answered by button text, and
        // then the summary. The handlers are queued in that order.
        modals.click_on_box(answer, asked);
        modals.then_any([&done_text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            done_text = box->text();
            box->accept();
        });
        page->post_selected();
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Bill already in the books | ") + paid.voucher_number))
            << asked.toStdString();
        // The answer is a char pointer, so it is wrapped to compare its text and not its address.
        const bool posts = QLatin1String(answer) == QLatin1String("Post anyway");
        // Filtering by source leaves out the payment posted through the engine at the start, so
        // the count is 0 after refusing and 1 after agreeing.
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source = 'AI_DOC'"), posts ? 1 : 0);
        if (!posts) {
            EXPECT_TRUE(done_text.contains(QStringLiteral("Row 1: kept out, its bill is in the books already")))
                << done_text.toStdString();
            EXPECT_EQ(page->vouchers().size(), 1);
        }
    }
}

TEST_F(DocumentReaderPageTest, NothingTickedPostsNothingAndKeepsTheReview)
{
    make_page();
    ModalDriver modals;
    read_document(QJsonArray{reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 100, 0.95, "Rent")});
    page->select_all(false);
    EXPECT_EQ(page->parts().count_label->text(), "0 of 1 selected");
    page->post_selected();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, "Nothing Posted");
    EXPECT_EQ(modals.messages()[0].text, "Posted: 0 voucher(s)\nSkipped: 0 voucher(s)");
    EXPECT_EQ(held_rows(page->parts().table), 1);
    EXPECT_EQ(page->vouchers().size(), 1);
    // With rows left in the table the button stays enabled even though none is ticked, so the user
    // can tick a row and post again.
    EXPECT_TRUE(page->parts().post_button->isEnabled());
    // No source filter here: the books must hold no voucher of any kind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

// A confidence with the tick, row background, text colour and percentage it should give.
// conf_colour is a theme key, looked up when the test runs.
struct ReaderBandCase {
    double confidence;
    bool ticked;
    const char* background; // a THEME key, a fixed colour, or "" for none
    const char* conf_colour;
    const char* conf_text;
};

class ReaderBand : public DocumentReaderPageTest, public ::testing::WithParamInterface<ReaderBandCase> {};

TEST_P(ReaderBand, TicksAndColoursARowByItsConfidence)
{
    const ReaderBandCase& c = GetParam();
    make_page();
    ModalDriver modals;
    read_document(QJsonArray{reader_voucher("PAYMENT", "Rent Expense (NEW)", "Bank OD Account", 10, c.confidence, "x")});
    ASSERT_EQ(held_rows(page->parts().table), 1);
    EXPECT_EQ(ticked(0), c.ticked);
    EXPECT_EQ(cell(0, 8), c.conf_text);
    EXPECT_EQ(cell_colour(page->parts().table, 0, 8), QColor(theme::at(c.conf_colour)));
    const QString bg = QString::fromLatin1(c.background);
    // Column 0 holds the tick and is left out; the other eight columns share the row's background.
    for (int col = 1; col <= 8; ++col) {
        const QBrush shown = cell_data(page->parts().table, 0, col, Qt::BackgroundRole).value<QBrush>();
        // A default QBrush still reports black as its colour, so a row without a background has to
        // be recognised by its brush style.
        if (bg.isEmpty())
            EXPECT_EQ(shown.style(), Qt::NoBrush) << col;
        else
            EXPECT_EQ(shown.color(), QColor(bg.startsWith('#') ? bg : theme::at(bg))) << col;
    }
    // A proposed new ledger shows as a warning.
    EXPECT_EQ(cell_colour(page->parts().table, 0, 3), QColor(theme::at("warning")));
}

INSTANTIATE_TEST_SUITE_P(Bands, ReaderBand,
                         ::testing::Values(ReaderBandCase{0.59, false, "danger_dim", "danger", "59%"},
                                           ReaderBandCase{0.6, false, "#2A1A00", "danger", "60%"},
                                           ReaderBandCase{0.7, true, "#2A1A00", "warning", "70%"},
                                           ReaderBandCase{0.8, true, "", "warning", "80%"},
                                           ReaderBandCase{0.9, true, "", "success", "90%"}));

// Kept as the reader has it: the filter only hides, so a ticked hidden row is
// counted, changed by Select All / Deselect All, and posted.
TEST_F(DocumentReaderPageTest, HiddenTickedRowsAreCountedAndPosted)
{
    make_page();
    ModalDriver modals;
    read_document(QJsonArray{
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 100, 0.95, "Rent April"),
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 200, 0.95, "Rent May"),
    });
    page->parts().filter_edit->setText("april");
    // Accepts either row as the hidden one, so the check does not depend on the order in which the
    // table holds them.
    EXPECT_TRUE(!held_row_shown(page->parts().table, 1) || !held_row_shown(page->parts().table, 0));
    EXPECT_EQ(page->parts().count_label->text(), "2 of 2 selected");
    page->select_all(false);
    EXPECT_EQ(page->parts().count_label->text(), "0 of 2 selected");
    page->select_all(true);
    // The filter is still set at this point, so one of the two vouchers counted next comes from a
    // row the user cannot see.
    page->post_selected();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source = 'AI_DOC'"), 2);
    EXPECT_EQ(held_rows(page->parts().table), 0);
    EXPECT_TRUE(page->vouchers().isEmpty());
    // Here the button goes off because no rows remain, unlike the case where rows stay unticked.
    EXPECT_FALSE(page->parts().post_button->isEnabled());
}

// A column to sort by and the narrations expected from top to bottom.
struct ReaderSortCase {
    int column;
    QStringList narrations_ascending;
};

class ReaderSort : public DocumentReaderPageTest, public ::testing::WithParamInterface<ReaderSortCase> {};

// Amounts and confidences sort by value, and each row still posts what it shows.
TEST_P(ReaderSort, SortsByValueAndPostsTheRecordEachRowShows)
{
    make_page();
    ModalDriver modals;
    // Sorted as text, amounts starting with 1, 2 and 3 would come out as thousand, two hundred,
    // thirty; by value the order is the reverse. The confidences 0.75, 0.8 and 0.95 give a third
    // order, so sorting by the wrong column is noticed too.
    read_document(QJsonArray{
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 1000, 0.95, "thousand"),
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 200, 0.75, "two hundred"),
        reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 30, 0.8, "thirty"),
    });
    page->parts().table->sortByColumn(GetParam().column, Qt::AscendingOrder);
    QStringList shown;
    for (int r = 0; r < 3; ++r)
        shown << cell(r, 6);
    EXPECT_EQ(shown, GetParam().narrations_ascending);

    // In both cases the top row after sorting is not "thousand", the first record received. Using
    // the table row directly as a record index would therefore post the wrong voucher.
    page->select_all(false);
    tick(0, true);
    // The narration is read before posting, because the row leaves the table once its voucher is
    // in the books.
    const QString first = cell(0, 6);
    page->post_selected();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE narration = ?", {first}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
}

INSTANTIATE_TEST_SUITE_P(Columns, ReaderSort,
                         ::testing::Values(ReaderSortCase{5, {"thirty", "two hundred", "thousand"}},
                                           ReaderSortCase{8, {"two hundred", "thirty", "thousand"}}));

TEST_F(DocumentReaderPageTest, PostingNeedsEditAccounts)
{
    // Without the permission the page can still read a document and show its rows; only posting is
    // closed.
    make_page(reader_actor(false));
    ModalDriver modals;
    read_document(QJsonArray{reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 100, 0.95, "Rent")});
    ASSERT_EQ(held_rows(page->parts().table), 1);
    EXPECT_FALSE(page->parts().post_button->isEnabled());
    // Called directly, past the disabled button, to show that post_selected refuses by itself,
    // tells the user and keeps the row.
    page->post_selected();
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
    EXPECT_EQ(held_rows(page->parts().table), 1);
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_TRUE(modals.messages().last().text.contains("permission"));
}

// A run replaced by a newer one never speaks: its late result and its end
// are dropped, and the page shows the newer run's review.
TEST_F(DocumentReaderPageTest, OnlyTheLatestRunSpeaks)
{
    make_page();
    ModalDriver modals;
    // The first run would give one row and the second gives two, so the row count alone already
    // tells whose result is on the page.
    const QJsonArray slow{reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 1, 0.95, "from the first run")};
    const QJsonArray fast{reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 2, 0.95, "from the second run"),
                          reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 3, 0.95, "also second")};
    llm.reply_text(QString::fromUtf8(QJsonDocument(slow).toJson()), 1500);
    llm.reply_text(QString::fromUtf8(QJsonDocument(fast).toJson()));
    page->on_file_dropped(env.write_file("first_statement.txt", "line one\n"));
    page->process();
    // Keeps a handle on the first job, because page->job() refers to the newer one after the
    // second process() call.
    const Job first = page->job();
    // Replies are handed out in the order they were queued. Waiting for the first request makes
    // sure it takes the slow reply and leaves the fast one to the second run.
    ASSERT_EVENTUALLY(llm.requests().size() == 1);
    page->on_file_dropped(env.write_file("second_statement.txt", "line two\n"));
    page->process();
    // Waiting for both jobs gives the replaced run time to deliver its late result; checking after
    // the newer one alone could pass too early.
    ASSERT_EVENTUALLY(!page->job().running() && !first.running());
    EXPECT_EVENTUALLY(held_rows(page->parts().table) == 2);
    // Handles events still in the queue, so a stale result waiting there would reach the page
    // before the final checks.
    drain_events();
    ASSERT_EQ(held_rows(page->parts().table), 2);
    EXPECT_EQ(cell(0, 6), "from the second run");
    EXPECT_TRUE(page->parts().status_label->text().startsWith("Found 2 transaction(s)"));
    EXPECT_TRUE(modals.messages().isEmpty());
    EXPECT_FALSE(page->parts().progress_bar->isVisible());
}

// One way for a run to fail: the name labels the test, and the expected text is compared with the
// start of the message only, since a path or service detail may follow.
struct ReaderErrorCase {
    const char* name;
    const char* file;      // written under the test folder; "" for a missing file
    const char* expected;  // the start of the error text
};

class ReaderError : public DocumentReaderPageTest, public ::testing::WithParamInterface<ReaderErrorCase> {};

TEST_P(ReaderError, ShowsTheFailureAndAllowsAnotherTry)
{
    const ReaderErrorCase& c = GetParam();
    make_page();
    ModalDriver modals;
    // The failing reply is queued in every case, but a missing file or an unsupported type must be
    // reported with its own message and not with the service's.
    llm.reply(500, R"({"error":{"message":"overloaded"}})");
    const QString path = QString(c.file).isEmpty() ? env.path("gone.txt") : env.write_file(c.file, "x 1.00\n");
    page->on_file_dropped(path);
    page->process();
    // The message box is the signal to wait for. The status label is waited for separately below,
    // as it may be set only after the box has closed.
    ASSERT_EVENTUALLY(!modals.messages().isEmpty());
    EXPECT_EQ(modals.messages()[0].title, "Processing Error");
    const QString msg = modals.messages()[0].text;
    EXPECT_TRUE(msg.startsWith(QString::fromUtf8(c.expected))) << msg.toStdString();
    EXPECT_EVENTUALLY(page->parts().status_label->text() == "Error: " + msg);
    EXPECT_TRUE(page->parts().process_button->isEnabled());
    EXPECT_FALSE(page->parts().progress_bar->isVisible());
    EXPECT_FALSE(page->parts().post_button->isEnabled());
    EXPECT_EQ(held_rows(page->parts().table), 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, ReaderError,
                         ::testing::Values(ReaderErrorCase{"missing_file", "", "File not found: "},
                                           ReaderErrorCase{"unsupported", "notes.zip", "Unsupported file type: "},
                                           ReaderErrorCase{"service_error", "bank.txt", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DocumentReaderPageTest, NoTransactionsFoundSaysSo)
{
    make_page();
    ModalDriver modals;
    // An empty list is a valid answer, not a failure, so the page ends in its normal state with a
    // hint in the status label.
    read_document(QJsonArray{});
    EXPECT_EQ(page->parts().status_label->text(), "No transactions found. Try a different document type.");
    EXPECT_EQ(held_rows(page->parts().table), 0);
    EXPECT_FALSE(page->parts().post_button->isEnabled());
}

// The reading services get an empty key: the page's own key stays with the page.
TEST_F(DocumentReaderPageTest, TheOwnKeyIsKeptButNotHandedToTheServices)
{
    make_page();
    ModalDriver modals;
    page->save_api_key(QStringLiteral("sk-page-own"));
    EXPECT_EQ(page->api_key(), "sk-page-own");
    EXPECT_EQ(reader_key::load_key().key, "sk-page-own");
    read_document(QJsonArray{reader_voucher("PAYMENT", "Office Rent", "Bank OD Account", 1, 0.95, "x")});
    const auto requests = llm.requests();
    ASSERT_EQ(requests.size(), 1);
    // SetUp chose wallet mode, and in that mode the request goes to the proxy path.
    EXPECT_TRUE(requests[0].path.endsWith("/ai/proxy"));
    EXPECT_FALSE(requests[0].body.contains("sk-page-own"));
    // Headers are searched as well as the body, since keys for web services usually travel there.
    for (const QString& v : requests[0].headers)
        EXPECT_FALSE(v.contains("sk-page-own"));
}

TEST_F(DocumentReaderPageTest, AClearKeyInTheSettingsFileIsTakenAndAFailedRemovalShown)
{
    // Written before the cap starts. The padding stays when the key is taken out, so the page's
    // attempt to rewrite the file goes over the limit.
    display_config::save_cfg(QJsonObject{{"api_key", "sk-in-clear"}, {"pad", cfg_padding()}});
    {
        // Creating the page is what reads the key and tries to remove the clear copy, so the cap
        // has to be in force around make_page.
        FileSizeCap cap(kCfgCap);
        make_page();
    }
    EXPECT_EQ(page->api_key(), "sk-in-clear");
    EXPECT_TRUE(page->parts().status_label->text().contains("display_config.json"));
}

TEST_F(DocumentReaderPageTest, SavingAKeyWhoseClearCopyCannotBeRemovedSaysSo)
{
    // The page comes first, while there is no clear key. In the other order it would take sk-old
    // over on opening, and no clear copy would be left for the save to trip on.
    make_page();
    display_config::save_cfg(QJsonObject{{"api_key", "sk-old"}, {"pad", cfg_padding()}});
    ModalDriver modals;
    {
        FileSizeCap cap(kCfgCap);
        page->save_api_key(QStringLiteral("sk-new"));
    }
    // The failed removal does not undo the save: page and storage both hold the new key, and the
    // single message concerns the old copy.
    EXPECT_EQ(page->api_key(), "sk-new");
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_TRUE(modals.messages()[0].text.contains("display_config.json"));
    EXPECT_EQ(reader_key::load_key().key, "sk-new");
}

// Parent widget standing in for the main window; it counts how often the page asks for the
// settings. Q_OBJECT makes the method callable by name through the meta-object, and because the
// class lives in a .cpp file the .moc include at the end is required.
class ReaderHost : public QWidget {
    Q_OBJECT
public:
    int settings_calls = 0;
    Q_INVOKABLE bool navigate_to_settings()
    {
        ++settings_calls;
        return true;
    }
};

struct ReaderLockedCase {
    const char* button;
    int settings_calls;
};

class ReaderLocked : public DocumentReaderPageTest, public ::testing::WithParamInterface<ReaderLockedCase> {};

TEST_P(ReaderLocked, AskForAKeyWhenOwnKeyModeHasNone)
{
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    // The routing is reloaded after the preference changes, so the page built next meets own-key
    // mode with no key stored.
    routing().reload();
    ReaderHost host;
    // The host owns this page through the parent link and deletes it when the test ends. The
    // fixture's own page pointer stays null, so helpers such as cell() or ticked() must not be
    // used here.
    auto* p = new DocumentReaderPage(*reports, *tree, reader_actor(true), &host);
    new QVBoxLayout(&host);
    host.layout()->addWidget(p);
    show_and_wait(&host);
    ModalDriver modals;
    const QString button = QString::fromLatin1(GetParam().button);
    // The label is captured by value because the handler runs later, inside process(). It clicks
    // the button whose text matches exactly, which closes the box.
    modals.then_any([button](QWidget* w) {
        for (QAbstractButton* b : qobject_cast<QMessageBox*>(w)->buttons())
            if (b->text() == button)
                b->click();
    });
    p->on_file_dropped(env.write_file("bank.txt", "x\n"));
    p->process();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, "Anthropic key needed");
    EXPECT_TRUE(modals.messages()[0].text.startsWith("The AI Document Reader needs your own Anthropic API key.\n\n"));
    EXPECT_EQ(host.settings_calls, GetParam().settings_calls);
    EXPECT_FALSE(p->parts().progress_bar->isVisible());
    // Whichever button is chosen, the run stops at the prompt: no job is started and no request is
    // sent, so opening the settings does not resume it.
    EXPECT_FALSE(p->job());
    EXPECT_TRUE(llm.requests().isEmpty());
}

// Only "Open Settings" reaches the host, once; "Cancel" leaves its counter at 0.
INSTANTIATE_TEST_SUITE_P(Answers, ReaderLocked,
                         ::testing::Values(ReaderLockedCase{"Open Settings", 1}, ReaderLockedCase{"Cancel", 0}));

} // namespace

#include "document_reader_page_test.moc"
