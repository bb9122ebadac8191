// The books' statements of a society billing proforma demands, as its
// treasurer reads them in the window on a society grown month by month
// through the services: the Trial Balance, the Balance Sheet (on the page
// and in the PDF and workbook each writes) and the Collection Summary say
// what open demands stand outside the books, and their total, as Bill-wise
// Outstanding does.

#include "tests/app/shell/grown_society_window.h"

#include "app/pages/society/rwa_reports_page.h"
#include "app/services/register/flat_dues.h"
#include "core/country/money_text.h"
#include "core/platform/company_slug.h"
#include "core/platform/money.h"
#include "tests/core/exporters/file_readers.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/reports/report_base.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class SocietyStatementsTest : public GrownSocietyWindowTest {
protected:
    // The page's export into `path`, by its button, once it has ended.
    void export_to(ReportBase* page, QPushButton* button, const QString& path)
    {
        report_ui::Dialogs d;
        d.save_path = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
        d.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString&) { said << title; };
        page->set_dialogs(d);
        QSignalSpy ended(page, &ReportBase::export_ended);
        button->click();
        if (page->exporting())
            ASSERT_TRUE(ended.wait(60'000)) << "the export did not end";
    }
    // Every text of column A of a workbook's first sheet.
    static QStringList column_a(const QString& path)
    {
        const XlsxSheetRead sheet = read_xlsx(path).first();
        QStringList out;
        for (int r = 1; r <= sheet.last_row; ++r)
            out << sheet.at(QStringLiteral("A%1").arg(r)).text;
        return out;
    }

    QStringList said;
};

} // namespace

TEST_F(SocietyStatementsTest, TheStatementsOfTheBooksNameTheOpenDemandsOutsideThem)
{
    GrownSocietyOptions o;
    o.accrual_months = 3;
    o.proforma_months = 6;
    const std::unique_ptr<GrownSociety> s = GrownSociety::grow(Database(slug_from_name(QStringLiteral("Grown Park CHS"))), o);
    ASSERT_GT(to_cents(s->unbooked_demands()), 0);
    const QString not_counted =
        QStringLiteral("Not counted: %1 of open proforma demands on ").arg(fmt_money(s->unbooked_demands()));
    RWAMainWindow* w = treasurer_window(*s);

    for (const char* label : {"Trial Balance", "Balance Sheet"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(w->select_page_by_label(QString::fromLatin1(label)));
        auto* page = dynamic_cast<ReportBase*>(w->page_widget(QString::fromLatin1(label)));
        ASSERT_NE(page, nullptr);
        page->refresh();
        EXPECT_TRUE(page->status_label()->text().contains(not_counted)) << qPrintable(page->status_label()->text());

        const QString pdf = env.path(QString::fromLatin1(label) + QStringLiteral(".pdf"));
        export_to(page, page->pdf_button(), pdf);
        EXPECT_TRUE(read_pdf(pdf).text().simplified().contains(not_counted.simplified()))
            << qPrintable(read_pdf(pdf).text());
        const QString xlsx = env.path(QString::fromLatin1(label) + QStringLiteral(".xlsx"));
        export_to(page, page->excel_button(), xlsx);
        const QStringList cells = column_a(xlsx);
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const QString& c) { return c.startsWith(not_counted); }))
            << qPrintable(cells.join(u'|'));
        EXPECT_EQ(said, (QStringList{"Saved", "Saved"}));
        said.clear();
        shoot(w, label);
    }

    // Over the proforma months, the collection summary's billed and received
    // figures are the ledgers'; the demands still open are named beside them.
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("RWA Reports")));
    auto* reports = dynamic_cast<RWAReportsPage*>(w->page_widget(QStringLiteral("RWA Reports")));
    ASSERT_NE(reports, nullptr);
    CollectionSummaryTab* tab = reports->collection_tab();
    ASSERT_NE(reports->findChild<QTabWidget*>(), nullptr);
    reports->findChild<QTabWidget*>()->setCurrentWidget(tab);
    tab->from_date()->setDate(QDate::fromString(s->first_proforma_period + QStringLiteral("-01"), Qt::ISODate));
    tab->to_date()->setDate(QDate::fromString(s->end_date(), Qt::ISODate));
    tab->refresh();
    EXPECT_FALSE(tab->unbooked_note()->isHidden());
    EXPECT_TRUE(tab->unbooked_note()->text().startsWith(not_counted)) << qPrintable(tab->unbooked_note()->text());
    shoot(w, "collection_summary");

    // Before the first demand was raised, none was open.
    tab->from_date()->setDate(QDate::fromString(s->first_period + QStringLiteral("-01"), Qt::ISODate));
    tab->to_date()->setDate(QDate::fromString(s->first_proforma_period + QStringLiteral("-01"), Qt::ISODate).addDays(-1));
    tab->refresh();
    EXPECT_TRUE(tab->unbooked_note()->isHidden()) << qPrintable(tab->unbooked_note()->text());
}
