#pragma once
// Report pages on a company whose books were posted through the posting
// core; the pages' dialogs answered and recorded instead of shown.

#include "core/books/voucher_types.h"
#include "tests/core/reports/reports_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/widget_test.h"
#include "ui/kit/new_built.h"
#include "ui/reports/report_base.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <memory>

struct SeenMessage {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// The pages' dialogs answered and recorded, and readers of their tables;
// joined to a fixture that holds the books.
class ReportPageKit {
protected:
    report_ui::Dialogs recording()
    {
        report_ui::Dialogs d;
        d.save_path = [this](QWidget*, const QString& caption, const QString& initial, const QString& filter) {
            captions << caption;
            suggested << initial;
            filters << filter;
            return save_answer;
        };
        d.open_path = [this](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
            open_requests << QStringList{caption, dir, filter};
            return open_answer;
        };
        d.message = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages.append({icon, title, text});
        };
        d.preview = [this](QWidget*, const QString& title, QPrinter& printer, QTextDocument& doc) {
            preview_titles << title;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(print_path);
            doc.print(&printer);
        };
        return d;
    }

    template <class P>
    std::unique_ptr<P> built_page(const ReportsEngine& engine)
    {
        std::unique_ptr<P> p(new_built<P>(engine.session()));
        p->set_dialogs(recording());
        p->resize(1200, 800);
        return p;
    }

    static void set_as_of(ReportBase& p, const char* iso) { p.as_of_edit()->setDate(date(iso)); }
    static void set_period(ReportBase& p, const char* from, const char* to)
    {
        p.from_edit()->setDate(date(from));
        p.to_edit()->setDate(date(to));
    }
    static QDate date(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

    // A column's texts, top to bottom; rows the filter hides left out when asked.
    static QStringList column(const QTableView* t, int col, bool visible_only = false)
    {
        QStringList out;
        if (visible_only) {
            for (int r = 0; r < t->model()->rowCount(); ++r)
                if (!t->isRowHidden(r))
                    out << t->model()->index(r, col).data().toString();
            return out;
        }
        for (int r = 0; r < held_rows(t); ++r)
            out << held_text(t, r, col);
        return out;
    }
    static int row_of(const QTableView* t, int col, const QString& text)
    {
        for (int r = 0; r < t->model()->rowCount(); ++r)
            if (t->model()->index(r, col).data().toString() == text)
                return r;
        return -1;
    }
    static void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The export the page is writing (if any) has ended: its box was shown.
    static void wait_for_export(ReportBase& p)
    {
        if (!p.exporting())
            return;
        QSignalSpy ended(&p, &ReportBase::export_ended);
        EXPECT_TRUE(ended.wait(60'000)) << "the export did not end";
    }
    // The statement a Ledger Account page reads on its worker has come.
    template <class Account>
    static void wait_loaded(const Account& p)
    {
        ASSERT_EVENTUALLY(!p.loading());
    }
    // Presses the page's Excel or PDF button and waits for the export.
    static void export_by(ReportBase& p, QPushButton* button)
    {
        button->click();
        wait_for_export(p);
    }

    QVector<SeenMessage> warnings() const
    {
        QVector<SeenMessage> out;
        for (const SeenMessage& m : messages)
            if (m.icon == QMessageBox::Warning)
                out << m;
        return out;
    }

    QString save_answer;
    QString open_answer;
    QList<QStringList> open_requests; // caption, folder, filter
    QString print_path;
    QStringList captions, suggested, filters, preview_titles;
    QVector<SeenMessage> messages;
};

class ReportPageTest : public ReportsFixture, public ReportPageKit {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
    }

    // The small book of the report tests plus cash, bank, bills and parties:
    //   2025-04-10  SALES     Flat B-202 600 / Maintenance Charges   (opens a bill)
    //   2025-05-01  PURCHASE  Repairs Purchase 800 / Power Co         (opens a bill)
    //   2025-06-05  RECEIPT   Cash 250 / Flat B-202
    //   2025-06-12  PAYMENT   Power Co 300 / Bank OD Account
    void seed()
    {
        post_small_book();
        v_bill_sale = post(voucher_type::SALES, QStringLiteral("2025-04-10"), {dr(debtor2, 600), cr(sales, 600)});
        v_bill_purchase =
            post(voucher_type::PURCHASE, QStringLiteral("2025-05-01"), {dr(purchase, 800), cr(creditor, 800)});
        v_cash_receipt = post(voucher_type::RECEIPT, QStringLiteral("2025-06-05"), {dr(cash, 250), cr(debtor2, 250)});
        v_bank_payment = post(voucher_type::PAYMENT, QStringLiteral("2025-06-12"), {dr(creditor, 300), cr(bank, 300)});
    }

    template <class P>
    std::unique_ptr<P> make_page()
    {
        return built_page<P>(rpt());
    }

    // Makes every later query of the company fail: its lines gone, and the
    // ledger sums kept of them.
    void break_books()
    {
        exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_gone"));
        exec(QStringLiteral("ALTER TABLE ledger_month_sums RENAME TO ledger_month_sums_gone"));
    }

    qint64 v_bill_sale = 0, v_bill_purchase = 0, v_cash_receipt = 0, v_bank_payment = 0;
};
