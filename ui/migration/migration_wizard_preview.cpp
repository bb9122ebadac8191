// Step 3 of the migration wizard: the source read into a payload, the dry
// runs of its chart and vouchers, and what they found.

#include "ui/migration/migration_wizard_preview.h"

#include "core/country/i18n.h"
#include "core/migration/cloud_csv.h"
#include "core/migration/excel_coa.h"
#include "core/migration/tally_pull.h"
#include "core/migration/tally_xml.h"
#include "core/platform/errors.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/migration/migration_wizard.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using migration::count_value;

namespace {

// The preview's sample of a large chart.
constexpr int SAMPLE_ROWS = 200;

QString money(const QVariant& v) { return i18n::format_currency(v.toDouble()); }

QString box_style(const char* colour_key)
{
    return QStringLiteral("background:") + theme::at(QStringLiteral("bg_input")) + QStringLiteral("; color:") +
           theme::at(QString::fromLatin1(colour_key)) + QStringLiteral("; font-size:11px;");
}

} // namespace

namespace migration_preview {

QString summary(const migration::Counts& chart, const std::optional<migration::Counts>& vouchers)
{
    const QString sep = QStringLiteral("  ·  ");
    // The source's groups, and how many of them the books lack: only those are added.
    const QVariant new_groups = count_value(chart, QStringLiteral("new_groups"));
    QString s = QStringLiteral("<b>") + count_value(chart, QStringLiteral("ledgers")).toString() +
                QStringLiteral(" ledger(s)</b> in <b>") + count_value(chart, QStringLiteral("groups")).toString() +
                QStringLiteral(" group(s)</b>, ") + QString::number(new_groups.toInt()) + QStringLiteral(" new") + sep +
                QStringLiteral("Opening Dr: ") +
                money(count_value(chart, QStringLiteral("opening_total_dr"))) + sep + QStringLiteral("Opening Cr: ") +
                money(count_value(chart, QStringLiteral("opening_total_cr"))) + sep + QStringLiteral("diff ") +
                money(count_value(chart, QStringLiteral("opening_diff")));
    if (!vouchers)
        return s;
    QStringList range = count_value(*vouchers, QStringLiteral("date_range")).toStringList();
    if (range.size() < 2)
        range = {QString(), QString()};
    auto types = count_value(*vouchers, QStringLiteral("by_type")).value<json_text::Members>();
    std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList type_list;
    for (const auto& [name, n] : types)
        type_list << name + QLatin1Char(':') + n.toString();
    // Names from the source are data, not markup.
    s += QStringLiteral("<br><b>") + count_value(*vouchers, QStringLiteral("vouchers")).toString() +
         QStringLiteral(" voucher(s)</b> (") + range[0].toHtmlEscaped() + QStringLiteral(" → ") +
         range[1].toHtmlEscaped() + QLatin1Char(')') + sep + type_list.join(QStringLiteral(", ")).toHtmlEscaped();
    return s;
}

Findings findings(const migration::ValidationResult& chart, const QStringList& notes)
{
    QStringList lines;
    if (!chart.warnings.isEmpty()) {
        lines << QStringLiteral("WARNINGS:");
        for (const QString& w : chart.warnings)
            lines << WIZARD_BULLET + w;
    }
    if (!notes.isEmpty()) {
        lines << QStringLiteral("PARSER NOTES:");
        for (const QString& n : notes)
            lines << WIZARD_BULLET + n;
    }
    Findings out;
    if (!chart.errors.isEmpty()) {
        // Each error goes right under the heading, so the last one ends up first.
        lines.insert(0, QStringLiteral("ERRORS (must fix before applying):"));
        for (const QString& e : chart.errors)
            lines.insert(1, WIZARD_BULLET + e);
        out.errors = true;
    }
    out.text = lines.isEmpty() ? QStringLiteral("No issues detected.") : lines.join(QLatin1Char('\n'));
    return out;
}

} // namespace migration_preview

struct MigrationWizard::PreviewRead {
    std::optional<migration::MigrationPayload> payload;
    QString read_error; // the reader's sentence; the payload is then absent
    migration::ValidationResult chart;
    std::optional<migration::ValidationResult> vouchers;
};

QFrame* MigrationWizard::_build_step_preview()
{
    auto* page = new QFrame;
    QVBoxLayout* lay = _step_column(page, QStringLiteral("3. Preview & confirm"), 8);
    _preview_summary = new QLabel;
    _preview_summary->setTextFormat(Qt::RichText);
    _preview_summary->setWordWrap(true);
    _preview_summary->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_primary")) +
                                    QStringLiteral("; font-size:13px;"));
    lay->addWidget(_preview_summary);
    _preview_table = new record_table::RecordTable(
        {QStringLiteral("Ledger"), QStringLiteral("Group"), QStringLiteral("Opening"), QStringLiteral("Dr/Cr")});
    _preview_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_utils::make_sortable(_preview_table);
    _preview_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _preview_table->verticalHeader()->setDefaultSectionSize(28);
    lay->addWidget(_preview_table, 1);
    _warnings_box = new QPlainTextEdit;
    _warnings_box->setReadOnly(true);
    _warnings_box->setMaximumHeight(110);
    _warnings_box->setStyleSheet(box_style("warning"));
    lay->addWidget(_warnings_box);
    return page;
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
    const QString file = _file_path;
    const QString company = _tally_company;
    const QDate from = _tally_from.value_or(QDate());
    const QDate to = _tally_to.value_or(QDate());
    const QString host = _tally_host;
    const int port = _tally_port;
    const bool live = source == QLatin1String("TALLY_HTTP");
    const QString busy_text =
        live ? QStringLiteral("Pulling %1 from Tally…").arg(company) : QStringLiteral("Reading the file…");
    run_work(
        Work::Read, busy_text, QStringLiteral("reading the migration source"),
        [migrator = migrator, source, file, company, from, to, host, port](const CancelToken& token) {
            PreviewRead r;
            try {
                if (source == QLatin1String("EXCEL_COA"))
                    r.payload = migration::parse_excel_coa(file);
                else if (source == QLatin1String("TALLY_XML"))
                    r.payload = migration::tally_xml::parse_tally_xml(file);
                else if (source == QLatin1String("CLOUD_CSV"))
                    r.payload = migration::parse_cloud_csv(file);
                else
                    r.payload = migration::tally_http::pull(company, from, to, host, port,
                                                            migration::tally_http::DEFAULT_TIMEOUT, &token);
            } catch (const std::exception& e) {
                r.read_error = error_text(e);
                return r;
            }
            // The dry runs write nothing; they read the company on this thread's own connection.
            r.chart = migrator.validate(*r.payload);
            if (!r.payload->vouchers.isEmpty())
                r.vouchers = migrator.validate_vouchers(*r.payload);
            return r;
        },
        shown_or_told(QStringLiteral("Could not check the source"), &MigrationWizard::show_preview));
    return true;
}

void MigrationWizard::show_preview(const PreviewRead& read)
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

    _preview_summary->setText(migration_preview::summary(
        _validation->counts, _vouch_validation ? std::optional(_vouch_validation->counts) : std::nullopt));

    using migration::LedgerSpec;
    // Sorted by the amount, not by its formatted text.
    _preview_table->show_rows(
        record_table::RowsOf<LedgerSpec>(_payload->ledgers.mid(0, SAMPLE_ROWS))
            .text([](const LedgerSpec& l) { return l.name; })
            .text([](const LedgerSpec& l) { return l.group_name; })
            .number([](const LedgerSpec& l) { return l.opening_balance; },
                    [](const LedgerSpec& l) { return i18n::format_currency(l.opening_balance); })
            .text([](const LedgerSpec& l) { return l.opening_type; }));

    const migration_preview::Findings found = migration_preview::findings(*_validation, _payload->notes);
    _warnings_box->setPlainText(found.text);
    _warnings_box->setStyleSheet(box_style(found.errors ? "danger" : "warning"));

    preview_ok_ = _validation->ok;
    _stack->setCurrentIndex(2);
    _update_nav();
}
