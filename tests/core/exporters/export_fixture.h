#pragma once
// Shared set-up of the report-writer tests: a folder for the files, a
// company record, and the report books of the reports fixture.

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_engine.h"
#include "tests/core/reports/reports_fixture.h"
#include "tests/core/exporters/file_readers.h"

#include <QTemporaryDir>

inline CompanyRecord company_named(const QString& name)
{
    CompanyRecord c;
    c.columns = {QStringLiteral("id"), QStringLiteral("name")};
    c.values = {1, name};
    return c;
}

class ExportTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    // Names in the folder, to see that no temporary file was left behind.
    QStringList listing() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    CompanyRecord company = company_named(QStringLiteral("Green Park CHS"));
    ExcelExporter xl;
    PDFExporter pdf;
};

// The same with a posted company behind it.
class ExportBooksTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        post_small_book();
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ExcelExporter xl;
    PDFExporter pdf;
};
