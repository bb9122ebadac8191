// Stands in for the AI import road until it is built, so that the file road
// links on its own. The road's own file replaces this one.

#include "core/reconciliation/bank_reconciliation.h"

namespace bank_reco {

qint64 BankReconciler::_import_via_ai(const StatementImport&, const QString&, const Actor&)
{
    throw UserError(QStringLiteral("Reading statements with AI is not available."));
}

} // namespace bank_reco
