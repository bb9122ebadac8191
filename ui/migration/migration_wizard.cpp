#include "ui/migration/migration_wizard.h"

#include "core/books/fy_manager.h"
#include "core/migration/tally_http.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/theme.h"
#include "ui/reports/report_base.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString TALLY_HTTP = QStringLiteral("TALLY_HTTP");


} // namespace

const QVector<MigrationWizard::Source>& MigrationWizard::SOURCES()
{
    static const QVector<Source> sources = {
        {TALLY_HTTP, QStringLiteral("Tally — live via HTTP"),
         QStringLiteral("Pulls ledgers + vouchers directly from a running Tally Prime / ERP 9 (release 5+). One-time "
                        "setup in Tally: F1 → Settings → Connectivity → HTTP-XML server ON, port 9000.")},
        {QStringLiteral("TALLY_XML"), QStringLiteral("Tally XML"),
         QStringLiteral("Tally Prime / ERP 9 master export (List of Accounts → Alt+E → XML). Chart of accounts only — "
                        "no vouchers.")},
        {QStringLiteral("EXCEL_COA"), QStringLiteral("Excel chart of accounts"),
         QStringLiteral("User-prepared spreadsheet with groups + ledger master")},
        {QStringLiteral("CLOUD_CSV"), QStringLiteral("Zoho Books / QuickBooks CSV"),
         QStringLiteral("Chart-of-accounts CSV from a cloud accounting app")},
    };
    return sources;
}

MigrationWizard::MigrationWizard(const CompanySession& session_, QWidget* parent, Seams seams)
    : QDialog(parent), session(session_), migrator(session), tally_host(migration::tally_http::DEFAULT_HOST),
      tally_port(migration::tally_http::DEFAULT_PORT), actor_(session.actor), seams_(std::move(seams))
{
    setWindowTitle(QStringLiteral("Book Migration"));
    setMinimumSize(720, 560);
    setModal(true);
    build_ui();
}

MigrationWizard::~MigrationWizard()
{
    // An apply is never cut short; a probe or read just stops mattering.
    if (work_ == Work::Apply)
        job_.wait();
    else if (job_)
        job_.cancel();
}

void MigrationWizard::build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 18);
    root->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Migrate from another system"));
    title->setStyleSheet(QStringLiteral("font-size:16px; font-weight:bold; color:") + theme::at("text_primary") +
                         QLatin1Char(';'));
    root->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral(
        "Imports groups + ledger master + opening balances. Historical transactions stay in your old system; reports "
        "in this app start from the post-migration opening balances."));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("font-size:11px; color:") + theme::at("text_secondary") + QLatin1Char(';'));
    root->addWidget(subtitle);

    stack_pages = new QStackedWidget;
    stack_pages->addWidget(build_step_source());
    stack_pages->addWidget(build_step_file());
    preview_step_ = new MigrationPreviewStep;
    preview_summary = preview_step_->summary;
    preview_table = preview_step_->table;
    warnings_box = preview_step_->warnings;
    stack_pages->addWidget(preview_step_);
    done_step_ = new MigrationDoneStep;
    done_lbl_label = done_step_->done_lbl;
    done_detail = done_step_->detail;
    stack_pages->addWidget(done_step_);
    stack_pages->setCurrentIndex(0);
    root->addWidget(stack_pages, 1);

    foot_ = new QFrame;
    auto* foot = new QHBoxLayout(foot_);
    foot->setContentsMargins(0, 0, 0, 0);
    back_btn = new QPushButton(QStringLiteral("← Back"));
    connect(back_btn, &QPushButton::clicked, this, [this] { go_back(); });
    foot->addWidget(back_btn);
    busy_lbl = new QLabel;
    busy_lbl->setStyleSheet(QStringLiteral("font-size:11px; color:") + theme::at("text_secondary") + QLatin1Char(';'));
    foot->addWidget(busy_lbl);
    foot->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel_btn, &QPushButton::clicked, this, [this] { reject(); });
    foot->addWidget(cancel_btn);
    next_btn = new QPushButton(QStringLiteral("Next →"));
    next_btn->setObjectName(QStringLiteral("btn_primary"));
    connect(next_btn, &QPushButton::clicked, this, [this] { go_next(); });
    foot->addWidget(next_btn);
    root->addWidget(foot_);

    update_nav();
}

QFrame* MigrationWizard::build_step_source()
{
    auto* page = new QFrame;
    QVBoxLayout* lay = migration_steps::step_column(page, QStringLiteral("1. Pick the source format"), 10);
    src_group = new QButtonGroup(this);
    src_group->setExclusive(true);
    for (const Source& s : SOURCES()) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("card"));
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(14, 10, 14, 10);
        auto* radio = new QRadioButton(s.title);
        radio->setObjectName(s.code);
        radio->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold;"));
        src_group->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, [this, code = s.code](bool on) {
            if (on)
                on_source_pick(code);
        });
        cl->addWidget(radio);
        auto* desc = new QLabel(s.description);
        desc->setWordWrap(true);
        desc->setContentsMargins(24, 0, 0, 0);
        desc->setStyleSheet(QStringLiteral("font-size:11px; color:") + theme::at("text_secondary") + QLatin1Char(';'));
        cl->addWidget(desc);
        lay->addWidget(card);
    }
    lay->addStretch();
    return page;
}

QFrame* MigrationWizard::build_step_file()
{
    auto* page = new QFrame;
    QVBoxLayout* lay = migration_steps::step_column(page, QStringLiteral("2. Configure source"), 10);
    step_file_stack = new QStackedWidget;
    file_picker_ = new MigrationFilePicker(seams_.choose_file);
    connect(file_picker_, &MigrationFilePicker::picked, this, [this](const QString& path) { on_file_picked(path); });
    drop_zone = file_picker_->drop;
    file_label = file_picker_->file_label;
    step_file_stack->addWidget(file_picker_);

    // From starts the company's current financial year, as on the report pages.
    const QDate now = today();
    const QDate from = report_ui::fy_start(fy_manager::company_fy_start(session.db, session.company_id), now);
    tally_panel_ = new TallyConnectPanel(tally_host, tally_port, from, now);
    connect(tally_panel_, &TallyConnectPanel::probe_requested, this, [this] { on_probe_tally(); });
    connect(tally_panel_, &TallyConnectPanel::company_picked, this,
            [this](const QString& name) { on_company_pick(name); });
    connect(tally_panel_, &TallyConnectPanel::dates_changed, this, [this] { on_date_change(); });
    tally_host_edit = tally_panel_->host_edit;
    tally_port_edit = tally_panel_->port_edit;
    tally_probe_btn = tally_panel_->probe_btn;
    tally_probe_status = tally_panel_->probe_status;
    tally_company_combo = tally_panel_->company_combo;
    tally_from_edit = tally_panel_->from_edit;
    tally_to_edit = tally_panel_->to_edit;
    step_file_stack->addWidget(tally_panel_);
    lay->addWidget(step_file_stack, 1);
    return page;
}

void MigrationWizard::on_source_pick(const QString& code) { source_type_ = code; }

void MigrationWizard::on_file_picked(const QString& path)
{
    file_path = path;
    file_picker_->show_picked(path);
}

void MigrationWizard::on_probe_tally()
{
    if (busy())
        return;
    QString error;
    const auto endpoint = tally_panel_->endpoint(&error);
    if (!endpoint) {
        tell(QMessageBox::Warning, QStringLiteral("Bad port"), error);
        return;
    }
    const QString host = endpoint->first;
    const int port = endpoint->second;
    tally_panel_->show_probing();
    run_work(
        Work::Probe, QStringLiteral("Probing Tally at %1:%2…").arg(host).arg(port), QStringLiteral("the Tally probe"),
        [host, port](const CancelToken& token) {
            return migration::tally_http::list_companies(host, port, 10, &token);
        },
        [this, host, port](JobOutcome<QStringList> outcome) {
            tally_probe_btn->setEnabled(true);
            if (!outcome.ok()) {
                tally_panel_->show_failure(outcome.error);
                tally_company.clear();
                return;
            }
            tally_host = host;
            tally_port = port;
            show_probe_names(*outcome.value);
        });
}

void MigrationWizard::show_probe_names(const QStringList& names)
{
    if (!tally_panel_->show_companies(names)) {
        tally_company.clear();
        return;
    }
    on_company_pick(tally_company_combo->currentText());
    on_date_change();
}

void MigrationWizard::on_company_pick(const QString& name) { tally_company = name.trimmed(); }

void MigrationWizard::on_date_change()
{
    tally_from = tally_from_edit->date();
    tally_to = tally_to_edit->date();
}

bool MigrationWizard::do_parse_and_validate()
{
    static const QStringList known = {QStringLiteral("EXCEL_COA"), QStringLiteral("TALLY_XML"),
                                      QStringLiteral("CLOUD_CSV"), QStringLiteral("TALLY_HTTP")};
    const QString source = source_type_;
    if (!known.contains(source)) {
        tell(QMessageBox::Critical, QStringLiteral("Internal"), QStringLiteral("Unknown source type ") + source);
        return false;
    }
    const migration_steps::SourceRequest request{source,
                                                 file_path,
                                                 tally_company,
                                                 tally_from.value_or(QDate()),
                                                 tally_to.value_or(QDate()),
                                                 tally_host,
                                                 tally_port};
    const bool live = source == TALLY_HTTP;
    const QString busy_text =
        live ? QStringLiteral("Pulling %1 from Tally…").arg(request.company) : QStringLiteral("Reading the file…");
    run_work(
        Work::Read, busy_text, QStringLiteral("reading the migration source"),
        [migrator = migrator, request](const CancelToken& token) {
            return migration_steps::read_source(migrator, request, token);
        },
        shown_or_told(QStringLiteral("Could not check the source"), &MigrationWizard::show_preview));
    return true;
}

void MigrationWizard::show_preview(const migration_steps::SourceRead& read)
{
    if (!read.payload) {
        tell(QMessageBox::Critical, QStringLiteral("Could not parse"), read.read_error);
        return;
    }
    payload = read.payload;
    validation = read.chart;
    vouch_validation = read.vouchers;
    if (vouch_validation)
        validation->warnings += vouch_validation->warnings;
    preview_step_->show_read(*payload, *validation, vouch_validation);
    preview_ok_ = validation->ok;
    stack_pages->setCurrentIndex(2);
    update_nav();
}

void MigrationWizard::do_apply()
{
    if (!payload || busy())
        return;
    run_work(
        Work::Apply, QStringLiteral("Applying the migration…"), QStringLiteral("the migration apply"),
        [migrator = migrator, payload = *this->payload, actor = actor_](const CancelToken&) {
            return migration_steps::apply(migrator, payload, actor);
        },
        shown_or_told(QStringLiteral("Migration failed"), &MigrationWizard::show_result));
}

void MigrationWizard::show_result(const migration_steps::ApplyOutcome& o)
{
    if (!o.error.isEmpty()) {
        tell(QMessageBox::Critical, QStringLiteral("Migration failed"), o.error);
        return;
    }
    const qint64 run_id = done_step_->show_outcome(o);
    emit completed(run_id);
    stack_pages->setCurrentIndex(3);
    update_nav();
}

void MigrationWizard::update_nav()
{
    const int idx = stack_pages->currentIndex();
    const bool idle = work_ == Work::None;
    back_btn->setEnabled(idle && idx > 0 && idx < 3);
    next_btn->setVisible(idx < 3);
    if (idx < 2) {
        next_btn->setText(QStringLiteral("Next →"));
        next_btn->setEnabled(idle);
    } else if (idx == 2) {
        next_btn->setText(preview_ok_ ? QStringLiteral("Apply migration") : QStringLiteral("(fix errors to apply)"));
        next_btn->setEnabled(idle && preview_ok_);
    }
    cancel_btn->setText(idx == 3 ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

void MigrationWizard::go_next()
{
    if (busy())
        return;
    switch (stack_pages->currentIndex()) {
    case 0: {
        if (source_type_.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick source"), QStringLiteral("Choose a source format first."));
            return;
        }
        // A live pull may run again on a company with vouchers: it then adds vouchers only.
        if (source_type_ != TALLY_HTTP) {
            try {
                migrator.check_target_compatible();
            } catch (const migration::MigrationError& e) {
                tell(QMessageBox::Warning, QStringLiteral("Cannot migrate"), e.message());
                return;
            }
        }
        step_file_stack->setCurrentIndex(source_type_ == TALLY_HTTP ? 1 : 0);
        stack_pages->setCurrentIndex(1);
        break;
    }
    case 1:
        if (source_type_ == TALLY_HTTP) {
            if (tally_company.isEmpty()) {
                tell(QMessageBox::Warning, QStringLiteral("Pick company"),
                     QStringLiteral("Probe Tally and select a company first."));
                return;
            }
            if (!tally_from || !tally_to) {
                tell(QMessageBox::Warning, QStringLiteral("Pick dates"),
                     QStringLiteral("Set a From and To date for the voucher pull."));
                return;
            }
        } else if (file_path.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick file"), QStringLiteral("Drop or browse to a source file."));
            return;
        }
        // Step 3 shows once the worker has filled the preview.
        do_parse_and_validate();
        break;
    case 2: do_apply(); break;
    default: break;
    }
    update_nav();
}

void MigrationWizard::go_back()
{
    if (busy())
        return;
    if (stack_pages->currentIndex() > 0)
        stack_pages->setCurrentIndex(stack_pages->currentIndex() - 1);
    update_nav();
}

void MigrationWizard::reject()
{
    switch (work_) {
    case Work::Apply:
        // Books half-written are worse than a short wait: close once it ends.
        close_when_done_ = true;
        cancel_btn->setEnabled(false);
        busy_lbl->setText(QStringLiteral("Finishing the migration before closing…"));
        return;
    case Work::Probe:
    case Work::Read:
        // Nothing was written; whatever the worker still brings is dropped.
        job_.cancel();
        end_work();
        break;
    case Work::None: break;
    }
    QDialog::reject();
}

void MigrationWizard::begin_work(Work kind, const QString& text)
{
    work_ = kind;
    busy_lbl->setText(text);
    stack_pages->setEnabled(false);
    update_nav();
}

void MigrationWizard::end_work()
{
    work_ = Work::None;
    busy_lbl->clear();
    stack_pages->setEnabled(true);
    update_nav();
}

void MigrationWizard::tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (seams_.message) {
        seams_.message(this, icon, title, text);
        return;
    }
    // Texts from sources and Tally are shown as they are, never as markup.
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QDate MigrationWizard::today() const { return seams_.today ? seams_.today() : date_format::local_today(); }
