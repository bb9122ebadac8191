#pragma once
// Texts shared by both report writers.

#include "core/platform/cancel_token.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct CompanyRecord;

namespace exporters {

// An amount as the program's money text shows it without the symbol
// (fmt_amount: "12,34,567.89" under India, "1,234,567.89" under the US).
// NaN and infinities are refused with a UserError.
QString amount_text(double v);
// A balance on a page, debit positive, with its side: "1,034.50 Cr".
QString balance_text(double v);

// A percentage as its shortest decimal text, always with a fraction, and
// "%": 18 -> "18.0%", 0.1 -> "0.1%".
QString rate_text(double rate);

// The company's `name`, "Company" when the record has none.
QString company_name(const CompanyRecord& company);

// The first `n` code points of `text` (a surrogate pair is never split).
QString cut(const QString& text, int n);

// Replaces `path` with `bytes` by way of a temporary file in the same folder
// and a rename, so a failure leaves the old file whole. Throws UserError.
void replace_file(const QString& path, const QByteArray& bytes);

// What a writer tells the screen waiting for it, and asks of it, as it
// writes its rows: the rows written of all it will write (a total of 0: not
// known), and whether the screen asked it to stop. None: a writer that
// nobody waits for.
class ExportProgress {
public:
    using Report = std::function<void(qint64 done, qint64 total)>;

    ExportProgress() = default;
    ExportProgress(CancelToken stop, Report report) : stop_(std::move(stop)), report_(std::move(report)) {}

    // Another row is written; throws UserError once the screen asked to stop,
    // before anything replaced the file at the target.
    void row(qint64 done, qint64 total) const;
    // Throws UserError when the screen asked to stop.
    void check() const;

private:
    std::optional<CancelToken> stop_;
    Report report_;
};

// What both report writers keep: whether the writer could start here, and
// the screen it reports its rows to.
class ReportWriter {
public:
    bool available() const { return available_; }
    // Every export from now on reports its rows to `progress` and stops
    // when it says so.
    void set_progress(ExportProgress progress) { progress_ = std::move(progress); }

protected:
    bool available_ = false;
    ExportProgress progress_;
};

// The sentence of an export stopped on the user's word.
QString export_cancelled_text();

} // namespace exporters
