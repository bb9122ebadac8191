/*
 * Carries out the change from one company to another: a context holding the hold and the session
 * is passed to a callback that opens the next window, and the old file's connections are closed
 * separately. run() works in a fixed order, stopping workers, opening, showing, then retiring, so
 * a refusal or a failed open comes before anything is retired.
 */
#include "ui/shell/company_switch.h"

#include "core/platform/errors.h"
#include "ui/shell/main_window.h"
#include "ui/kit/job_runner.h"

#include <QDebug>

// The hold slot is the first base, so it is initialised first: db_.path() is read before db_ is
// moved into the session.
CompanyContext::CompanyContext(Database db_, qint64 company_id_, std::shared_ptr<AccountTree> tree_,
                               std::shared_ptr<VoucherEngine> engine_, std::shared_ptr<const CompanyHold> hold_)
    : CompanyHoldSlot{hold_ ? std::move(hold_) : CompanyHold::take(db_.path())},
      CompanySession(std::move(db_), company_id_, std::move(tree_), std::move(engine_))
{
}

std::optional<CompanyContext> CompanySwitch::pick(MainWindow& window) const
{
    if (!picker_)
        return std::nullopt;
    return picker_(window);
}

QStringList CompanySwitch::stop_workers() const { return jobs_.stop_all(stop_bound_); }

MainWindow* CompanySwitch::run(CompanyContext next, const std::function<MainWindow*(CompanyContext)>& open,
                               const std::function<void(const Database& next_db)>& retire) const
{
    const QStringList busy = stop_workers();
    if (!busy.isEmpty()) {
        throw UserError(QStringLiteral("The company cannot be switched while %1 is still running. "
                                       "Wait for it to finish, then try again.")
                            .arg(busy.join(QStringLiteral(", "))));
    }
    // A failure here leaves the old window as it was.
    MainWindow* fresh = open(std::move(next));
    fresh->show();
    // Asks the new window for its database, because next was moved from above.
    retire(fresh->db());
    return fresh;
}

void CompanySwitch::release(const Database& old_db, const Database& next_db)
{
    // The same file stays open for the new window.
    if (old_db.path() == next_db.path())
        return;
    try {
        old_db.close_all();
    } catch (const std::exception& e) {
        qInfo().noquote() << "old company not closed:" << error_text(e);
    }
}
