// Step 2 of the migration wizard: the file picker of the file sources and the
// connection panel of a running Tally.

#include "ui/migration/migration_wizard.h"

#include "core/books/fy_manager.h"
#include "core/migration/tally_http.h"
#include "ui/kit/theme.h"
#include "ui/reports/report_base.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QFrame* MigrationWizard::_build_file_picker_page()
{
    auto* page = new QFrame;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    _drop = new DropZone(nullptr,
                         QStringLiteral("All migration files (*.xml *.xlsx *.xls *.csv);;Tally XML (*.xml);;Excel "
                                        "(*.xlsx *.xls);;CSV (*.csv);;All Files (*)"),
                         QStringLiteral("Tally XML  ·  Excel  ·  CSV"));
    if (seams_.choose_file)
        _drop->set_file_chooser(seams_.choose_file);
    connect(_drop, &DropZone::file_dropped, this, [this](const QString& path) { _on_file_picked(path); });
    lay->addWidget(_drop);
    _file_label = new QLabel;
    _file_label->setWordWrap(true);
    _file_label->setTextFormat(Qt::PlainText);
    _file_label->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                               QStringLiteral("; font-size:11px; padding:6px;"));
    lay->addWidget(_file_label);
    lay->addStretch();
    return page;
}

void MigrationWizard::_on_file_picked(const QString& path)
{
    _file_path = path;
    _file_label->setText(QStringLiteral("Selected: ") + path);
}

QFrame* MigrationWizard::_build_tally_connect_page()
{
    auto* page = new QFrame;
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    auto* hint = new QLabel(QStringLiteral("Tally must be running with the company loaded. The HTTP-XML server toggle "
                                           "is one-time:  F1 → Settings → Connectivity → HTTP-XML server ON, port "
                                           "9000."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") + QStringLiteral("; font-size:11px;"));
    lay->addWidget(hint);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Host:")));
    _tally_host_edit = new QLineEdit(_tally_host);
    _tally_host_edit->setPlaceholderText(QStringLiteral("Host (default: ") + migration::tally_http::DEFAULT_HOST +
                                         QLatin1Char(')'));
    _tally_host_edit->setFixedWidth(220);
    row->addWidget(_tally_host_edit);
    row->addWidget(new QLabel(QStringLiteral("Port:")));
    _tally_port_edit = new QLineEdit(QString::number(_tally_port));
    _tally_port_edit->setPlaceholderText(QStringLiteral("Port"));
    _tally_port_edit->setFixedWidth(80);
    row->addWidget(_tally_port_edit);
    _tally_probe_btn = new QPushButton(QStringLiteral("Probe Tally"));
    connect(_tally_probe_btn, &QPushButton::clicked, this, [this] { _on_probe_tally(); });
    row->addWidget(_tally_probe_btn);
    row->addStretch();
    lay->addLayout(row);

    _tally_probe_status = new QLabel(QStringLiteral("Not probed yet."));
    _tally_probe_status->setTextFormat(Qt::PlainText);
    // The client's sentences are long; cut off, the reason would be lost.
    _tally_probe_status->setWordWrap(true);
    set_probe_status(QStringLiteral("Not probed yet."), "text_secondary");
    lay->addWidget(_tally_probe_status);

    auto* form = new QFormLayout;
    _tally_company_combo = new QComboBox;
    _tally_company_combo->setEnabled(false);
    connect(_tally_company_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { _on_company_pick(name); });
    form->addRow(QStringLiteral("Company:"), _tally_company_combo);
    // The dates are set before their signals are wired: building records none.
    // From starts the company's current financial year, as on the report pages.
    const QDate now = today();
    _tally_from_edit =
        new QDateEdit(report_ui::fy_start(fy_manager::company_fy_start(session.db, session.company_id), now));
    _tally_from_edit->setCalendarPopup(true);
    _tally_from_edit->setEnabled(false);
    connect(_tally_from_edit, &QDateEdit::dateChanged, this, [this] { _on_date_change(); });
    form->addRow(QStringLiteral("From date:"), _tally_from_edit);
    _tally_to_edit = new QDateEdit(now);
    _tally_to_edit->setCalendarPopup(true);
    _tally_to_edit->setEnabled(false);
    connect(_tally_to_edit, &QDateEdit::dateChanged, this, [this] { _on_date_change(); });
    form->addRow(QStringLiteral("To date:"), _tally_to_edit);
    lay->addLayout(form);
    lay->addStretch();
    return page;
}

void MigrationWizard::set_probe_status(const QString& text, const QString& colour_key)
{
    _tally_probe_status->setText(text);
    _tally_probe_status->setStyleSheet(QStringLiteral("color:") + theme::at(colour_key) +
                                       QStringLiteral("; font-size:11px;"));
}

void MigrationWizard::_on_probe_tally()
{
    if (busy())
        return;
    QString host_text = _tally_host_edit->text();
    if (host_text.isEmpty())
        host_text = migration::tally_http::DEFAULT_HOST;
    const QString host = host_text.trimmed();
    QString port_text = _tally_port_edit->text();
    if (port_text.isEmpty())
        port_text = QString::number(migration::tally_http::DEFAULT_PORT);
    bool number = false;
    const qlonglong port = port_text.trimmed().toLongLong(&number);
    if (!number) {
        tell(QMessageBox::Warning, QStringLiteral("Bad port"), QStringLiteral("Port must be a number."));
        return;
    }
    if (port < 1 || port > 65535) {
        tell(QMessageBox::Warning, QStringLiteral("Bad port"), QStringLiteral("Port must be between 1 and 65535."));
        return;
    }

    _tally_probe_btn->setEnabled(false);
    _tally_probe_status->setText(QStringLiteral("Probing…"));
    run_work(
        Work::Probe, QStringLiteral("Probing Tally at %1:%2…").arg(host).arg(port), QStringLiteral("the Tally probe"),
        [host, port](const CancelToken& token) {
            return migration::tally_http::list_companies(host, int(port), 10, &token);
        },
        [this, host, port](JobOutcome<QStringList> outcome) {
            _tally_probe_btn->setEnabled(true);
            if (!outcome.ok()) {
                show_probe_failure(outcome.error);
                return;
            }
            _tally_host = host;
            _tally_port = int(port);
            show_probe_names(*outcome.value);
        });
}

void MigrationWizard::show_probe_failure(const QString& message)
{
    set_probe_status(QStringLiteral("Not reachable: ") + message, QStringLiteral("danger"));
    _tally_company_combo->setEnabled(false);
    _tally_company_combo->clear(); // empties _tally_company through its signal
    _tally_company.clear();
    _tally_from_edit->setEnabled(false);
    _tally_to_edit->setEnabled(false);
}

void MigrationWizard::show_probe_names(const QStringList& names)
{
    if (names.isEmpty()) {
        set_probe_status(QStringLiteral("Tally is up but no company is loaded. Open the source company in Tally, then "
                                        "probe again."),
                         QStringLiteral("warning"));
        // The list came from another host: Next must ask for a company this one lists.
        _tally_company_combo->setEnabled(false);
        _tally_company_combo->clear();
        _tally_company.clear();
        return;
    }
    set_probe_status(QStringLiteral("Connected — %1 company(s) loaded.").arg(names.size()), QStringLiteral("success"));
    _tally_company_combo->clear();
    _tally_company_combo->addItems(names);
    _tally_company_combo->setCurrentIndex(0);
    _tally_company_combo->setEnabled(true);
    _tally_from_edit->setEnabled(true);
    _tally_to_edit->setEnabled(true);
    _on_company_pick(_tally_company_combo->currentText());
    _on_date_change();
}

void MigrationWizard::_on_company_pick(const QString& name) { _tally_company = name.trimmed(); }

void MigrationWizard::_on_date_change()
{
    _tally_from = _tally_from_edit->date();
    _tally_to = _tally_to_edit->date();
}
