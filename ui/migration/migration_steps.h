#pragma once
// The pages of the migration wizard's steps 2 to 4 and the work behind them,
// each with its own face: the file picker and the Tally connection panel of
// step 2 (migration_wizard_source.cpp), the preview of step 3 and the read
// with its dry runs (migration_wizard_preview.cpp), the result page of step 4
// and the apply (migration_wizard_apply.cpp). The wizard holds them, runs
// their work on its worker and moves between them; they know nothing of it.

#include "core/migration/migrator.h"
#include "core/migration/payload.h"
#include "core/platform/actor.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/job_runner.h"

#include <QDate>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace record_table {
class RecordTable;
}

// Marks an entry of the wizard's finding and result lists.
inline const QString WIZARD_BULLET = QStringLiteral("  • ");

namespace migration_steps {

// A step's page: its column, `spacing` apart, under the step's heading.
QVBoxLayout* step_column(QFrame* page, const QString& heading, int spacing);

// What step 3 read: the payload and the dry runs of its chart and vouchers.
struct SourceRead {
    std::optional<migration::MigrationPayload> payload;
    QString read_error; // the reader's sentence; the payload is then absent
    migration::ValidationResult chart;
    std::optional<migration::ValidationResult> vouchers;
};

// Where step 3 reads from: a file of `source`'s kind, or a running Tally.
struct SourceRequest {
    QString source;
    QString file;
    QString company;
    QDate from;
    QDate to;
    QString host;
    int port = 0;
};

// Reads the source and runs the dry runs on this thread's connection; writes
// nothing. A reader's failure is kept in read_error.
SourceRead read_source(migration::Migrator migrator, const SourceRequest& request, const CancelToken& token);

// What step 4's apply did.
struct ApplyOutcome {
    bool chart_skipped = false;
    std::optional<migration::ApplyResult> chart;
    std::optional<migration::ApplyResult> vouchers;
    QString error; // the failed apply's sentence; nothing to show then
};

// The apply: a company with vouchers, or a chart this source already brought
// in, gets the vouchers only.
ApplyOutcome apply(migration::Migrator migrator, const migration::MigrationPayload& payload, const Actor& actor);

} // namespace migration_steps

// Step 2 for a file source: a drop zone and the file picked.
class MigrationFilePicker : public QFrame {
    Q_OBJECT
public:
    // `choose_file` replaces the drop zone's open-file dialog when set.
    explicit MigrationFilePicker(const DropZone::FileChooser& choose_file, QWidget* parent = nullptr);

    void show_picked(const QString& path);

    DropZone* drop = nullptr;
    QLabel* file_label = nullptr;

signals:
    void picked(const QString& path);
};

// Step 2 for a running Tally: host and port, the probe and its verdict, the
// company and the voucher dates. The dates start disabled, the company list
// empty.
class TallyConnectPanel : public QFrame {
    Q_OBJECT
public:
    TallyConnectPanel(const QString& host, int port, const QDate& from, const QDate& to, QWidget* parent = nullptr);

    // The host and port typed (the defaults for empty fields); none after
    // putting what is wrong in `error`.
    std::optional<std::pair<QString, int>> endpoint(QString* error) const;
    void set_status(const QString& text, const QString& colour_key);
    void show_probing();
    // An unreachable Tally: the company list emptied and the dates disabled.
    void show_failure(const QString& message);
    // The companies a probe found; false when Tally had none loaded.
    bool show_companies(const QStringList& names);

    QLineEdit* host_edit = nullptr;
    QLineEdit* port_edit = nullptr;
    QPushButton* probe_btn = nullptr;
    QLabel* probe_status = nullptr;
    QComboBox* company_combo = nullptr;
    QDateEdit* from_edit = nullptr;
    QDateEdit* to_edit = nullptr;

signals:
    void probe_requested();
    void company_picked(const QString& name);
    void dates_changed();
};

// Step 3: the summary, a sample of the chart's ledgers and the findings.
class MigrationPreviewStep : public QFrame {
    Q_OBJECT
public:
    explicit MigrationPreviewStep(QWidget* parent = nullptr);

    void show_read(const migration::MigrationPayload& payload, const migration::ValidationResult& chart,
                   const std::optional<migration::ValidationResult>& vouchers);

    QLabel* summary = nullptr;
    record_table::RecordTable* table = nullptr;
    QPlainTextEdit* warnings = nullptr;
};

// Step 4: what the apply did.
class MigrationDoneStep : public QFrame {
    Q_OBJECT
public:
    explicit MigrationDoneStep(QWidget* parent = nullptr);

    // The run the result reports.
    qint64 show_outcome(const migration_steps::ApplyOutcome& outcome);

    QLabel* done_lbl = nullptr;
    QPlainTextEdit* detail = nullptr;
};
