#pragma once
// The company a main window works on, and the switch to another one: the
// picker that chooses it, stopping the window's workers first, opening the
// next window and letting the old company's connections go.

#include "core/books/company_session.h"
#include "core/platform/company_hold.h"
#include "core/platform/database.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MainWindow;
class JobRunner;

// Held as long as a window works on the company; taken before the session
// reads the file.
struct CompanyHoldSlot {
    std::shared_ptr<const CompanyHold> hold;
};

// One open company as a window works on it: the session, and the hold that
// keeps other running copies of the program off the file.
struct CompanyContext : CompanyHoldSlot, CompanySession {
    // A missing tree or engine is made on db and company_id, and a missing
    // hold taken: a company open in another running copy of the program is
    // refused with CompanyFileError (open_elsewhere), before anything else.
    CompanyContext(Database db, qint64 company_id, std::shared_ptr<AccountTree> tree = {},
                   std::shared_ptr<VoucherEngine> engine = {}, std::shared_ptr<const CompanyHold> hold = {});
};

class CompanySwitch {
public:
    using Picker = std::function<std::optional<CompanyContext>(MainWindow&)>;

    explicit CompanySwitch(JobRunner& jobs) : jobs_(jobs) {}

    void set_picker(Picker picker) { picker_ = std::move(picker); }
    const Picker& picker() const { return picker_; }
    bool has_picker() const { return bool(picker_); }
    // The picker's choice; none without a picker or when cancelled.
    std::optional<CompanyContext> pick(MainWindow& window) const;

    void set_stop_bound(std::chrono::milliseconds bound) { stop_bound_ = bound; }
    // Stops the window's workers within the bound; the names of those still
    // running.
    QStringList stop_workers() const;

    // Stops the workers (a UserError naming those still running refuses the
    // switch and changes nothing), opens and shows the window `open` makes
    // for `next`, then hands that window's database to `retire` so the old
    // window can close. Returns the new window.
    MainWindow* run(CompanyContext next, const std::function<MainWindow*(CompanyContext)>& open,
                    const std::function<void(const Database& next_db)>& retire) const;

    // Closes the old company's connections unless the next company uses the
    // same file; a failure is only logged.
    static void release(const Database& old_db, const Database& next_db);

private:
    JobRunner& jobs_;
    Picker picker_;
    std::chrono::milliseconds stop_bound_{5000};
};
