#pragma once
// Tax report pages on the month of taxed vouchers of the GST and TDS report
// tests (India profile), with the report pages' recorded dialogs.

#include "tests/core/exporters/file_readers.h"
#include "tests/core/reports/reports_tax_fixture.h"
#include "tests/ui/reports/report_pages_support.h"
#include "tests/support/widget_test.h"
#include "ui/kit/record_table.h"
#include "ui/reports/tax_report_base.h"

#include <QBrush>

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

class TaxPageTest : public TaxBookFixture, public ReportPageKit {
protected:
    void SetUp() override
    {
        TaxBookFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
    }

    template <class P>
    std::unique_ptr<P> make_page()
    {
        return built_page<P>(rpt());
    }

    // The page's Excel and PDF buttons, each on a file named in the temp
    // folder, read back; a failed save fails the test.
    XlsxRead export_xlsx(TaxReportPage& p, const QString& name)
    {
        return read_xlsx(saved_by(p, p.excel_button(), name));
    }
    PdfRead export_pdf(TaxReportPage& p, const QString& name) { return read_pdf(saved_by(p, p.pdf_button(), name)); }
    QString saved_by(TaxReportPage& p, QPushButton* button, const QString& name)
    {
        save_answer = env.path(name);
        messages.clear();
        export_by(p, button);
        EXPECT_EQ(messages.size(), 1);
        if (!messages.isEmpty()) {
            EXPECT_EQ(messages.last().title, QStringLiteral("Saved")) << messages.last().text.toStdString();
        }
        return save_answer;
    }

    // The strip's value texts, left to right.
    static QStringList figures(const TaxReportPage& p)
    {
        QStringList out;
        for (int i = 0; i < p.figure_count(); ++i)
            out << p.figure(i)->text();
        return out;
    }
    // The texts of one row, left to right.
    static QStringList row_texts(const QTableView* t, int r)
    {
        QStringList out;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            out << held_text(t, r, c);
        return out;
    }
    static QString colour_of(const QTableView* t, int r, int c)
    {
        return t->model()->index(r, c).data(Qt::ForegroundRole).value<QBrush>().color().name(QColor::HexRgb).toUpper();
    }
    static bool right_aligned(const QTableView* t, int r, int c)
    {
        return (t->model()->index(r, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
    }
    // Money as the page shows it: "¤ 1,234.00" in the active currency.
    static QString money(const char* text) { return in_currency(QString::fromUtf8(text)); }
    // A light-palette colour, upper case as QColor names it.
    static QString light(const char* key)
    {
        return theme::THEME_LIGHT().value(QString::fromLatin1(key)).toUpper();
    }
    static QStringList headers(const QTableView* t)
    {
        QStringList out;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            out << t->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // A user's click on a column header.
    static void click_header(QTableView* t, int col)
    {
        QHeaderView* h = t->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 5, 5));
    }
};
