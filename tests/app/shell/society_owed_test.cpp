// What a society is owed, read where its treasurer and its auditor read it
// in the window, on a society grown month by month through the services
// whose members have left money on account beside what they owe: Bill-wise
// Outstanding and Receivables Aging tell the Dues register's figure owed,
// and count the flats that owe, on the page and in their exports; a
// proforma member's exported statement ends with what he owes in all; and
// a society billed by invoice is sent from the Dues tab to the reports that
// hold its dues.

#include "tests/app/services/grown_society.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/pages/register/flats_page.h"
#include "core/country/money_text.h"
#include "core/exporters/export_common.h"
#include "core/platform/company_slug.h"
#include "core/platform/money.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/eventually.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/reports/reports_page_aging.h"
#include "ui/reports/reports_page_ledger_account.h"

#include <QApplication>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using Basis = GrownBasis;

class SocietyOwedTest : public GrownSocietyWindowTest {
protected:
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma, bool advances = true)
    {
        GrownSocietyOptions o;
        // Two years' worth of flats of every habit: those that pay ahead,
        // and those that leave money on account in the last month.
        o.flats = 25;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        o.advances_left_open = advances;
        return GrownSociety::grow(Database(slug_from_name(QStringLiteral("Grown Park CHS"))), o);
    }
    RWAMainWindow* open(const GrownSociety& s) { return quiet_treasurer_window(s); }
    template <class P>
    P* report_page(RWAMainWindow* w, const QString& label)
    {
        EXPECT_TRUE(w->select_page_by_label(label));
        auto* page = dynamic_cast<P*>(w->page_widget(label));
        if (page) {
            page->set_dialogs(answering());
            page->refresh();
        }
        return page;
    }
    // The page's dialogs: every save goes to `saved_to`, messages are kept.
    report_ui::Dialogs answering()
    {
        report_ui::Dialogs d = report_ui::Dialogs::standard();
        d.save_path = [this](QWidget*, const QString&, const QString&, const QString&) { return saved_to; };
        d.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            messages << title + QStringLiteral(": ") + text;
        };
        return d;
    }
    // Writes the page's export to `path` with its Excel or PDF button.
    void export_to(ReportBase& page, const QString& path)
    {
        saved_to = path;
        messages.clear();
        QSignalSpy ended(&page, &ReportBase::export_ended);
        (path.endsWith(QLatin1String(".pdf")) ? page.pdf_button() : page.excel_button())->click();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(60'000)) << "the export did not end";
        ASSERT_EQ(messages, QStringList{QStringLiteral("Saved: ") + path});
        // With ACCTARSK_TEST_SHOTS set, the file is kept there to be looked at.
        if (const QString dir = qEnvironmentVariable("ACCTARSK_TEST_SHOTS"); !dir.isEmpty())
            QFile::copy(path, QDir(dir).filePath(QString::fromLatin1(
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()).section(QLatin1Char('/'), 0, 0) +
                              QLatin1Char('_') + QFileInfo(path).fileName()));
    }
    static QString status_line(const ReportBase* page)
    {
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("As on ")))
                return label->text();
        return {};
    }
    // The amount in the last column of the sheet's row whose first cell is
    // `label`; nullopt when there is none.
    static std::optional<double> figure(const XlsxSheetRead& sheet, const QString& label)
    {
        for (int r = 1; r <= sheet.last_row; ++r) {
            const QStringList cells = sheet.row(r);
            if (cells.value(0) != label)
                continue;
            for (auto at = sheet.cells.cbegin(); at != sheet.cells.cend(); ++at)
                if (at.value().is_number && at.key().mid(1) == QString::number(r) && at.key() != QStringLiteral("A%1").arg(r))
                    return at.value().number;
        }
        return std::nullopt;
    }
    // Flats whose ledger holds money set against nothing beside what they
    // owe: what the reports must net.
    static int flats_with_credit_beside_charges(const GrownSociety& s)
    {
        int n = 0;
        for (const GrownSociety::Flat& f : s.flats) {
            const FlatDues d = s.flat_dues(f.id);
            const double charges = s.bill_wise_of(f.id) + d.open_demands;
            if (to_cents(d.own_balance - s.bill_wise_of(f.id)) < 0 && to_cents(charges) > 0)
                ++n;
        }
        return n;
    }

    QString saved_to;
    QStringList messages;
};

class SocietyOwedByBasisTest : public SocietyOwedTest, public ::testing::WithParamInterface<Basis> {};

// Bill-wise Outstanding and the aging net what is on account against what
// the flats owe, and count the flats that owe: the Dues register's figure,
// on the page and in the exported workbook and PDF, whose parts add up to it.
TEST_P(SocietyOwedByBasisTest, BillWiseAndAgingTellTheDuesRegistersFigureOwed)
{
    const std::unique_ptr<GrownSociety> s = grow(GetParam().accrual, GetParam().proforma);
    const DuesTotals dues = s->dues_totals();
    ASSERT_GT(dues.owing_flats, 0);
    ASSERT_GT(to_cents(dues.advance), 0);
    ASSERT_GT(flats_with_credit_beside_charges(*s), 0) << "the society shows no fault to net";
    const QString owed = QStringLiteral("Owed: %1 by %2 account(s), %3 paid ahead by ")
                             .arg(fmt_money(dues.owed))
                             .arg(dues.owing_flats)
                             .arg(fmt_money(dues.advance));
    RWAMainWindow* w = open(*s);

    auto* bills = report_page<BillWiseOutstandingPage>(w, QStringLiteral("Bill-wise Outstanding"));
    ASSERT_NE(bills, nullptr);
    EXPECT_TRUE(status_line(bills).contains(owed)) << qPrintable(status_line(bills));
    export_to(*bills, env.path(QStringLiteral("bills.xlsx")));
    const XlsxRead book = read_xlsx(saved_to);
    const XlsxSheetRead& sheet = book.first();
    const std::optional<double> on_account = figure(sheet, QStringLiteral("On account (Cr)"));
    const std::optional<double> outside = figure(sheet, QStringLiteral("Not in the books"));
    const std::optional<double> total = figure(sheet, QStringLiteral("TOTAL"));
    const std::optional<double> owed_figure =
        figure(sheet, QStringLiteral("Owed by %1 account(s)").arg(dues.owing_flats));
    ASSERT_TRUE(on_account && total && owed_figure);
    EXPECT_EQ(to_cents(*owed_figure), to_cents(dues.owed));
    // The bills, less what is on account, with what is not in the books: what
    // is owed less what is paid ahead.
    EXPECT_EQ(to_cents(*total - *on_account + outside.value_or(0.0)), to_cents(dues.owed - dues.advance));
    EXPECT_EQ(GetParam().proforma > 0, outside.has_value());
    // Each balance not all in bills is named with its party.
    ASSERT_TRUE(book.sheet_names.contains(QStringLiteral("On account")));
    EXPECT_TRUE(bills->accounts_box()->isVisibleTo(bills));
    EXPECT_GT(bills->accounts_table()->model()->rowCount(), 0);
    shoot(w, GetParam().proforma > 0 ? "owed_bill_wise_proforma" : "owed_bill_wise_invoice");
    export_to(*bills, env.path(QStringLiteral("bills.pdf")));
    EXPECT_TRUE(read_pdf(saved_to).text().contains(exporters::amount_text(dues.owed).remove(QLatin1Char(' '))));

    auto* aging = report_page<ReceivablesAgingPage>(w, QStringLiteral("Receivables Aging"));
    ASSERT_NE(aging, nullptr);
    EXPECT_TRUE(status_line(aging).contains(owed)) << qPrintable(status_line(aging));
    export_to(*aging, env.path(QStringLiteral("aging.xlsx")));
    const XlsxSheetRead aged = read_xlsx(saved_to).first();
    const std::optional<double> aged_owed = figure(aged, QStringLiteral("Owed by %1 account(s)").arg(dues.owing_flats));
    ASSERT_TRUE(aged_owed.has_value());
    EXPECT_EQ(to_cents(*aged_owed), to_cents(dues.owed));
}

INSTANTIATE_TEST_SUITE_P(Bases, SocietyOwedByBasisTest,
                         ::testing::Values(Basis{"ByInvoice", 4, 0}, Basis{"Proforma", 0, 4}),
                         [](const ::testing::TestParamInfo<Basis>& i) { return std::string(i.param.name); });

// A proforma member's statement, exported, says what the page says under it:
// the open demands not in his ledger and what he owes in all.
TEST_F(SocietyOwedTest, AProformaMembersExportedStatementEndsWithWhatHeOwes)
{
    const std::unique_ptr<GrownSociety> s = grow(0, 4);
    // A flat whose ledger is in credit (its part payments) while it owes.
    const GrownSociety::Flat* member = nullptr;
    for (const GrownSociety::Flat& f : s->flats)
        if (to_cents(s->ledger_closing(f.id)) < 0 && to_cents(s->dues_of(f.id)) > 0 && !member)
            member = &f;
    ASSERT_NE(member, nullptr);
    const double closing = s->ledger_closing(member->id);
    const double owes = s->dues_of(member->id);
    RWAMainWindow* w = open(*s);

    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Flats")));
    auto* flats = dynamic_cast<FlatsPage*>(w->current_page());
    ASSERT_NE(flats, nullptr);
    const int row = row_of(flats->table(), member->no);
    ASSERT_GE(row, 0);
    flats->table()->setCurrentIndex(flats->table()->model()->index(row, 0));
    flats->ledger_button()->click();
    auto* statement = dynamic_cast<LedgerAccountPage*>(w->current_page());
    ASSERT_NE(statement, nullptr);
    ASSERT_EVENTUALLY(!statement->loading());
    statement->set_dialogs(answering());
    const QString note = statement->statement_note();
    ASSERT_TRUE(note.contains(QStringLiteral("%1 owes %2 in all").arg(member->no, fmt_money(owes))))
        << qPrintable(note);

    export_to(*statement, env.path(QStringLiteral("statement.xlsx")));
    const XlsxSheetRead sheet = read_xlsx(saved_to).first();
    const std::optional<double> closing_cell = figure(sheet, QStringLiteral("Closing Balance"));
    ASSERT_TRUE(closing_cell.has_value());
    EXPECT_EQ(to_cents(*closing_cell), to_cents(closing));
    QStringList texts;
    for (int r = 1; r <= sheet.last_row; ++r)
        texts << sheet.row(r).value(0);
    EXPECT_TRUE(texts.contains(note)) << qPrintable(texts.join(QLatin1Char('\n')));
    const std::optional<double> owes_cell = figure(sheet, QStringLiteral("%1 owes in all").arg(member->no));
    ASSERT_TRUE(owes_cell.has_value());
    EXPECT_EQ(to_cents(*owes_cell), to_cents(owes));

    export_to(*statement, env.path(QStringLiteral("statement.pdf")));
    const QString pdf = read_pdf(saved_to).text().simplified();
    EXPECT_TRUE(pdf.contains(QStringLiteral("%1 owes").arg(member->no))) << qPrintable(pdf.right(400));
    EXPECT_TRUE(pdf.contains(exporters::amount_text(owes).remove(QLatin1Char(' ')))) << qPrintable(pdf.right(400));
}

// Billed by invoice, the Dues tab holds no demands: it says so in one line
// and sends the treasurer to the reports that hold the dues, never showing a
// zero aging beside a debt.
TEST_F(SocietyOwedTest, UnderAccrualTheDuesTabSaysWhereTheDuesAre)
{
    const std::unique_ptr<GrownSociety> s = grow(3, 0, false);
    ASSERT_GT(to_cents(s->dues_totals().owed), 0);
    RWAMainWindow* w = open(*s);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
    auto* billing = qobject_cast<AutoBillingPage*>(w->auto_billing_page());
    ASSERT_NE(billing, nullptr);
    DuesRegisterTab* tab = billing->dues_tab();
    ASSERT_NE(tab, nullptr);
    billing->findChild<QTabWidget*>()->setCurrentIndex(1); // Dues
    ASSERT_NE(tab->basis_line, nullptr);
    EXPECT_TRUE(tab->basis_line->isVisibleTo(tab));
    EXPECT_TRUE(tab->basis_line->text().contains(QStringLiteral("bills by invoice")));
    // No register of demands, no aging of them, nothing to act on.
    EXPECT_FALSE(tab->table->isVisibleTo(tab));
    EXPECT_FALSE(tab->view->isVisibleTo(tab));
    EXPECT_FALSE(tab->total_lbl->isVisibleTo(tab));
    EXPECT_FALSE(tab->btn_pay->isVisibleTo(tab));
    shoot(w, "owed_dues_tab_invoice");

    // Its links open the reports.
    for (const QString& report : {QStringLiteral("Receivables Aging"), QStringLiteral("Bill-wise Outstanding")}) {
        ASSERT_TRUE(tab->basis_line->text().contains(report));
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
        Q_EMIT tab->basis_line->linkActivated(report);
        EXPECT_EQ(w->current_page(), w->page_widget(report)) << qPrintable(report);
    }

    // A demand raised by hand, and paid: the register is there for it, and
    // its aging says that no demand is open rather than show a zero.
    const AutoBillingService svc = s->billing();
    RunOptions one;
    one.flat_ids = QVector<qint64>{s->flats[1].id};
    one.amount_override = 500.0;
    one.basis_override = auto_billing::BASIS_PROFORMA;
    svc.acting_for(s->treasurer).run_period(auto_billing::add_months(s->last_period, 1), {}, one);
    const qint64 demand = s->db.execute(QStringLiteral("SELECT MAX(id) FROM rwa_invoices WHERE doc_type = 'PROFORMA'"))
                              .scalar()
                              .toLongLong();
    svc.acting_for(s->treasurer).dues().record_payment(demand, 500.0, s->end_date(), s->bank);
    tab->refresh();
    EXPECT_TRUE(tab->basis_line->isVisibleTo(tab));
    EXPECT_TRUE(tab->table->isVisibleTo(tab));
    tab->view->setCurrentIndex(1); // Aging
    EXPECT_EQ(tab->total_lbl->text(), QStringLiteral("No proforma demand is open: what the flats owe, billed by "
                                                     "invoice, is on Receivables Aging."));
}

// Under proforma the tab is the register of demands, and says nothing of invoices.
TEST_F(SocietyOwedTest, UnderProformaTheDuesTabIsTheRegister)
{
    const std::unique_ptr<GrownSociety> s = grow(0, 2, false);
    RWAMainWindow* w = open(*s);
    auto* billing = qobject_cast<AutoBillingPage*>(w->auto_billing_page());
    ASSERT_NE(billing, nullptr);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
    DuesRegisterTab* tab = billing->dues_tab();
    ASSERT_NE(tab, nullptr);
    billing->findChild<QTabWidget*>()->setCurrentIndex(1); // Dues
    EXPECT_FALSE(tab->basis_line->isVisibleTo(tab));
    EXPECT_TRUE(tab->table->isVisibleTo(tab));
    EXPECT_GT(tab->table->model()->rowCount(), 0);
}

} // namespace
