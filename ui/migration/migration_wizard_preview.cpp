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
#include "ui/migration/migration_steps.h"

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

// Formats a count as currency; a missing or non-numeric value comes out as zero.
QString money(const QVariant& v) { return i18n::format_currency(v.toDouble()); }

// The whole style sheet of the findings box. setStyleSheet replaces what was there, so background
// and font size are repeated each time only the text colour changes.
QString box_style(const char* colour_key)
{
    return QStringLiteral("background:") + theme::at(QStringLiteral("bg_input")) + QStringLiteral("; color:") +
           theme::at(QString::fromLatin1(colour_key)) + QStringLiteral("; font-size:11px;");
}

} // namespace

namespace migration_preview {

// Returns rich text for a label: one line for the chart and, when vouchers were dry-run, a second
// after <br>. Text that comes from the source has to be escaped before it is joined in.
QString summary(const migration::Counts& chart, const std::optional<migration::Counts>& vouchers)
{
    const QString sep = QStringLiteral("  ·  ");
    // The source's groups, and how many of them the books lack: only those are added.
    const QVariant new_groups = count_value(chart, QStringLiteral("new_groups"));
    // The groups the file names, its ledgers' too: a sheet of ledgers alone
    // lists none of its own.
    QVariant groups = count_value(chart, QStringLiteral("groups_named"));
    // Tests for a missing key, not for zero: a groups_named of 0 is kept, and only its absence
    // falls back to "groups".
    if (!groups.isValid())
        groups = count_value(chart, QStringLiteral("groups"));
    // With 120 ledgers, 14 groups and 3 of them new this starts "120 ledger(s) in 14 group(s), 3
    // new". The new groups go through toInt, so a missing count reads 0 and not a blank.
    QString s = QStringLiteral("<b>") + count_value(chart, QStringLiteral("ledgers")).toString() +
                QStringLiteral(" ledger(s)</b> in <b>") + groups.toString() +
                QStringLiteral(" group(s)</b>, ") + QString::number(new_groups.toInt()) + QStringLiteral(" new") + sep +
                QStringLiteral("Opening Dr: ") +
                money(count_value(chart, QStringLiteral("opening_total_dr"))) + sep + QStringLiteral("Opening Cr: ") +
                money(count_value(chart, QStringLiteral("opening_total_cr"))) + sep + QStringLiteral("diff ") +
                money(count_value(chart, QStringLiteral("opening_diff")));
    if (!vouchers)
        return s;
    QStringList range = count_value(*vouchers, QStringLiteral("date_range")).toStringList();
    // Two empty strings stand in for an incomplete range, because range[0] and range[1] are read
    // below without another check.
    if (range.size() < 2)
        range = {QString(), QString()};
    auto types = count_value(*vouchers, QStringLiteral("by_type")).value<json_text::Members>();
    // Sorts a copy by type name, leaving the counts as they were, so the line reads the same
    // whatever order the dry run counted in. Sales 40 and Payment 12 become "Payment:12,
    // Sales:40".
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

// Warnings and parser notes are laid out first, and errors are then pushed in above them. The
// result carries the text and a flag that tells whether any error was found.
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
    // The heading must go in at 0 before the loop inserts at 1, since the loop relies on it being
    // there. Errors A and B with one warning give: heading, B, A, "WARNINGS:", the warning.
    if (!chart.errors.isEmpty()) {
        // Each error goes right under the heading, so the last one ends up first.
        lines.insert(0, QStringLiteral("ERRORS (must fix before applying):"));
        for (const QString& e : chart.errors)
            lines.insert(1, WIZARD_BULLET + e);
        // Only errors raise the flag; warnings and notes alone leave it down, and the box keeps
        // its warning colour.
        out.errors = true;
    }
    out.text = lines.isEmpty() ? QStringLiteral("No issues detected.") : lines.join(QLatin1Char('\n'));
    return out;
}

} // namespace migration_preview

// Does the slow part of step 3 on the worker: source to payload, then payload to dry-run results.
// It touches no widget; the outcome goes back to the dialog's thread for show_read.
migration_steps::SourceRead migration_steps::read_source(migration::Migrator migrator, const SourceRequest& request,
                                                        const CancelToken& token)
{
    SourceRead r;
    try {
        // The three file sources are matched by code and any other code goes to the Tally pull, so
        // a new file source needs its own branch before the last else. Only the pull is given the
        // token; a file parse runs to its end even when the work is abandoned.
        if (request.source == QLatin1String("EXCEL_COA"))
            r.payload = migration::parse_excel_coa(request.file);
        else if (request.source == QLatin1String("TALLY_XML"))
            r.payload = migration::tally_xml::parse_tally_xml(request.file);
        else if (request.source == QLatin1String("CLOUD_CSV"))
            r.payload = migration::parse_cloud_csv(request.file);
        else
            r.payload = migration::tally_http::pull(request.company, request.from, request.to, request.host,
                                                    request.port, migration::tally_http::DEFAULT_TIMEOUT, &token);
    } catch (const std::exception& e) {
        // A failed read returns at once with only the error set; without a payload there is
        // nothing to dry-run, and dereferencing it below would be invalid.
        r.read_error = error_text(e);
        return r;
    }
    // The dry runs write nothing; they read the company on this thread's own connection.
    r.chart = migrator.validate(*r.payload);
    // Without vouchers r.vouchers stays unset, which is what makes the summary stop after its
    // chart line.
    if (!r.payload->vouchers.isEmpty())
        r.vouchers = migrator.validate_vouchers(*r.payload);
    return r;
}

MigrationPreviewStep::MigrationPreviewStep(QWidget* parent) : QFrame(parent)
{
    QVBoxLayout* lay = migration_steps::step_column(this, QStringLiteral("3. Preview & confirm"), 8);
    summary = new QLabel;
    // Set outright because the summary is always markup; Qt need not guess the format from the
    // text.
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_primary")) +
                           QStringLiteral("; font-size:13px;"));
    lay->addWidget(summary);
    table = new record_table::RecordTable(
        {QStringLiteral("Ledger"), QStringLiteral("Group"), QStringLiteral("Opening"), QStringLiteral("Dr/Cr")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_utils::make_sortable(table);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(28);
    // The table takes the spare height, while the findings box below is held to 110 pixels and
    // scrolls when its text is longer.
    lay->addWidget(table, 1);
    warnings = new QPlainTextEdit;
    warnings->setReadOnly(true);
    warnings->setMaximumHeight(110);
    // The starting colour; show_read sets the style again for each read.
    warnings->setStyleSheet(box_style("warning"));
    lay->addWidget(warnings);
}

void MigrationPreviewStep::show_read(const migration::MigrationPayload& payload,
                                     const migration::ValidationResult& chart,
                                     const std::optional<migration::ValidationResult>& vouchers)
{
    // These figures come from the dry runs' counts and not from the table, which lists only the
    // first 200 ledgers: for a chart of 350 the summary still speaks of all 350. An unset voucher
    // result is passed on as nullopt.
    summary->setText(migration_preview::summary(chart.counts, vouchers ? std::optional(vouchers->counts) : std::nullopt));

    using migration::LedgerSpec;
    // Sorted by the amount, not by its formatted text.
    table->show_rows(record_table::RowsOf<LedgerSpec>(payload.ledgers.mid(0, SAMPLE_ROWS))
                         .text([](const LedgerSpec& l) { return l.name; })
                         .text([](const LedgerSpec& l) { return l.group_name; })
                         .number([](const LedgerSpec& l) { return l.opening_balance; },
                                 [](const LedgerSpec& l) { return i18n::format_currency(l.opening_balance); })
                         .text([](const LedgerSpec& l) { return l.opening_type; }));

    const migration_preview::Findings found = migration_preview::findings(chart, payload.notes);
    warnings->setPlainText(found.text);
    // Set on each read in both directions, so a source with errors turns the box to the danger
    // colour and a later one without them turns it back.
    warnings->setStyleSheet(box_style(found.errors ? "danger" : "warning"));
}
