#include "ui/migration/migration_page.h"

#include "core/migration/migrator.h"
#include "core/platform/date_format.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString MIGRATION_PERMISSION = QStringLiteral("edit_accounts");

} // namespace

MigrationPage::MigrationPage(const CompanySession& session_, QWidget* parent, Seams seams)
    : ScreenPage(parent), session(session_), seams_(std::move(seams))
{
    build_ui();
    refresh();
    apply_permissions();
}

void MigrationPage::build_ui()
{
    QVBoxLayout* root = page_parts::titled_column(this, QStringLiteral("Book Migration"),
                                                  QStringLiteral("Import groups + ledger master + opening balances "
                                                                 "from Tally, Zoho Books, QuickBooks, or a prepared "
                                                                 "Excel chart of accounts."),
                                                  0);

    QHBoxLayout* launch = page_parts::card_row(root, QMargins(20, 14, 20, 14), 14);
    auto* explain = new QLabel(QStringLiteral(
        "Run a migration when this company is empty (no posted vouchers). Historical transactions stay in your old "
        "system; reports here start from the post-migration opening balances."));
    explain->setWordWrap(true);
    explain->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                           QStringLiteral("; font-size:11px;"));
    launch->addWidget(explain, 1);
    launch_btn_ = new QPushButton(QStringLiteral("Launch migration wizard"));
    launch_btn_->setObjectName(QStringLiteral("btn_primary"));
    launch_btn_->setFixedHeight(36);
    connect(launch_btn_, &QPushButton::clicked, this, [this] { launch_wizard(); });
    launch->addWidget(launch_btn_);

    QVBoxLayout* hist = page_parts::card_column(root, QMargins(20, 14, 20, 14), 8, 1);
    auto* heading = new QLabel(QStringLiteral("Past migration runs"));
    heading->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                           QStringLiteral("; font-size:11px; font-weight:bold;"));
    hist->addWidget(heading);
    history_table = new record_table::RecordTable({QStringLiteral("Started"), QStringLiteral("Source"),
                                                    QStringLiteral("File"), QStringLiteral("Status"),
                                                    QStringLiteral("Counts"), QStringLiteral("Errors")});
    history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    history_table->verticalHeader()->setDefaultSectionSize(36);
    // Newest run on top until the user sorts by another column.
    history_table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    table_utils::make_sortable(history_table);
    hist->addWidget(history_table, 1);
}

QString MigrationPage::counts_summary(const QString& counts_text)
{
    QJsonObject counts;
    if (!counts_text.isEmpty()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(counts_text.toUtf8(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return counts_text;
        counts = doc.object();
    }
    const auto figure = [&](const char* key) {
        const QJsonValue v = counts.value(QLatin1String(key));
        return v.isUndefined() || v.isNull() ? QStringLiteral("0") : v.toVariant().toString();
    };
    // A voucher run adds vouchers only: its figures are those.
    if (counts.contains(QLatin1String("vouchers_added"))) {
        QString text = figure("vouchers_added") + QStringLiteral(" vouchers");
        if (counts.value(QLatin1String("duplicate")).toInt() > 0)
            text += QStringLiteral(" · ") + figure("duplicate") + QStringLiteral(" already in the books");
        return text;
    }
    return figure("groups_added") + QStringLiteral(" groups · ") + figure("ledgers_added") + QStringLiteral(" ledgers");
}

void MigrationPage::refresh()
{
    using migration::MigrationRun;
    const QVector<MigrationRun> runs = migration::Migrator(session).history();
    history_table->show_rows(
        record_table::RowsOf<MigrationRun>(runs)
            // Stored in UTC; shown in local time, to the minute.
            .text([](const MigrationRun& run) { return date_format::local_time_text(run.started_at).left(16); })
            .text([](const MigrationRun& run) {
                return run.source_label.isEmpty() ? run.source_type : run.source_label;
            })
            .text([](const MigrationRun& run) { return run.file_name; })
            .text([](const MigrationRun& run) { return run.status; })
            .text([](const MigrationRun& run) { return counts_summary(run.counts.value_or(QString())); })
            .text([](const MigrationRun& run) { return run.error_log.left(120); }));
}

void MigrationPage::act_for(const Actor& actor)
{
    session = session.acting_for(actor);
    apply_permissions();
}

void MigrationPage::apply_permissions()
{
    if (launch_btn_)
        launch_btn_->setEnabled(session.actor.can(MIGRATION_PERMISSION));
}

void MigrationPage::launch_wizard()
{
    if (!session.actor.can(MIGRATION_PERMISSION))
        return;
    auto* wizard = new MigrationWizard(session, this, seams_.wizard);
    connect(wizard, &MigrationWizard::completed, this, [this](qint64) { refresh(); });
    if (seams_.run_wizard)
        seams_.run_wizard(*wizard);
    else
        wizard->exec();
    // An abandoned pull may still be winding down on its worker; the runner
    // lets its thread end on its own and drops what it reports.
    wizard->deleteLater();
}
