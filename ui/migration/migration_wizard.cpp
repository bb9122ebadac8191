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

const QVector<MigrationWizard::Source>& MigrationWizard::_SOURCES()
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
    : QDialog(parent), session(session_), migrator(session), _tally_host(migration::tally_http::DEFAULT_HOST),
      _tally_port(migration::tally_http::DEFAULT_PORT), actor_(session.actor), seams_(std::move(seams))
{
    setWindowTitle(QStringLiteral("Book Migration"));
    setMinimumSize(720, 560);
    setModal(true);
    _build_ui();
}

MigrationWizard::~MigrationWizard()
{
    // An apply is never cut short; a probe or read just stops mattering.
    if (work_ == Work::Apply)
        job_.wait();
    else if (job_)
        job_.cancel();
}

void MigrationWizard::_build_ui()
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

    _stack = new QStackedWidget;
    _stack->addWidget(_build_step_source());
    _stack->addWidget(_build_step_file());
    _preview_step = new MigrationPreviewStep;
    _preview_summary = _preview_step->summary;
    _preview_table = _preview_step->table;
    _warnings_box = _preview_step->warnings;
    _stack->addWidget(_preview_step);
    _done_step = new MigrationDoneStep;
    _done_lbl = _done_step->done_lbl;
    _done_detail = _done_step->detail;
    _stack->addWidget(_done_step);
    _stack->setCurrentIndex(0);
    root->addWidget(_stack, 1);

    _foot = new QFrame;
    auto* foot = new QHBoxLayout(_foot);
    foot->setContentsMargins(0, 0, 0, 0);
    _back_btn = new QPushButton(QStringLiteral("← Back"));
    connect(_back_btn, &QPushButton::clicked, this, [this] { _go_back(); });
    foot->addWidget(_back_btn);
    _busy_lbl = new QLabel;
    _busy_lbl->setStyleSheet(QStringLiteral("font-size:11px; color:") + theme::at("text_secondary") + QLatin1Char(';'));
    foot->addWidget(_busy_lbl);
    foot->addStretch();
    _cancel_btn = new QPushButton(QStringLiteral("Cancel"));
    connect(_cancel_btn, &QPushButton::clicked, this, [this] { reject(); });
    foot->addWidget(_cancel_btn);
    _next_btn = new QPushButton(QStringLiteral("Next →"));
    _next_btn->setObjectName(QStringLiteral("btn_primary"));
    connect(_next_btn, &QPushButton::clicked, this, [this] { _go_next(); });
    foot->addWidget(_next_btn);
    root->addWidget(_foot);

    _update_nav();
}

QFrame* MigrationWizard::_build_step_source()
{
    auto* page = new QFrame;
    QVBoxLayout* lay = migration_steps::step_column(page, QStringLiteral("1. Pick the source format"), 10);
    _src_group = new QButtonGroup(this);
    _src_group->setExclusive(true);
    for (const Source& s : _SOURCES()) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("card"));
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(14, 10, 14, 10);
        auto* radio = new QRadioButton(s.title);
        radio->setObjectName(s.code);
        radio->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold;"));
        _src_group->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, [this, code = s.code](bool on) {
            if (on)
                _on_source_pick(code);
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

QFrame* MigrationWizard::_build_step_file()
{
    auto* page = new QFrame;
    QVBoxLayout* lay = migration_steps::step_column(page, QStringLiteral("2. Configure source"), 10);
    _step_file_stack = new QStackedWidget;
    _file_picker = new MigrationFilePicker(seams_.choose_file);
    connect(_file_picker, &MigrationFilePicker::picked, this, [this](const QString& path) { _on_file_picked(path); });
    _drop = _file_picker->drop;
    _file_label = _file_picker->file_label;
    _step_file_stack->addWidget(_file_picker);

    // From starts the company's current financial year, as on the report pages.
    const QDate now = today();
    const QDate from = report_ui::fy_start(fy_manager::company_fy_start(session.db, session.company_id), now);
    _tally_panel = new TallyConnectPanel(_tally_host, _tally_port, from, now);
    connect(_tally_panel, &TallyConnectPanel::probe_requested, this, [this] { _on_probe_tally(); });
    connect(_tally_panel, &TallyConnectPanel::company_picked, this,
            [this](const QString& name) { _on_company_pick(name); });
    connect(_tally_panel, &TallyConnectPanel::dates_changed, this, [this] { _on_date_change(); });
    _tally_host_edit = _tally_panel->host_edit;
    _tally_port_edit = _tally_panel->port_edit;
    _tally_probe_btn = _tally_panel->probe_btn;
    _tally_probe_status = _tally_panel->probe_status;
    _tally_company_combo = _tally_panel->company_combo;
    _tally_from_edit = _tally_panel->from_edit;
    _tally_to_edit = _tally_panel->to_edit;
    _step_file_stack->addWidget(_tally_panel);
    lay->addWidget(_step_file_stack, 1);
    return page;
}

void MigrationWizard::_on_source_pick(const QString& code) { _source_type = code; }

void MigrationWizard::_on_file_picked(const QString& path)
{
    _file_path = path;
    _file_picker->show_picked(path);
}

void MigrationWizard::_on_probe_tally()
{
    if (busy())
        return;
    QString error;
    const auto endpoint = _tally_panel->endpoint(&error);
    if (!endpoint) {
        tell(QMessageBox::Warning, QStringLiteral("Bad port"), error);
        return;
    }
    const QString host = endpoint->first;
    const int port = endpoint->second;
    _tally_panel->show_probing();
    run_work(
        Work::Probe, QStringLiteral("Probing Tally at %1:%2…").arg(host).arg(port), QStringLiteral("the Tally probe"),
        [host, port](const CancelToken& token) {
            return migration::tally_http::list_companies(host, port, 10, &token);
        },
        [this, host, port](JobOutcome<QStringList> outcome) {
            _tally_probe_btn->setEnabled(true);
            if (!outcome.ok()) {
                _tally_panel->show_failure(outcome.error);
                _tally_company.clear();
                return;
            }
            _tally_host = host;
            _tally_port = port;
            show_probe_names(*outcome.value);
        });
}

void MigrationWizard::show_probe_names(const QStringList& names)
{
    if (!_tally_panel->show_companies(names)) {
        _tally_company.clear();
        return;
    }
    _on_company_pick(_tally_company_combo->currentText());
    _on_date_change();
}

void MigrationWizard::_on_company_pick(const QString& name) { _tally_company = name.trimmed(); }

void MigrationWizard::_on_date_change()
{
    _tally_from = _tally_from_edit->date();
    _tally_to = _tally_to_edit->date();
}

bool MigrationWizard::_do_parse_and_validate()
{
    static const QStringList known = {QStringLiteral("EXCEL_COA"), QStringLiteral("TALLY_XML"),
                                      QStringLiteral("CLOUD_CSV"), QStringLiteral("TALLY_HTTP")};
    const QString source = _source_type;
    if (!known.contains(source)) {
        tell(QMessageBox::Critical, QStringLiteral("Internal"), QStringLiteral("Unknown source type ") + source);
        return false;
    }
    const migration_steps::SourceRequest request{source,
                                                 _file_path,
                                                 _tally_company,
                                                 _tally_from.value_or(QDate()),
                                                 _tally_to.value_or(QDate()),
                                                 _tally_host,
                                                 _tally_port};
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
    _payload = read.payload;
    _validation = read.chart;
    _vouch_validation = read.vouchers;
    if (_vouch_validation)
        _validation->warnings += _vouch_validation->warnings;
    _preview_step->show_read(*_payload, *_validation, _vouch_validation);
    preview_ok_ = _validation->ok;
    _stack->setCurrentIndex(2);
    _update_nav();
}

void MigrationWizard::_do_apply()
{
    if (!_payload || busy())
        return;
    run_work(
        Work::Apply, QStringLiteral("Applying the migration…"), QStringLiteral("the migration apply"),
        [migrator = migrator, payload = *_payload, actor = actor_](const CancelToken&) {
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
    const qint64 run_id = _done_step->show_outcome(o);
    emit completed(run_id);
    _stack->setCurrentIndex(3);
    _update_nav();
}

void MigrationWizard::_update_nav()
{
    const int idx = _stack->currentIndex();
    const bool idle = work_ == Work::None;
    _back_btn->setEnabled(idle && idx > 0 && idx < 3);
    _next_btn->setVisible(idx < 3);
    if (idx < 2) {
        _next_btn->setText(QStringLiteral("Next →"));
        _next_btn->setEnabled(idle);
    } else if (idx == 2) {
        _next_btn->setText(preview_ok_ ? QStringLiteral("Apply migration") : QStringLiteral("(fix errors to apply)"));
        _next_btn->setEnabled(idle && preview_ok_);
    }
    _cancel_btn->setText(idx == 3 ? QStringLiteral("Close") : QStringLiteral("Cancel"));
}

void MigrationWizard::_go_next()
{
    if (busy())
        return;
    switch (_stack->currentIndex()) {
    case 0: {
        if (_source_type.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick source"), QStringLiteral("Choose a source format first."));
            return;
        }
        // A live pull may run again on a company with vouchers: it then adds vouchers only.
        if (_source_type != TALLY_HTTP) {
            try {
                migrator.check_target_compatible();
            } catch (const migration::MigrationError& e) {
                tell(QMessageBox::Warning, QStringLiteral("Cannot migrate"), e.message());
                return;
            }
        }
        _step_file_stack->setCurrentIndex(_source_type == TALLY_HTTP ? 1 : 0);
        _stack->setCurrentIndex(1);
        break;
    }
    case 1:
        if (_source_type == TALLY_HTTP) {
            if (_tally_company.isEmpty()) {
                tell(QMessageBox::Warning, QStringLiteral("Pick company"),
                     QStringLiteral("Probe Tally and select a company first."));
                return;
            }
            if (!_tally_from || !_tally_to) {
                tell(QMessageBox::Warning, QStringLiteral("Pick dates"),
                     QStringLiteral("Set a From and To date for the voucher pull."));
                return;
            }
        } else if (_file_path.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Pick file"), QStringLiteral("Drop or browse to a source file."));
            return;
        }
        // Step 3 shows once the worker has filled the preview.
        _do_parse_and_validate();
        break;
    case 2: _do_apply(); break;
    default: break;
    }
    _update_nav();
}

void MigrationWizard::_go_back()
{
    if (busy())
        return;
    if (_stack->currentIndex() > 0)
        _stack->setCurrentIndex(_stack->currentIndex() - 1);
    _update_nav();
}

void MigrationWizard::reject()
{
    switch (work_) {
    case Work::Apply:
        // Books half-written are worse than a short wait: close once it ends.
        close_when_done_ = true;
        _cancel_btn->setEnabled(false);
        _busy_lbl->setText(QStringLiteral("Finishing the migration before closing…"));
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
    _busy_lbl->setText(text);
    _stack->setEnabled(false);
    _update_nav();
}

void MigrationWizard::end_work()
{
    work_ = Work::None;
    _busy_lbl->clear();
    _stack->setEnabled(true);
    _update_nav();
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
