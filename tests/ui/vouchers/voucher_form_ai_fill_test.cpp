// The AI fill of Income and Expense vouchers: where a proposed voucher's
// values land, the base amount taken from a document's total, and the fill
// end to end on the real page with a reader function in place of the AI
// service (results, failures, a page that moved on, a page that closed).

#include "core/books/fy_manager.h"
#include "core/books/tax_rates.h"
#include "tests/ui/vouchers/voucher_form_support.h"

#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/smart_date_edit.h"
#include "core/platform/user_prefs.h"
#include "tests/support/llm_standin.h"
#include "ui/vouchers/voucher_ai_fill.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

QJsonObject record(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

const QString IDLE = QString::fromUtf8(voucher_ai_fill::IDLE_CAPTION);
const QString BUSY = QString::fromUtf8(voucher_ai_fill::BUSY_CAPTION);

} // namespace

// ---------------------------------------------------------------------------
// Where one proposed voucher lands

struct LandingCase {
    const char* name;
    const char* record;
    const char* field1;
    const char* field2;
    const char* date; // "" : left as it is
    const char* narration;
    const char* reference;
    double total;
};

class AiFillLanding : public ::testing::TestWithParam<LandingCase> {};

TEST_P(AiFillLanding, PutsEachValueWhereTheFormWantsIt)
{
    const LandingCase& c = GetParam();
    // An Income form: field 1 offers the income accounts, field 2 parties, bank and cash.
    const QSet<QString> accounts{QStringLiteral("Maintenance Charges"), QStringLiteral("Interest Income")};
    const QSet<QString> parties{QStringLiteral("Flat A-101"), QStringLiteral("Cash"), QStringLiteral("HDFC Bank")};
    const voucher_ai_fill::Landing l = voucher_ai_fill::land(record(c.record), accounts, parties);
    EXPECT_EQ(l.field1, QString::fromUtf8(c.field1));
    EXPECT_EQ(l.field2, QString::fromUtf8(c.field2));
    EXPECT_EQ(l.date, QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate));
    EXPECT_EQ(l.narration, QString::fromUtf8(c.narration));
    EXPECT_EQ(l.reference, QString::fromUtf8(c.reference));
    EXPECT_DOUBLE_EQ(l.total, c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Records, AiFillLanding,
    ::testing::Values(
        LandingCase{"DebitPartyCreditIncome",
                    R"~({"dr_ledger":"Flat A-101","cr_ledger":"Maintenance Charges","date":"2026-04-05",
                        "narration":"April dues","reference":"INV-9","amount":2360})~",
                    "Maintenance Charges", "Flat A-101", "2026-04-05", "April dues", "INV-9", 2360},
        LandingCase{"DebitIncomeCreditParty", R"~({"dr_ledger":"Maintenance Charges","cr_ledger":"Cash"})~",
                    "Maintenance Charges", "Cash", "", "", "", 0},
        // A ledger the service did not find loses its mark and fills the free field as text.
        LandingCase{"DebitPartyCreditNew", R"~({"dr_ledger":"Flat A-101","cr_ledger":"Hall Hire (NEW)"})~",
                    "Hall Hire", "Flat A-101", "", "", "", 0},
        LandingCase{"NeitherInAnyList", R"~({"dr_ledger":" Acme Ltd (NEW) ","cr_ledger":"Consulting (NEW) (NEW)"})~",
                    "Acme Ltd", "Consulting", "", "", "", 0},
        LandingCase{"BothParties", R"~({"dr_ledger":"Flat A-101","cr_ledger":"HDFC Bank"})~", "HDFC Bank", "Flat A-101",
                    "", "", "", 0},
        LandingCase{"BothTheSameIncome", R"~({"dr_ledger":"Interest Income","cr_ledger":"Interest Income"})~",
                    "Interest Income", "", "", "", "", 0},
        LandingCase{"DebitMissing", R"~({"cr_ledger":"Maintenance Charges","dr_ledger":""})~", "Maintenance Charges",
                    "", "", "", "", 0},
        // Membership is exact: a name differing in case lands by the leftover rule.
        LandingCase{"CaseDiffers", R"~({"dr_ledger":"flat a-101","cr_ledger":"Maintenance Charges"})~",
                    "Maintenance Charges", "flat a-101", "", "", "", 0},
        LandingCase{"NoNamesStillFillsTheRest",
                    R"~({"date":"2026-01-31","narration":"Hall","reference":"B-77","amount":"1,000"})~", "", "",
                    "2026-01-31", "Hall", "B-77", 0},
        LandingCase{"NegativeAmountIsAbsolute", R"~({"amount":-1180.5})~", "", "", "", "", "", 1180.5},
        LandingCase{"AmountAsText", R"~({"amount":" 2360.50 "})~", "", "", "", "", "", 2360.5},
        LandingCase{"DateNotIso", R"~({"date":"05/04/2026","amount":0})~", "", "", "", "", "", 0},
        LandingCase{"NumberAsReference", R"~({"reference":4711,"narration":null})~", "", "", "", "", "4711", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AiFillText, DoneTextNamesTheCountOnlyWhenSeveralWereFound)
{
    const QString one = QString::fromUtf8("Voucher filled from the document. Review every field \u2014 especially the "
                                          "ledger accounts and GST rate \u2014 then Post.");
    EXPECT_EQ(voucher_ai_fill::done_text(1), one);
    EXPECT_EQ(voucher_ai_fill::done_text(3),
              one + QString::fromUtf8("\n\n3 transactions were found \u2014 filled the first. For bulk documents, "
                                      "use the AI Documents Inbox."));
}

// A total the form cannot take is refused with a sentence, never clamped.
TEST(AiFillText, AnAmountTheFormCannotTakeIsRefusedWithItsSentence)
{
    const double field_max = 999999999.99;
    const QString left = QStringLiteral(" The amount was left empty: check the document and type it in.");
    const struct {
        double total;
        double base;
        QString sentence;
    } cases[] = {
        {2360.0, 2000.0, {}},
        {1179999999.99, 999999999.99, {}}, // the base is what the field holds
        {1.2e9, 1.2e9,
         QStringLiteral("The document's amount, %1, is more than this form takes (at most %2).")
                 .arg(fmt_money(1.2e9), fmt_money(field_max))
             + left},
        {1e300, 8.47e299,
         QStringLiteral("The document's amount is larger than the books can hold (at most 13 digits before the "
                        "decimal point).")
             + left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voucher_ai_fill::amount_refusal(c.total, c.base, field_max), c.sentence) << c.total;
}

// The reader made of its two steps: what reaches the extractor, and the
// sentence a failed read ends in.
TEST(AiFillReaderSteps, ExtractsFromTheTextOrFailsWithTheReadersSentence)
{
    const struct {
        const char* name;
        voucher_ai_fill::DocumentText text;
        bool cancelled;
        const char* failure; // nullptr: no failure
        bool extracted;
    } cases[] = {
        {"text read", {true, {}, QStringLiteral("Invoice 42\nTotal 2,360.00")}, false, nullptr, true},
        {"reader's sentence", {false, QStringLiteral("Unsupported file type: .zip"), {}}, false,
         "Unsupported file type: .zip", false},
        {"no sentence given", {false, {}, {}}, false, "Could not extract text from document.", false},
        {"cancelled after the read", {true, {}, QStringLiteral("Invoice")}, true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AiFillRequest request = voucher_ai_fill::request_for(QStringLiteral("PURCHASE"));
        request.file_path = QStringLiteral("/tmp/bill.pdf");
        CancelToken token;
        if (c.cancelled)
            token.cancel();
        QStringList calls;
        const AiFillReader reader = voucher_ai_fill::reader_of(
            [&](const AiFillRequest& r, const CancelToken&) {
                calls << QStringLiteral("read ") + r.file_path;
                return c.text;
            },
            [&](const QString& text, const AiFillRequest& r, const CancelToken&) {
                calls << QStringLiteral("extract %1 for %2").arg(text, r.doc_type);
                return QList<QJsonObject>{record(R"~({"amount":1})~")};
            });
        QList<QJsonObject> got;
        QString failure;
        try {
            got = reader(request, token);
        } catch (const std::exception& e) {
            failure = error_text(e);
        }
        EXPECT_EQ(failure, c.failure ? QString::fromUtf8(c.failure) : QString());
        QStringList expected{QStringLiteral("read /tmp/bill.pdf")};
        if (c.extracted)
            expected << QStringLiteral("extract %1 for purchase_invoice").arg(c.text.full_text);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(got.size(), c.extracted ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// The page

// A reader standing in for the AI service: it records what it was asked and
// answers with the records given, or fails with a sentence.
struct ScriptedReader {
    QList<QJsonObject> records;
    QString failure;
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<QList<AiFillRequest>> asked = std::make_shared<QList<AiFillRequest>>();

    AiFillReader fn() const
    {
        return [*this](const AiFillRequest& r, const CancelToken&) {
            {
                const std::lock_guard hold(*lock);
                asked->append(r);
            }
            if (!failure.isEmpty())
                throw UserError(failure);
            return records;
        };
    }
    QList<AiFillRequest> requests() const
    {
        const std::lock_guard hold(*lock);
        return *asked;
    }
};

class AiFillPageTest : public VoucherFormTest {
protected:
    // The page with a chooser that answers `path` and counts its calls.
    VoucherEntryPage* make_fill_page(const QString& path, VoucherEntryPage::PermissionCheck can = {})
    {
        make_page(std::move(can));
        chooser_calls = 0;
        page->set_file_chooser([this, path](QWidget* parent, const QString& title, const QString& filter) {
            ++chooser_calls;
            chooser_parent = parent;
            chooser_title = title;
            chooser_filter = filter;
            return path;
        });
        return page;
    }
    // The done box of `found` records whose first is dated `iso`: it says
    // when that date posts into an earlier financial year than today's.
    QString done_on(qsizetype found, const char* iso) const
    {
        const QString year = fy_manager::earlier_year_note(db, company, QDate::fromString(QLatin1String(iso), Qt::ISODate));
        return voucher_ai_fill::done_text(found) + (year.isEmpty() ? QString() : QStringLiteral("\n\n") + year);
    }
    // Waits until the fill has ended and its button is idle again.
    void wait_idle() { ASSERT_EVENTUALLY(page->parts().ai_fill_button->text() == IDLE); }

    int chooser_calls = 0;
    QWidget* chooser_parent = nullptr;
    QString chooser_title, chooser_filter;
};

TEST_F(AiFillPageTest, ButtonShowsForIncomeAndExpenseOnlyAndFollowsThePermission)
{
    const struct {
        const char* type;
        bool shown;
    } types[] = {{"PAYMENT", false}, {"RECEIPT", false}, {"CONTRA", false},     {"JOURNAL", false},
                 {"SALES", true},    {"PURCHASE", true}, {"DEBIT_NOTE", false}, {"CREDIT_NOTE", false}};
    make_page();
    QPushButton* btn = page->parts().ai_fill_button;
    EXPECT_EQ(btn->text(), IDLE);
    EXPECT_EQ(btn->height(), 34);
    EXPECT_EQ(btn->toolTip(), QString::fromUtf8(voucher_ai_fill::TOOLTIP));
    EXPECT_FALSE(btn->isVisible()); // the page opens on Payment
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        page->type_button(QString::fromLatin1(t.type))->click();
        EXPECT_EQ(btn->isVisible(), t.shown);
        EXPECT_TRUE(btn->isEnabled());
    }

    // Without edit_accounts the button is off, and a direct call refuses
    // before any file is asked for.
    delete page;
    page = nullptr;
    make_fill_page(QStringLiteral("/tmp/bill.pdf"), [](const QString&) { return false; });
    ScriptedReader reader;
    page->set_ai_fill_reader(reader.fn());
    page->select_type(QStringLiteral("SALES"));
    EXPECT_TRUE(page->parts().ai_fill_button->isVisible());
    EXPECT_FALSE(page->parts().ai_fill_button->isEnabled());
    ModalScript modals;
    page->ai_fill_from_document();
    ASSERT_EVENTUALLY_EQ(modals.titles(), QStringList{QStringLiteral("Not allowed")});
    EXPECT_EQ(chooser_calls, 0);
    EXPECT_TRUE(reader.requests().isEmpty());
}

// What each way of ending a fill shows, and what it leaves on the form.
TEST_F(AiFillPageTest, FillEndsInOneBoxAndFillsOnlyFromARecord)
{
    const QJsonObject sales_bill = record(R"~({"dr_ledger":"Flat A-101","cr_ledger":"Maintenance Charges (NEW)",
        "date":"2026-04-05","narration":"Hall booking","reference":"INV-42","amount":2360})~");
    const QJsonObject expense_bill = record(R"~({"dr_ledger":"Repairs Purchase","cr_ledger":"Power Co",
        "date":"2026-03-31","narration":"Pump repair","reference":"B-9","amount":1180})~");
    const QString unsupported = QStringLiteral("Unsupported file type: .zip\nSupported: PDF, Excel, CSV, JPG, PNG, "
                                               "Word, TXT");
    const struct {
        const char* name;
        const char* type;
        QList<QJsonObject> records;
        QString failure;
        QString title;
        QString text;
        // Filled: field 1 and field 2 ids, the base amount.
        qint64 field1, field2;
        double base;
    } cases[] = {
        {"one income record", "SALES", {sales_bill}, {}, "AI fill done", done_on(1, "2026-04-05"), sales, debtor,
         2000},
        {"one expense record", "PURCHASE", {expense_bill}, {}, "AI fill done", done_on(1, "2026-03-31"), purchase,
         creditor, 1000},
        {"three records fill from the first", "SALES", {sales_bill, expense_bill, expense_bill}, {}, "AI fill done",
         done_on(3, "2026-04-05"), sales, debtor, 2000},
        {"nothing found", "SALES", {}, {}, "Nothing found", QString::fromUtf8(voucher_ai_fill::NOTHING_TEXT), 0, 0, 0},
        {"reader fails", "PURCHASE", {}, unsupported, "AI fill failed", unsupported, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete page;
        page = nullptr;
        make_fill_page(QStringLiteral("/tmp/in voice.pdf"));
        ScriptedReader reader{c.records, c.failure};
        page->set_ai_fill_reader(reader.fn());
        page->select_type(QString::fromLatin1(c.type));
        page->parts().narration_edit->setText(QStringLiteral("typed before"));
        const QDate date_before = page->parts().date_edit->date();
        ModalScript modals;

        page->parts().ai_fill_button->click();
        ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
        EXPECT_EQ(modals.met()[0].title, c.title);
        EXPECT_EQ(modals.met()[0].text, c.text);
        EXPECT_EQ(modals.met()[0].parent.data(), page);
        EXPECT_EQ(page->parts().ai_fill_button->text(), IDLE);
        EXPECT_TRUE(page->parts().ai_fill_button->isEnabled());

        // The reader was asked once, for this type, with the books' names.
        EXPECT_EQ(chooser_calls, 1);
        EXPECT_EQ(chooser_parent, page);
        EXPECT_EQ(chooser_title, QStringLiteral("Pick invoice / bill"));
        EXPECT_EQ(chooser_filter,
                  QStringLiteral("All supported (*.pdf *.xlsx *.xls *.csv *.jpg *.jpeg *.png *.docx *.txt)"));
        const QList<AiFillRequest> asked = reader.requests();
        ASSERT_EQ(asked.size(), 1);
        const bool sales_type = QString::fromLatin1(c.type) == QLatin1String("SALES");
        EXPECT_EQ(asked[0].file_path, QStringLiteral("/tmp/in voice.pdf"));
        EXPECT_EQ(asked[0].doc_type, sales_type ? "sales_invoice" : "purchase_invoice");
        EXPECT_EQ(asked[0].feature, sales_type ? "sales_ai_fill" : "purchase_ai_fill");
        EXPECT_EQ(asked[0].company_name, QStringLiteral("Green Park"));
        for (const char* name : {"Flat A-101", "Power Co", "Maintenance Charges", "Cash"})
            EXPECT_TRUE(asked[0].ledger_names.contains(QString::fromLatin1(name))) << name;

        if (c.field1 == 0) {
            EXPECT_EQ(page->parts().narration_edit->text(), QStringLiteral("typed before"));
            EXPECT_EQ(page->parts().date_edit->date(), date_before);
            EXPECT_EQ(page->parts().amount_edit->value(), 0.0);
            EXPECT_FALSE(page->parts().field1_ledger->selected_id().has_value());
            EXPECT_TRUE(page->parts().field2_ledger->search()->text().isEmpty());
            continue;
        }
        const QJsonObject& first = c.records.first();
        EXPECT_EQ(page->parts().field1_ledger->selected_id(), c.field1);
        EXPECT_EQ(page->parts().field2_ledger->selected_id(), c.field2);
        EXPECT_EQ(page->parts().date_edit->date(), QDate::fromString(first.value("date").toString(), Qt::ISODate));
        EXPECT_EQ(page->parts().narration_edit->text(), first.value("narration").toString());
        EXPECT_EQ(page->parts().reference_edit->text(), first.value("reference").toString());
        EXPECT_EQ(page->parts().amount_edit->value(), c.base);
        // The form's total is the document's, and the strip shows it.
        EXPECT_EQ(page->parts().total_amount_value->text(), fmt_money(first.value("amount").toDouble()));
    }
}

// The AI fill reads a bill the inbox booked already: the post that follows
// names the voucher that books it, and posts only when the user says so.
TEST_F(AiFillPageTest, ABillTheBooksHoldIsNamedWhenTheFilledFormIsPosted)
{
    VoucherDraft booked = engine->build_journal(QStringLiteral("2026-03-20"),
                                                {dr_line(purchase, 1180), cr_line(creditor, 1180)});
    booked.reference = QStringLiteral("B-9");
    const PostedVoucher first = engine->post(booked);
    make_fill_page(QStringLiteral("/tmp/bill.pdf"));
    ScriptedReader reader{{record(R"~({"dr_ledger":"Repairs Purchase","cr_ledger":"Power Co",
        "date":"2026-03-31","narration":"Pump repair","reference":"B-9","amount":1180})~")}};
    page->set_ai_fill_reader(reader.fn());
    page->select_type(QStringLiteral("PURCHASE"));
    {
        ModalScript modals;
        page->parts().ai_fill_button->click();
        ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("AI fill done")));
    }
    EXPECT_EQ(page->parts().reference_edit->text(), QStringLiteral("B-9"));
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
    for (const char* answer : {"Don't post", "Post anyway"}) {
        SCOPED_TRACE(answer);
        ModalScript modals;
        QString asked;
        modals.click_on_box(answer, asked);
        page->post();
        ASSERT_EVENTUALLY(!asked.isEmpty());
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Bill already in the books | ") + first.voucher_number))
            << asked.toStdString();
        const bool posts = QLatin1String(answer) == QLatin1String("Post anyway");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), before + (posts ? 1 : 0));
    }
}

// A name the books lack replaces what the field held, as text with no
// ledger chosen; the user then picks or makes it there.
TEST_F(AiFillPageTest, NewLedgerNameShowsAsTextOverAChosenLedger)
{
    make_fill_page(QStringLiteral("/tmp/bill.pdf"));
    page->select_type(QStringLiteral("SALES"));
    page->parts().field1_ledger->set_ledger(QStringLiteral("Maintenance Charges"));
    ASSERT_EQ(page->parts().field1_ledger->selected_id(), sales);
    page->set_ai_fill_reader(
        ScriptedReader{{record(R"~({"dr_ledger":"Flat B-202","cr_ledger":"Hall Hire (NEW)","amount":118})~")}, {}}
            .fn());
    ModalScript modals;
    page->parts().ai_fill_button->click();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("AI fill done")));
    EXPECT_EQ(page->parts().field1_ledger->search()->text(), QStringLiteral("Hall Hire"));
    EXPECT_FALSE(page->parts().field1_ledger->selected_id().has_value());
    EXPECT_EQ(page->parts().field2_ledger->selected_id(), debtor2);
    EXPECT_EQ(page->parts().amount_edit->value(), 100.0);
}

TEST_F(AiFillPageTest, NothingIsAskedWithoutAReaderOrAFile)
{
    make_fill_page(QString());
    page->select_type(QStringLiteral("PURCHASE"));
    ModalScript modals;
    // No reader: one sentence, and no file is asked for.
    page->set_ai_fill_reader({});
    page->parts().ai_fill_button->click();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].title, QStringLiteral("AI fill failed"));
    EXPECT_EQ(modals.met()[0].text, QStringLiteral("AI document reading is not available in this build."));
    EXPECT_EQ(chooser_calls, 0);

    // A cancelled file dialog leaves all as it was.
    ScriptedReader reader{{record(R"~({"amount":100})~")}, {}};
    page->set_ai_fill_reader(reader.fn());
    page->parts().ai_fill_button->click();
    EXPECT_EQ(chooser_calls, 1);
    drain_events();
    EXPECT_TRUE(reader.requests().isEmpty());
    EXPECT_EQ(page->parts().ai_fill_button->text(), IDLE);
    EXPECT_TRUE(page->parts().ai_fill_button->isEnabled());
    EXPECT_EQ(modals.met().size(), 1);
    // Called directly on a type without the fill, it does nothing.
    page->select_type(QStringLiteral("PAYMENT"));
    page->ai_fill_from_document();
    EXPECT_EQ(chooser_calls, 1);
}

// Filled at each rate, the base amount brings the form's total to the
// document's within a cent.
TEST_F(AiFillPageTest, BaseAmountIsTheDocumentTotalLessTheSelectedRate)
{
    const struct {
        const char* rate; // the tax combo's text
        double total;
        double base;
    } cases[] = {{"18%", 2360.00, 2000.00}, {"18%", 999.99, 847.45}, {"12%", 1234.56, 1102.29},
                 {"28%", 1000.00, 781.25},  {"5%", 1050.00, 1000.00}, {"No GST", 1180.00, 1180.00}};
    make_fill_page(QStringLiteral("/tmp/bill.pdf"));
    page->select_type(QStringLiteral("PURCHASE"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " of " + std::to_string(c.total));
        page->parts().gst_combo->setCurrentText(QString::fromLatin1(c.rate));
        ASSERT_EQ(page->parts().gst_combo->currentText(), c.rate);
        QJsonObject bill = record(R"~({"dr_ledger":"Repairs Purchase","cr_ledger":"Power Co"})~");
        bill.insert(QStringLiteral("amount"), c.total);
        page->set_ai_fill_reader(ScriptedReader{{bill}, {}}.fn());
        ModalScript modals;
        page->parts().ai_fill_button->click();
        ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("AI fill done")));
        EXPECT_EQ(page->parts().amount_edit->value(), c.base);
        EXPECT_LE(std::llabs(to_cents(c.base + page->tax_in_force(c.base)) - to_cents(c.total)), 1);
        EXPECT_DOUBLE_EQ(tax_rates::base_from_total(c.total, page->tax_rate_in_force()), c.base);
    }
}

// A result that comes back after the page moved on is dropped unseen.
TEST_F(AiFillPageTest, ResultIsDroppedWhenThePageMovedOnMeanwhile)
{
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        const char* type_after;
    } cases[] = {
        {"switched to Payment", [this] { page->type_button("PAYMENT")->click(); }, "PAYMENT"},
        {"switched to Expense", [this] { page->type_button("PURCHASE")->click(); }, "PURCHASE"},
        {"left Income and came back",
         [this] {
             page->type_button("PAYMENT")->click();
             page->type_button("SALES")->click();
         },
         "SALES"},
        {"opened a voucher for edit",
         [this] {
             const PostedVoucher pv = engine->post(engine->build_sales(
                 QStringLiteral("2025-05-10"), debtor, sales, 1000.0, 18.0, QStringLiteral("May"), QString()));
             ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
         },
         "JOURNAL"},
        {"took a create hand-over of the same type",
         [this] {
             page->prefill_for_create({.voucher_type = QStringLiteral("SALES")}, {},
                                        QStringLiteral("From the bill"));
         },
         "SALES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete page;
        page = nullptr;
        make_fill_page(QStringLiteral("/tmp/bill.pdf"));
        auto release = std::make_shared<std::atomic<bool>>(false);
        page->set_ai_fill_reader([release](const AiFillRequest&, const CancelToken& token) {
            while (!release->load() && !token.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return QList<QJsonObject>{record(R"~({"dr_ledger":"Flat A-101","cr_ledger":"Maintenance Charges",
                "narration":"late","reference":"LATE-1","date":"2026-04-05","amount":2360})~")};
        });
        page->select_type(QStringLiteral("SALES"));
        ModalScript modals;
        page->parts().ai_fill_button->click();
        ASSERT_EQ(page->parts().ai_fill_button->text(), BUSY);
        EXPECT_FALSE(page->parts().ai_fill_button->isEnabled());
        c.meanwhile();
        const QString narration = page->parts().narration_edit->text();
        release->store(true);
        wait_idle();
        drain_events();
        EXPECT_TRUE(modals.met().isEmpty()) << modals.titles().join(", ").toStdString();
        EXPECT_EQ(page->current_type(), c.type_after);
        EXPECT_EQ(page->parts().narration_edit->text(), narration);
        EXPECT_NE(page->parts().reference_edit->text(), QStringLiteral("LATE-1"));
        EXPECT_EQ(page->parts().ai_fill_button->isEnabled(), true);
    }
}

// Closing the page, or its window stopping its workers (close, company
// switch), cancels a reading in progress: the reader sees its token, the
// wait is short and nothing is shown.
TEST_F(AiFillPageTest, ClosingCancelsTheReadingAndShowsNothing)
{
    for (const bool through_window : {false, true}) {
        SCOPED_TRACE(through_window ? "window stops its workers" : "page deleted");
        QWidget window;
        if (through_window)
            new JobRunner(&window); // as the main window holds one
        make_fill_page(QStringLiteral("/tmp/bill.pdf"));
        if (through_window)
            page->setParent(&window);
        auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
        // The reading ends only when it is cancelled (or the test is over).
        auto test_over = std::make_shared<std::atomic<bool>>(false);
        const auto end_reading = qScopeGuard([test_over] { test_over->store(true); });
        page->set_ai_fill_reader([saw_cancel, test_over](const AiFillRequest&, const CancelToken& token) {
            while (!token.cancelled() && !test_over->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            saw_cancel->store(token.cancelled());
            return QList<QJsonObject>{record(R"~({"narration":"too late","amount":100})~")};
        });
        page->select_type(QStringLiteral("PURCHASE"));
        ModalScript modals;
        page->parts().ai_fill_button->click();
        ASSERT_EQ(page->parts().ai_fill_button->text(), BUSY);

        // Stopping returns only once the reading has ended, which only its
        // cancel can do.
        if (through_window) {
            EXPECT_TRUE(JobRunner::of(page)->stop_all(std::chrono::seconds(60)).isEmpty());
        } else {
            delete page;
            page = nullptr;
        }
        EXPECT_TRUE(saw_cancel->load());
        drain_events();
        EXPECT_TRUE(modals.met().isEmpty()) << modals.titles().join(", ").toStdString();
        if (through_window) {
            // The page stays, idle, with its form untouched.
            EXPECT_EVENTUALLY(page->parts().ai_fill_button->text() == IDLE);
            EXPECT_TRUE(page->parts().narration_edit->text().isEmpty());
            page->setParent(nullptr);
            delete page;
            page = nullptr;
        }
    }
}

// The page as built reads the document and asks the model through the
// maker's AI service (the LLM stand-in here): one request under the
// Expense fill's feature, carrying the document's text, and the form filled
// from the reply, the base taken from the invoice's total.
TEST_F(AiFillPageTest, TheBuiltInReaderAsksTheModelServiceAndFillsTheForm)
{
    LlmStandin& llm = process_llm_standin();
    llm.clear();
    llm.reply(200, LlmStandin::canned_invoice_reply());
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet"));
    const QString bill = env.write_file(QStringLiteral("bill.txt"),
                                        "Sharma Office Supplies\nInvoice SOS/2025/0412\nStationery 2,000.00\n"
                                        "GST 18% 360.00\nTotal (incl. GST 18%): 2,360.00\n");
    make_fill_page(bill);
    page->select_type(QStringLiteral("PURCHASE"));
    page->parts().gst_combo->setCurrentText(QStringLiteral("18%"));
    ModalScript modals;
    page->parts().ai_fill_button->click();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("AI fill done")));

    const QList<HttpStandinRequest> sent = llm.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].path.endsWith(QStringLiteral("/ai/proxy")));
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("x-feature")), QStringLiteral("purchase_ai_fill"));
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    const QString prompt =
        body.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("content")).toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("Total (incl. GST 18%): 2,360.00")));

    EXPECT_EQ(page->parts().reference_edit->text(), QStringLiteral("SOS/2025/0412"));
    EXPECT_EQ(page->parts().amount_edit->value(), 2000.00);
}

// A model reply of 1e300 through the built-in reader: the form is filled but
// for the amount, which is refused with the sentence instead of being
// clamped to the field's largest amount.
TEST_F(AiFillPageTest, AModelReplyBeyondTheBooksLeavesTheAmountEmptyWithTheSentence)
{
    LlmStandin& llm = process_llm_standin();
    llm.clear();
    const QJsonObject huge{{"date", "2025-04-15"},          {"voucher_type", "JOURNAL"},
                           {"dr_ledger", "Repairs Purchase"}, {"cr_ledger", "Power Co"},
                           {"amount", 1e300},                {"reference", "BIG-1"},
                           {"confidence", 0.9}};
    llm.reply(200, LlmStandin::model_reply(QString::fromUtf8(QJsonDocument(QJsonArray{huge}).toJson())));
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet"));
    make_fill_page(env.write_file(QStringLiteral("big bill.txt"), "Power Co\nBill BIG-1\nTotal 1e300\n"));
    page->select_type(QStringLiteral("PURCHASE"));
    ModalScript modals;
    page->parts().ai_fill_button->click();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].title, QStringLiteral("Amount not filled"));
    EXPECT_EQ(modals.met()[0].text,
              QStringLiteral("The document's amount is larger than the books can hold (at most 13 digits before the "
                             "decimal point). The amount was left empty: check the document and type it in."));
    EXPECT_EQ(page->parts().amount_edit->value(), 0.0);
    EXPECT_EQ(page->parts().reference_edit->text(), QStringLiteral("BIG-1"));
    EXPECT_EQ(page->parts().field2_ledger->selected_id(), creditor);
}

