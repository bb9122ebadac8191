#pragma once
// The result text of the migration wizard's last step.

#include "core/migration/migrator.h"

#include <QStringList>

#include <optional>

namespace migration_result {

// The chart block (or the re-run line when the chart was skipped), then the
// voucher block. Skipped ledger rows stop at 20 and skipped vouchers at 30;
// warnings and errors are never cut.
QStringList lines(const std::optional<migration::ApplyResult>& chart,
                  const std::optional<migration::ApplyResult>& vouchers, bool chart_skipped);

// The run the result reports: the voucher run when one was logged, else the
// chart run, else 0.
qint64 reported_run(const std::optional<migration::ApplyResult>& chart,
                    const std::optional<migration::ApplyResult>& vouchers);

} // namespace migration_result
