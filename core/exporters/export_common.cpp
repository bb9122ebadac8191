/*
 * Turns figures and names into the text that exports print, replaces a target file with finished
 * bytes, and passes progress and cancellation between a writer and the screen. The number
 * formatters check for NaN and infinity before they make any text. A failed save or a cancelled
 * export leaves as a UserError whose sentence can be shown.
 */
#include "core/exporters/export_common.h"

#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/reports/company_record.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

namespace exporters {

QString amount_text(double v)
{
    require_finite(v, QStringLiteral("An amount in the report"));
    return fmt_amount(v);
}

QString balance_text(double v)
{
    require_finite(v, QStringLiteral("A balance in the report"));
    return fmt_balance_amount(v);
}

QString rate_text(double rate)
{
    require_finite(rate, QStringLiteral("A rate in the report"));
    QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('%');
}

QString company_name(const CompanyRecord& company)
{
    // Only a missing column gives the fallback; a name that is present but empty stays empty.
    if (!company.columns.contains(QStringLiteral("name")))
        return QStringLiteral("Company");
    return company.value(QStringLiteral("name")).toString();
}

QString cut(const QString& text, int n)
{
    if (n <= 0)
        return {};
    qsizetype pos = 0;
    int points = 0;
    while (pos < text.size() && points < n) {
        // A pair advances by two units but counts as one point; a lone surrogate counts as one by
        // itself.
        pos += (text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) ? 2 : 1;
        ++points;
    }
    return text.left(pos);
}

void replace_file(const QString& path, const QByteArray& bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir())
        throw UserError(QStringLiteral("Could not save %1: it is a folder.").arg(shown));
    QSaveFile file(path);
    // Never write in place: without a temporary file there is no safe export.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Could not save %1: %2").arg(shown, file.errorString()));
    // If the write falls short, commit() is not reached and QSaveFile drops its temporary file
    // when it goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("Could not save %1: %2").arg(shown, file.errorString()));
}

QString export_cancelled_text() { return QStringLiteral("The export was cancelled: no file was written."); }

void ExportProgress::check() const
{
    if (stop_ && stop_->cancelled())
        throw UserError(export_cancelled_text());
}

void ExportProgress::row(qint64 done, qint64 total) const
{
    // Comes before the test of report_, so cancelling works without a listener too.
    check();
    // The screen hears of every 1 % or so.
    if (!report_)
        return;
    // A total of 1050 gives a step of 10; below 200 each row is reported. With the total unknown
    // it is every 500 rows.
    const qint64 step = total > 0 ? std::max<qint64>(1, total / 100) : 500;
    if (done % step == 0 || done == total)
        report_(done, total);
}

} // namespace exporters
