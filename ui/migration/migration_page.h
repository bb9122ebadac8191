#pragma once
// "Book Migration": the company's past migration runs, and the way into the
// migration wizard. The page itself migrates and writes nothing.

#include "core/books/account_tree.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "ui/kit/page.h"
#include "ui/migration/migration_wizard.h"

#include <functional>

class QPushButton;
namespace record_table {
class RecordTable;
}

class MigrationPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    struct Seams {
        // Runs the wizard until it is closed (modally by default).
        std::function<void(MigrationWizard& wizard)> run_wizard;
        // Handed to every wizard the page opens.
        MigrationWizard::Seams wizard;
    };

    explicit MigrationPage(const CompanySession& session, QWidget* parent = nullptr, Seams seams = {});

    // Rebuilds the table from the run history.
    void refresh() override;
    bool loads_when_built() const override { return true; }
    void act_for(const Actor& actor) override;
    // The wizard only for whom may change the chart.
    void apply_permissions() override;

    void launch_wizard();

    // The "Counts" cell of a run's counts text.
    static QString counts_summary(const QString& counts_text);

    record_table::RecordTable* history_table = nullptr;
    QPushButton* launch_button() const { return launch_btn_; }

    CompanySession session;

private:
    void build_ui();

    Seams seams_;
    QPushButton* launch_btn_ = nullptr;
};
