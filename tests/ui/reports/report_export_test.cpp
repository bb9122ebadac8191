// The Excel and PDF buttons of the report pages: the save flow around the
// exporters, and a real file from every page.

#include "tests/ui/reports/report_pages_support.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/reports/reports_page_aging.h"
#include "ui/reports/reports_page_balance_sheet.h"
#include "ui/reports/reports_page_books.h"
#include "ui/reports/reports_page_cashflow.h"
#include "ui/reports/reports_page_profit_loss.h"
#include "ui/reports/reports_page_receipts_payments.h"
#include "ui/reports/reports_page_trial_balance.h"

#include "tests/core/exporters/file_readers.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/work_progress.h"

#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

using ReportExportTest = ReportPageTest;

namespace {
// Reads at most n bytes from the start of a file. A file that cannot be opened gives an empty
// array, so a comparison with "PK" then fails as a plain mismatch.
QByteArray head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}
} // namespace

TEST_F(ReportExportTest, ExcelAsksForAFileOnTheSuggestedNameAndWritesTheWorkbook)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    // The recorded save dialog returns save_answer at the moment the click asks for a path, so it
    // has to be set before export_by presses the button.
    save_answer = env.path(QStringLiteral("tb.xlsx"));
    export_by(*tb, tb->excel_button());
    // Comparing whole lists also proves that the dialog was asked once: a second request would add
    // a second entry to each.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Save as Excel")});
    EXPECT_EQ(filters, QStringList{QStringLiteral("Excel (*.xlsx)")});
    EXPECT_EQ(suggested, QStringList{tb->default_export_name(QStringLiteral("xlsx"))});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Saved"));
    EXPECT_EQ(messages[0].text, save_answer);
    EXPECT_EQ(head(save_answer, 2), QByteArray("PK")); // a zip package
}

// An empty save_answer plays the user closing the dialog. No export starts, so wait_for_export has
// nothing to wait for and export_by comes straight back.
TEST_F(ReportExportTest, CancelledDialogWritesAndSaysNothing)
{
    seed();
    auto pl = make_page<ProfitLossPage>();
    pl->refresh();
    save_answer.clear();
    export_by(*pl, pl->pdf_button());
    // The caption shows that the dialog was reached, so the silence checked next comes from the
    // cancel and not from a dead button.
    EXPECT_EQ(captions, QStringList{QStringLiteral("Save as PDF")});
    EXPECT_TRUE(messages.isEmpty());
}

// The strip a page makes for its first export stands just above the status
// line, and every later export shows the same strip again.
TEST_F(ReportExportTest, EveryExportShowsOneStripAboveTheStatusLine)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    auto bank = make_page<BankBookPage>();
    set_period(*bank, "2025-04-01", "2025-06-30");
    // The two pages have different types, so both are cast to ReportBase* to give the braced list
    // one element type.
    for (ReportBase* page : {static_cast<ReportBase*>(tb.get()), static_cast<ReportBase*>(bank.get())}) {
        SCOPED_TRACE(page->title().toStdString());
        page->refresh();
        // PDF comes round again after Excel, so the strip is reused both across the two kinds and
        // for a repeat of the same kind.
        for (const char* ext : {"pdf", "xlsx", "pdf"}) {
            SCOPED_TRACE(ext);
            messages.clear();
            save_answer = env.path(page->title() + QStringLiteral(".") + QString::fromLatin1(ext));
            QVector<bool> shown; // whether the strip showed while the file was written
            // The hook runs on the export's worker, but widgets may be read only on their own
            // thread. The blocking call runs the lambda on the page's thread, whose event loop
            // turns inside wait_for_export, and holds the worker until the answer is in. On the
            // page's own thread it would deadlock.
            report_ui::set_before_export([&](const CancelToken&) {
                QMetaObject::invokeMethod(
                    page, [&] { shown << (page->export_progress() && !page->export_progress()->isHidden()); },
                    Qt::BlockingQueuedConnection);
            });
            export_by(*page, QByteArray(ext) == "pdf" ? page->pdf_button() : page->excel_button());
            // The hook captures shown and page by reference, so it is taken out before this turn
            // of the loop ends and they go.
            report_ui::set_before_export({});
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].title, QStringLiteral("Saved"));
            EXPECT_EQ(shown, QVector<bool>{true});
            // The search goes through all descendants, so a strip made anew by the second or third
            // export would be counted here wherever it was placed.
            const QList<WorkProgress*> strips = page->findChildren<WorkProgress*>();
            ASSERT_EQ(strips.size(), 1);
            EXPECT_EQ(strips[0], page->export_progress());
            EXPECT_TRUE(strips[0]->isHidden());
            auto* column = qobject_cast<QBoxLayout*>(page->layout());
            ASSERT_NE(column, nullptr);
            // Both indexes count items of the page's outermost layout: a strip at 4 needs the
            // status line at 5, with nothing between.
            EXPECT_EQ(column->indexOf(strips[0]) + 1, column->indexOf(page->status_label()));
        }
    }
}

// Neither seed nor refresh is called, so the page holds no report yet. The refusal has to come as
// one warning that mentions the refresh, and the chosen path must stay unused.
TEST_F(ReportExportTest, ExportBeforeTheFirstRefreshIsRefusedWithASentence)
{
    auto bs = make_page<BalanceSheetPage>();
    save_answer = env.path(QStringLiteral("early.pdf"));
    export_by(*bs, bs->pdf_button());
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Export Error"));
    EXPECT_TRUE(warnings()[0].text.contains(QStringLiteral("refresh")));
    EXPECT_FALSE(QFile::exists(save_answer));
}

TEST_F(ReportExportTest, FailedExportKeepsThePageAndShowsTheReason)
{
    seed();
    auto rec = make_page<ReceivablesAgingPage>();
    set_as_of(*rec, "2025-06-30");
    rec->refresh();
    const QStringList rows = column(rec->table(), 0);
    // The parent folders do not exist, so the dialog's answer is accepted but the file cannot be
    // created there.
    save_answer = env.path(QStringLiteral("no/such/folder/aging.xlsx"));
    export_by(*rec, rec->excel_button());
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Export Error"));
    EXPECT_FALSE(warnings()[0].text.isEmpty());
    // The texts copied before the export are compared with the table afterwards, so a failure that
    // cleared or reordered the rows would show.
    EXPECT_EQ(column(rec->table(), 0), rows);
}

TEST_F(ReportExportTest, EveryPageWritesItsPdfAndWorkbook)
{
    seed();
    // Factories instead of ready pages: each page is built at its turn in the loop and destroyed
    // at the end of it. The wrapping turns every page type into a ReportBase pointer, and the
    // short name serves as file name and failure text.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<ReportBase>()>>> pages = {
        {"tb", [&] { return std::unique_ptr<ReportBase>(make_page<TrialBalancePage>()); }},
        {"pl", [&] { return std::unique_ptr<ReportBase>(make_page<ProfitLossPage>()); }},
        {"bs", [&] { return std::unique_ptr<ReportBase>(make_page<BalanceSheetPage>()); }},
        {"rp", [&] { return std::unique_ptr<ReportBase>(make_page<ReceiptsPaymentsPage>()); }},
        {"cash", [&] { return std::unique_ptr<ReportBase>(make_page<CashBookPage>()); }},
        {"bank", [&] { return std::unique_ptr<ReportBase>(make_page<BankBookPage>()); }},
        {"rec", [&] { return std::unique_ptr<ReportBase>(make_page<ReceivablesAgingPage>()); }},
        {"pay", [&] { return std::unique_ptr<ReportBase>(make_page<PayablesAgingPage>()); }},
        {"bills", [&] { return std::unique_ptr<ReportBase>(make_page<BillWiseOutstandingPage>()); }},
        {"cashflow", [&] { return std::unique_ptr<ReportBase>(make_page<CashFlowPlanningPage>()); }},
    };
    for (const auto& [name, make] : pages) {
        std::unique_ptr<ReportBase> page = make();
        // A page works either on one date or on a period, and as_of_page() tells which of the date
        // fields to fill.
        if (page->as_of_page())
            set_as_of(*page, "2025-06-30");
        else
            set_period(*page, "2025-04-01", "2025-06-30");
        page->refresh();
        save_answer = env.path(QString::fromLatin1(name) + QStringLiteral(".pdf"));
        export_by(*page, page->pdf_button());
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(save_answer), QPdfDocument::Error::None) << name;
        EXPECT_GE(pdf.pageCount(), 1) << name;
        // A new path before the second export keeps the workbook from being written over the PDF.
        save_answer = env.path(QString::fromLatin1(name) + QStringLiteral(".xlsx"));
        export_by(*page, page->excel_button());
        EXPECT_EQ(head(save_answer, 2), QByteArray("PK")) << name;
    }
    // messages is not cleared in the loop, so this one check covers all twenty exports of the ten
    // pages.
    EXPECT_TRUE(warnings().isEmpty());
}

// An export held on its worker before it writes, until let go or stopped:
// the page is looked at meanwhile.
class HeldExportTest : public ReportExportTest {
protected:
    void SetUp() override
    {
        // The base goes first because it builds the company. The hook then stands before a test
        // body can press a button.
        ReportExportTest::SetUp();
        report_ui::set_before_export(gate.hook());
    }
    void TearDown() override
    {
        // The order matters. A test that stopped early at an ASSERT may leave a worker held, so
        // the gate opens first; the hook is taken out next, as it would outlast this fixture's
        // gate; the books go last.
        gate.let_go();
        report_ui::set_before_export({});
        ReportExportTest::TearDown();
    }
    // Shared by the test body and the worker: the hook reports the worker's arrival here and holds
    // it until let_go or a stop.
    WorkerGate gate;
};

TEST_F(HeldExportTest, ThePdfIsWrittenOnAWorkerWhileThePageAnswers)
{
    seed();
    auto bank = make_page<BankBookPage>();
    set_period(*bank, "2025-04-01", "2025-06-30");
    bank->refresh();
    save_answer = env.path(QStringLiteral("bank.pdf"));
    // A bare click, not export_by: that would wait for an end which cannot come while the gate is
    // closed.
    bank->pdf_button()->click();
    gate.wait_for_arrival();
    EXPECT_NE(gate.worker(), std::this_thread::get_id());
    EXPECT_TRUE(bank->exporting());
    EXPECT_FALSE(bank->export_progress()->isHidden());
    EXPECT_FALSE(bank->pdf_button()->isEnabled());
    EXPECT_FALSE(bank->excel_button()->isEnabled());
    EXPECT_TRUE(messages.isEmpty());

    // The page goes on working: timers fire, a refresh shows other dates.
    bool timer_fired = false;
    QTimer::singleShot(0, [&] { timer_fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer_fired; }, 60'000));
    // The page moves to June alone while the held export began on April to June, so the two can be
    // told apart in the file at the end.
    set_period(*bank, "2025-06-01", "2025-06-30");
    bank->refresh();
    EXPECT_TRUE(warnings().isEmpty());
    // A second export is refused with a sentence while the first runs.
    bank->save_excel();
    // save_excel is called directly because the button is disabled, and click() does nothing on a
    // disabled button.
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].text.contains(QStringLiteral("still being written"))) << warnings()[0].text.toStdString();
    // The refusal is dropped so that the count of one below stands for the first export's own box.
    messages.clear();

    // The rows written reach the strip's bar as they go, up to the whole.
    QSignalSpy bar(bank->export_progress()->bar(), &QProgressBar::valueChanged);
    // The spy is in place before the gate opens, so the bar's first steps cannot be missed.
    gate.let_go();
    wait_for_export(*bank);
    QList<int> values;
    for (const QList<QVariant>& v : bar)
        values << v.at(0).toInt();
    // 1000 has to turn up among the values, though it need not be the last one reported.
    EXPECT_TRUE(values.contains(1000)) << values.size();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Saved"));
    EXPECT_TRUE(bank->export_progress()->isHidden());
    EXPECT_TRUE(bank->pdf_button()->isEnabled());
    // The file holds what was shown when the export began: April's lines too.
    const QString text = read_pdf(save_answer).text();
    // The page showed June only by now, so a heading that starts on 2025-04-01 can come only from
    // what was taken at the click.
    EXPECT_TRUE(text.contains(QStringLiteral("Bank Book: 2025-04-01 to 2025-06-30"))) << text.toStdString();
}

// A page that goes mid-export stops it and waits for its worker: no file
// replaces the one there, no box is shown, and no running thread is left.
TEST_F(HeldExportTest, ClosingThePageMidExportStopsItAndLeavesTheFileAlone)
{
    seed();
    // The gate counts arrivals over the whole test, so the second round has to wait for arrival 2;
    // arrival 1 has already happened.
    int exports = 0;
    for (const char* kind : {"pdf", "xlsx"}) {
        SCOPED_TRACE(kind);
        auto bills = make_page<BillWiseOutstandingPage>();
        set_as_of(*bills, "2025-06-30");
        bills->refresh();
        save_answer = env.path(QStringLiteral("bills.") + QString::fromLatin1(kind));
        {
            // The inner block closes the file, which also flushes it, before the export gets the
            // same path.
            QFile earlier(save_answer);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QPushButton* button = QByteArray(kind) == "pdf" ? bills->pdf_button() : bills->excel_button();
        button->click();
        gate.wait_for_arrival(++exports);
        const QStringList running = JobRunner::of(bills.get())->running();
        EXPECT_EQ(running, QStringList{QStringLiteral("the %1 export").arg(QByteArray(kind) == "pdf" ? "PDF" : "Excel")});
        // The page is destroyed while its worker is still held, and let_go is not called: only a
        // stop from the closing page can free the worker, which stopped() then confirms.
        bills.reset();
        EXPECT_TRUE(gate.stopped());
        // Runs whatever the worker may have queued for this thread, so a late message box would be
        // recorded before the check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(messages.isEmpty());
        // Sixteen bytes are asked for where "earlier" has seven, so bytes added behind the old
        // text would show as well.
        EXPECT_EQ(head(save_answer, 16), QByteArray("earlier"));
    }
}

TEST_F(HeldExportTest, CancelStopsTheExportAndSaysNothing)
{
    seed();
    auto tb = make_page<TrialBalancePage>();
    set_as_of(*tb, "2025-06-30");
    tb->refresh();
    save_answer = env.path(QStringLiteral("tb.pdf"));
    tb->pdf_button()->click();
    gate.wait_for_arrival();
    ASSERT_FALSE(tb->export_progress()->cancel_button()->isHidden());
    // The gate stays closed, so the cancel alone must bring the worker out of the hook and end the
    // export.
    tb->export_progress()->cancel_button()->click();
    wait_for_export(*tb);
    EXPECT_FALSE(tb->exporting());
    EXPECT_TRUE(messages.isEmpty());
    // Nothing stood at this path before, so a file here could come only from the cancelled export.
    EXPECT_FALSE(QFile::exists(save_answer));
    EXPECT_TRUE(tb->export_progress()->isHidden());
    EXPECT_TRUE(tb->pdf_button()->isEnabled());
}
