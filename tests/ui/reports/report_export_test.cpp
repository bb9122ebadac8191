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

#include <QFile>
#include <QPdfDocument>
#include <QPushButton>

#include <functional>

using ReportExportTest = ReportPageTest;

namespace {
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
    save_answer = env.path(QStringLiteral("tb.xlsx"));
    tb->excel_button()->click();
    EXPECT_EQ(captions, QStringList{QStringLiteral("Save as Excel")});
    EXPECT_EQ(filters, QStringList{QStringLiteral("Excel (*.xlsx)")});
    EXPECT_EQ(suggested, QStringList{tb->default_export_name(QStringLiteral("xlsx"))});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, QStringLiteral("Saved"));
    EXPECT_EQ(messages[0].text, save_answer);
    EXPECT_EQ(head(save_answer, 2), QByteArray("PK")); // a zip package
}

TEST_F(ReportExportTest, CancelledDialogWritesAndSaysNothing)
{
    seed();
    auto pl = make_page<ProfitLossPage>();
    pl->refresh();
    save_answer.clear();
    pl->pdf_button()->click();
    EXPECT_EQ(captions, QStringList{QStringLiteral("Save as PDF")});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReportExportTest, ExportBeforeTheFirstRefreshIsRefusedWithASentence)
{
    auto bs = make_page<BalanceSheetPage>();
    save_answer = env.path(QStringLiteral("early.pdf"));
    bs->pdf_button()->click();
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
    save_answer = env.path(QStringLiteral("no/such/folder/aging.xlsx"));
    rec->excel_button()->click();
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].title, QStringLiteral("Export Error"));
    EXPECT_FALSE(warnings()[0].text.isEmpty());
    EXPECT_EQ(column(rec->table(), 0), rows);
}

TEST_F(ReportExportTest, EveryPageWritesItsPdfAndWorkbook)
{
    seed();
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
        if (page->as_of_page())
            set_as_of(*page, "2025-06-30");
        else
            set_period(*page, "2025-04-01", "2025-06-30");
        page->refresh();
        save_answer = env.path(QString::fromLatin1(name) + QStringLiteral(".pdf"));
        page->pdf_button()->click();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(save_answer), QPdfDocument::Error::None) << name;
        EXPECT_GE(pdf.pageCount(), 1) << name;
        save_answer = env.path(QString::fromLatin1(name) + QStringLiteral(".xlsx"));
        page->excel_button()->click();
        EXPECT_EQ(head(save_answer, 2), QByteArray("PK")) << name;
    }
    EXPECT_TRUE(warnings().isEmpty());
}
