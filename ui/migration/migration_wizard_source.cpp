// Step 2 of the migration wizard: the file picker of the file sources and the
// connection panel of a running Tally.

#include "ui/migration/migration_steps.h"

#include "core/migration/tally_http.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Installs a vertical layout on page with the heading as its first item and returns it, so the
// caller appends the step's own widgets below. The page must not have a layout yet, because Qt
// does not replace an existing one.
QVBoxLayout* migration_steps::step_column(QFrame* page, const QString& heading, int spacing)
{
    auto* lay = new QVBoxLayout(page);
    lay->setSpacing(spacing);
    auto* label = new QLabel(heading);
    label->setStyleSheet(QStringLiteral("font-size:12px; font-weight:bold; color:") + theme::at("accent") +
                         QLatin1Char(';'));
    lay->addWidget(label);
    return lay;
}

// Stacks the drop zone above a label for the chosen path. A dropped file goes straight out as
// picked, signal to signal; the label is not written on that path and changes only through
// show_picked.
MigrationFilePicker::MigrationFilePicker(const DropZone::FileChooser& choose_file, QWidget* parent) : QFrame(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    drop = new DropZone(nullptr,
                        QStringLiteral("All migration files (*.xml *.xlsx *.xls *.csv);;Tally XML (*.xml);;Excel "
                                       "(*.xlsx *.xls);;CSV (*.csv);;All Files (*)"),
                        QStringLiteral("Tally XML  ·  Excel  ·  CSV"));
    // An empty chooser is not handed on, so the drop zone keeps whatever it uses by default.
    if (choose_file)
        drop->set_file_chooser(choose_file);
    connect(drop, &DropZone::file_dropped, this, &MigrationFilePicker::picked);
    lay->addWidget(drop);
    file_label = new QLabel;
    file_label->setWordWrap(true);
    // A path may hold characters that Qt would take for markup, such as "<b>"; as plain text they
    // are shown literally.
    file_label->setTextFormat(Qt::PlainText);
    file_label->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                              QStringLiteral("; font-size:11px; padding:6px;"));
    lay->addWidget(file_label);
    lay->addStretch();
}

void MigrationFilePicker::show_picked(const QString& path) { file_label->setText(QStringLiteral("Selected: ") + path); }

// The panel only asks for a probe: the button emits probe_requested, and the result is shown
// through show_failure or show_companies. Company and dates start disabled and open only when
// show_companies receives at least one name.
TallyConnectPanel::TallyConnectPanel(const QString& host, int port, const QDate& from, const QDate& to,
                                     QWidget* parent)
    : QFrame(parent)
{
    auto* lay = new QVBoxLayout(this);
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
    host_edit = new QLineEdit(host);
    host_edit->setPlaceholderText(QStringLiteral("Host (default: ") + migration::tally_http::DEFAULT_HOST +
                                  QLatin1Char(')'));
    host_edit->setFixedWidth(220);
    row->addWidget(host_edit);
    row->addWidget(new QLabel(QStringLiteral("Port:")));
    port_edit = new QLineEdit(QString::number(port));
    port_edit->setPlaceholderText(QStringLiteral("Port"));
    port_edit->setFixedWidth(80);
    row->addWidget(port_edit);
    probe_btn = new QPushButton(QStringLiteral("Probe Tally"));
    connect(probe_btn, &QPushButton::clicked, this, &TallyConnectPanel::probe_requested);
    row->addWidget(probe_btn);
    row->addStretch();
    lay->addLayout(row);

    probe_status = new QLabel(QStringLiteral("Not probed yet."));
    probe_status->setTextFormat(Qt::PlainText);
    // The client's sentences are long; cut off, the reason would be lost.
    probe_status->setWordWrap(true);
    set_status(QStringLiteral("Not probed yet."), "text_secondary");
    lay->addWidget(probe_status);

    auto* form = new QFormLayout;
    company_combo = new QComboBox;
    company_combo->setEnabled(false);
    // Wired while the box is still empty, so every later change of text goes out as
    // company_picked, including the ones caused by clear() and by adding the first item.
    connect(company_combo, &QComboBox::currentTextChanged, this, &TallyConnectPanel::company_picked);
    form->addRow(QStringLiteral("Company:"), company_combo);
    // The dates are set before their signals are wired: building records none.
    from_edit = new QDateEdit(from);
    from_edit->setCalendarPopup(true);
    from_edit->setEnabled(false);
    connect(from_edit, &QDateEdit::dateChanged, this, &TallyConnectPanel::dates_changed);
    form->addRow(QStringLiteral("From date:"), from_edit);
    to_edit = new QDateEdit(to);
    to_edit->setCalendarPopup(true);
    to_edit->setEnabled(false);
    connect(to_edit, &QDateEdit::dateChanged, this, &TallyConnectPanel::dates_changed);
    form->addRow(QStringLiteral("To date:"), to_edit);
    lay->addLayout(form);
    lay->addStretch();
}

// colour_key is a key of the theme, not a colour. Each call replaces the label's whole style
// sheet, which is why the font size is repeated here.
void TallyConnectPanel::set_status(const QString& text, const QString& colour_key)
{
    probe_status->setText(text);
    probe_status->setStyleSheet(QStringLiteral("color:") + theme::at(colour_key) + QStringLiteral("; font-size:11px;"));
}

// Reads the fields as they stand, with the defaults for empty ones, and checks the port only. On
// failure it writes *error, which must not be null, and returns nothing; on success *error stays
// untouched. For example " 9000 " is trimmed and accepted, "90a" is not a number, and "70000" is
// out of range.
std::optional<std::pair<QString, int>> TallyConnectPanel::endpoint(QString* error) const
{
    QString host_text = host_edit->text();
    if (host_text.isEmpty())
        host_text = migration::tally_http::DEFAULT_HOST;
    const QString host = host_text.trimmed();
    QString port_text = port_edit->text();
    if (port_text.isEmpty())
        port_text = QString::number(migration::tally_http::DEFAULT_PORT);
    bool number = false;
    // Parsed as 64 bits, so that 5000000000 still counts as a number and gets the message about
    // the range instead of the one about digits.
    const qlonglong port = port_text.trimmed().toLongLong(&number);
    if (!number) {
        *error = QStringLiteral("Port must be a number.");
        return std::nullopt;
    }
    if (port < 1 || port > 65535) {
        *error = QStringLiteral("Port must be between 1 and 65535.");
        return std::nullopt;
    }
    // The range check above makes the narrowing to int lossless.
    return std::pair<QString, int>(host, int(port));
}

// Locks the button so that a second click cannot ask for another probe while one runs.
// show_failure and show_companies do not touch the button, so its state is up to the code that
// runs the probe.
void TallyConnectPanel::show_probing()
{
    probe_btn->setEnabled(false);
    probe_status->setText(QStringLiteral("Probing…"));
}

void TallyConnectPanel::show_failure(const QString& message)
{
    set_status(QStringLiteral("Not reachable: ") + message, QStringLiteral("danger"));
    company_combo->setEnabled(false);
    company_combo->clear(); // the company picked is emptied through its signal
    // The dates are locked but keep their values, so a later successful probe offers them again as
    // they were.
    from_edit->setEnabled(false);
    to_edit->setEnabled(false);
}

// Returns true only when there is a company to choose. Three names, for instance, give "3
// company(s) loaded", the first one selected and the dates open for editing.
bool TallyConnectPanel::show_companies(const QStringList& names)
{
    if (names.isEmpty()) {
        set_status(QStringLiteral("Tally is up but no company is loaded. Open the source company in Tally, then "
                                  "probe again."),
                   QStringLiteral("warning"));
        // The list came from another host: Next must ask for a company this one lists.
        company_combo->setEnabled(false);
        company_combo->clear();
        return false;
    }
    set_status(QStringLiteral("Connected — %1 company(s) loaded.").arg(names.size()), QStringLiteral("success"));
    // Without this the names of an earlier probe would stay in the list. Going from "A" to "B" and
    // "C", the box first reports an empty text and then "B".
    company_combo->clear();
    company_combo->addItems(names);
    company_combo->setCurrentIndex(0);
    company_combo->setEnabled(true);
    from_edit->setEnabled(true);
    to_edit->setEnabled(true);
    return true;
}
