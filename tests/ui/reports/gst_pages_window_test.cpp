// The GST pages in the engine window: built when the country's tax screens
// list GST returns, in the Tax section, each refreshed when shown.

#include "core/country/country.h"
#include "tests/ui/reports/tax_pages_support.h"
#include "ui/reports/reports_page_gst_returns.h"
#include "ui/reports/reports_page_gstr1.h"
#include "ui/reports/reports_page_gstr2b_recon.h"
#include "ui/reports/reports_page_gstr3b.h"
#include "ui/reports/reports_page_hsn_summary.h"
#include "ui/shell/main_window.h"

using GstPagesWindowTest = TaxPageTest;

namespace {
// Order matters: the India test takes the first entry as the start of the run and compares the
// rest in sequence. Rename a page here too, since the US test only checks that these exact texts
// are absent.
const QStringList GST_LABELS = {"GST Returns", "GSTR-3B", "GSTR-1", "HSN Summary", "GSTR-2B Recon"};

QStringList gst_window_labels(const MainWindow& w)
{
    QStringList out;
    for (const PageEntry& e : w.pages())
        out << e.label;
    return out;
}
} // namespace

TEST_F(GstPagesWindowTest, IndiaGetsTheGstPagesInOrderEachRefreshedWhenShown)
{
    post_tax_book();
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
    const QStringList labels = gst_window_labels(*w);
    // indexOf gives -1 when no label matches, so the assertion below stops the test before mid()
    // is given a negative start.
    const qsizetype first = labels.indexOf(GST_LABELS.first());
    ASSERT_GE(first, 0);
    // The pages must also be neighbours: with first at 12, entries 12 to 16 are compared, and
    // another page in between would fail.
    EXPECT_EQ(labels.mid(first, GST_LABELS.size()), GST_LABELS);

    // The label finds the page in the window, while the title is the page's own; they differ only
    // for the reconciliation page.
    const struct {
        const char* label;
        const char* title;
        const char* icon;
    } pages[] = {{"GST Returns", "GST Returns", "\U0001F9FE"},
                 {"GSTR-3B", "GSTR-3B", "\U0001F9EE"},
                 {"GSTR-1", "GSTR-1", "\U0001F4E4"},
                 {"HSN Summary", "HSN Summary", "\U0001F3F7"},
                 {"GSTR-2B Recon", "GSTR-2B Reconciliation", "\U0001F50D"}};
    for (const auto& pg : pages) {
        SCOPED_TRACE(pg.label);
        const QString label = QString::fromUtf8(pg.label);
        EXPECT_EQ(w->pages().at(size_t(w->page_index(label))).icon, QString::fromUtf8(pg.icon));
        auto* page = dynamic_cast<TaxReportPage*>(w->page_widget(label));
        ASSERT_NE(page, nullptr);
        // Set before select_page, so the refresh it sets off already runs with these dialogs.
        page->set_dialogs(recording());
        // Empty beforehand, so the text found after selection comes from showing the page, not
        // from building it.
        EXPECT_TRUE(page->status_label()->text().isEmpty());
        w->select_page(w->page_index(label));
        EXPECT_EQ(page->title(), QString::fromUtf8(pg.title));
        // Shown means refreshed: the status line speaks of the period or the file.
        EXPECT_FALSE(page->status_label()->text().isEmpty());
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(GstPagesWindowTest, TheUsProfileBuildsNone)
{
    // Must come before create(), which picks the pages for the country active at that moment.
    country::set_active(QStringLiteral("US"));
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(*db, company)));
    for (const QString& label : GST_LABELS)
        EXPECT_FALSE(gst_window_labels(*w).contains(label)) << label.toStdString();
}
