// Step 4 of the migration wizard: the apply (the only write) and its result.

#include "ui/migration/migration_wizard_apply.h"

#include "core/country/i18n.h"
#include "core/platform/errors.h"
#include "ui/kit/theme.h"
#include "ui/migration/migration_steps.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using migration::count_value;

namespace {

// `entries` under `heading`, the first `cap` of them and a line for the rest.
void add_capped(QStringList& out, const QString& heading, const QStringList& entries, int cap)
{
    // An empty list adds nothing, not even its heading, so callers pass every list without testing
    // it first.
    if (entries.isEmpty())
        return;
    // The empty string puts a blank line before the block. The heading's %1 takes the full count,
    // not the capped one: 25 entries with a cap of 20 give "(25)", 20 bullets and "... and 5
    // more".
    out << QString() << heading.arg(entries.size());
    for (const QString& e : entries.mid(0, cap))
        out << WIZARD_BULLET + e;
    if (entries.size() > cap)
        out << QStringLiteral("  ... and %1 more").arg(entries.size() - cap);
}

// The uncapped form for warnings and errors. The heading is added as it stands, so unlike in
// add_capped it must hold no %1.
void add_all(QStringList& out, const QString& heading, const QStringList& entries)
{
    if (entries.isEmpty())
        return;
    out << QString() << heading;
    for (const QString& e : entries)
        out << WIZARD_BULLET + e;
}

// The count as a whole number; a value that does not convert to a number prints as 0, so the line
// still shows.
QString figure(const migration::Counts& counts, const char* key)
{
    return QString::number(count_value(counts, QString::fromLatin1(key)).toLongLong());
}

// "Cash: ₹ 25,000.00 Dr" for each opening the books did not take.
QStringList openings_left_out_texts(const migration::Counts& counts)
{
    QStringList out;
    // Each entry is expected to hold a Members list. An entry of another type converts to an empty
    // one and still gets a line, with "(no name)" and a dash, so the number of lines always equals
    // the number of entries.
    for (const QVariant& entry : count_value(counts, QStringLiteral("openings_left_out")).toList()) {
        const json_text::Members m = entry.value<json_text::Members>();
        const auto field = [&](const char* key) { return migration::count_value(m, QString::fromLatin1(key)); };
        const QString name = field("ledger").toString();
        const QVariant amount = field("amount");
        // A null amount shows as a dash, so that it can't be read as a real opening of zero.
        out << (name.isEmpty() ? QStringLiteral("(no name)") : name) + QStringLiteral(": ")
                   + (amount.isNull() ? QStringLiteral("\u2014") : i18n::format_currency(amount.toDouble()))
                   + QLatin1Char(' ') + field("side").toString();
    }
    return out;
}

} // namespace

namespace migration_result {

// Builds the text block by block. The chart and voucher blocks depend only on their own optional,
// so a result with just one of them still reads properly.
QStringList lines(const std::optional<migration::ApplyResult>& chart,
                  const std::optional<migration::ApplyResult>& vouchers, bool chart_skipped)
{
    QStringList out;
    // A chart result takes precedence over chart_skipped. With neither, as when the chart apply
    // threw, no chart line is written at all.
    if (chart) {
        const migration::Counts& c = chart->counts;
        out << QStringLiteral("Groups added:   ") + figure(c, "groups_added")
            << QStringLiteral("Ledgers added:  ") + figure(c, "ledgers_added");
        // The two "added" lines always show, even at 0; this one appears only when some ledger was
        // updated.
        if (count_value(c, QStringLiteral("ledgers_updated")).toLongLong() > 0)
            out << QStringLiteral("Ledgers updated: ") + figure(c, "ledgers_updated");
        // The books' figure, the one the trial balance shows; what the file
        // held and the books did not take is listed under it.
        const QStringList left_out = openings_left_out_texts(c);
        // The wording after the figure depends on left_out: when it has entries, the line points
        // to the list that add_capped writes further down, so that list has to stay below this
        // line.
        out << QStringLiteral("Opening diff:   ") +
                   i18n::format_currency(count_value(c, QStringLiteral("opening_diff")).toDouble()) +
                   (left_out.isEmpty() ? QStringLiteral(" in the books")
                                       : QStringLiteral(" in the books, without the openings not carried below"));
        add_capped(out, QStringLiteral("Ledger rows skipped (%1):"),
                   count_value(c, QStringLiteral("skipped")).toStringList(), 20);
        add_capped(out, QStringLiteral("Openings not carried (%1):"), left_out, 20);
        add_all(out, QStringLiteral("Warnings:"), count_value(c, QStringLiteral("warnings")).toStringList());
        add_all(out, QStringLiteral("Errors during ledger apply:"), chart->errors);
    } else if (chart_skipped) {
        out << QStringLiteral("Chart of accounts skipped (re-run — already in place).");
    }
    // Set only when the payload had vouchers and their apply returned. A run that brings in just a
    // chart shows no voucher block instead of a row of zeros.
    if (vouchers) {
        const migration::Counts& v = vouchers->counts;
        out << QString() << QStringLiteral("Vouchers in payload:  ") + figure(v, "vouchers_in_payload")
            << QStringLiteral("Vouchers added:       ") + figure(v, "vouchers_added")
            << QStringLiteral("Duplicates skipped:   ") + figure(v, "duplicate");
        add_capped(out, QStringLiteral("Vouchers skipped (%1):"),
                   count_value(v, QStringLiteral("skipped")).toStringList(), 30);
        add_all(out, QStringLiteral("Errors during voucher apply:"), vouchers->errors);
    }
    return out;
}

qint64 reported_run(const std::optional<migration::ApplyResult>& chart,
                    const std::optional<migration::ApplyResult>& vouchers)
{
    // A run_id of 0 means no run to report. With chart run 12 and voucher run 13 the answer is 13;
    // with a voucher run of 0 it falls back to 12.
    if (vouchers && vouchers->run_id != 0)
        return vouchers->run_id;
    return chart ? chart->run_id : 0;
}

} // namespace migration_result

// Runs on the worker, so it touches no widget and hands everything back in the outcome.
migration_steps::ApplyOutcome migration_steps::apply(migration::Migrator migrator,
                                                    const migration::MigrationPayload& payload, const Actor& actor)
{
    ApplyOutcome o;
    // Asked before anything is written, so the flag describes the books as this run found them and
    // not the chart it is about to add.
    o.chart_skipped = migrator.chart_in_place(payload);
    try {
        if (!o.chart_skipped)
            o.chart = migrator.apply(payload, actor);
        // Vouchers go after the chart, and a throw from the chart apply skips them. A payload
        // without vouchers leaves o.vouchers unset.
        if (!payload.vouchers.isEmpty())
            o.vouchers = migrator.apply_vouchers(payload, actor);
    } catch (const std::exception& e) {
        // The exception ends here as text. If the voucher apply threw, o.chart was already set and
        // stays so, which means an outcome can carry both a chart result and an error.
        o.error = error_text(e);
    }
    return o;
}

MigrationDoneStep::MigrationDoneStep(QWidget* parent) : QFrame(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(10);
    done_lbl = new QLabel;
    done_lbl->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("success")) +
                            QStringLiteral("; font-size:14px; font-weight:bold;"));
    lay->addWidget(done_lbl);
    detail = new QPlainTextEdit;
    detail->setReadOnly(true);
    // The captions are padded to line their figures up.
    detail->setStyleSheet(QStringLiteral("font-family: monospace;"));
    // The stretch of 1 gives all spare height to the detail box; the label above keeps its own.
    lay->addWidget(detail, 1);
}

// Fills both widgets from the one outcome and returns the run number it displayed, so the caller
// can report the same run without working it out again.
qint64 MigrationDoneStep::show_outcome(const migration_steps::ApplyOutcome& o)
{
    const qint64 run_id = migration_result::reported_run(o.chart, o.vouchers);
    done_lbl->setText(QStringLiteral("✓ Migration complete (run #%1)").arg(run_id));
    detail->setPlainText(migration_result::lines(o.chart, o.vouchers, o.chart_skipped).join(QLatin1Char('\n')));
    return run_id;
}
