#pragma once
// The texts of the migration wizard's preview step, from the dry runs.

#include "core/migration/migrator.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace migration_preview {

// The summary (rich text): ledgers, groups and opening totals of the chart dry
// run, and a second line of vouchers, their date range and types when the
// voucher dry run ran.
QString summary(const migration::Counts& chart, const std::optional<migration::Counts>& vouchers);

// The findings box: errors first (the box then shows in the danger colour),
// then warnings and the reader's notes; "No issues detected." when none.
struct Findings {
    QString text;
    bool errors = false;
};
Findings findings(const migration::ValidationResult& chart, const QStringList& notes);

} // namespace migration_preview
