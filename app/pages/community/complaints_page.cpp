/*
 * Lists the complaint tickets in a table, with four count tiles and a one-line summary above it.
 * The constructor builds the parts from top to bottom and then asks for the first fill; reload
 * fetches the rows for the chosen status and, separately, the overall counts. Colours go through
 * two small maps from code to palette key, resolved while the rows are filled. Adding and editing
 * both go through open_editor, which lends the page's services to a ComplaintDialog.
 */
#include "app/pages/community/complaints_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/complaint_dialog.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/slot_guard.h"
#include "core/books/account_tree.h"
#include "core/platform/date_format.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Positions in the tile list given to add_frame, so both must keep the same order: TILE_ESCALATED
// is 2, the third tile there.
enum Tile { TILE_OPEN, TILE_IN_PROGRESS, TILE_ESCALATED, TILE_RESOLVED };

// Looks up twice: the code gives a palette key, the key gives the colour in the live theme. URGENT
// leads to "danger" and so to that palette entry; a code the map doesn't know takes
// "text_primary".
record_table::Look complaint_look(const QHash<QString, QString>& keys, const QString& code)
{
    return {theme::THEME().value(keys.value(code, QStringLiteral("text_primary")))};
}

// Holds palette keys, not colours: the map is built once and lives as long as the program, so
// stored colours would outlast a theme switch.
const QHash<QString, QString>& priority_colours()
{
    static const QHash<QString, QString> m = {{QStringLiteral("URGENT"), QStringLiteral("danger")},
                                              {QStringLiteral("HIGH"), QStringLiteral("warning")},
                                              {QStringLiteral("NORMAL"), QStringLiteral("text_primary")},
                                              {QStringLiteral("LOW"), QStringLiteral("text_secondary")}};
    return m;
}

const QHash<QString, QString>& status_colours()
{
    static const QHash<QString, QString> m = {{ComplaintsService::STATUS_OPEN, QStringLiteral("warning")},
                                              {ComplaintsService::STATUS_IN_PROGRESS, QStringLiteral("accent")},
                                              {ComplaintsService::STATUS_RESOLVED, QStringLiteral("success")},
                                              {ComplaintsService::STATUS_CLOSED, QStringLiteral("text_dim")}};
    return m;
}

} // namespace

ComplaintsPage::ComplaintsPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_COMPLAINTS, QStringLiteral("complaint")), parent),
      svc_(session),
      flats_(session), owners_(session)
{
    QVBoxLayout* root = add_frame(session, QStringLiteral("Complaints"),
                                  QStringLiteral("Maintenance / civic tickets raised by residents. Open + urgent items "
                                                 "float to the top."),
                                  {{QStringLiteral("Open"), QStringLiteral("warn")},
                                   {QStringLiteral("In progress"), QStringLiteral("info")},
                                   {QStringLiteral("Escalated"), QStringLiteral("bad")},
                                   {QStringLiteral("Resolved \u00B7 30d"), QStringLiteral("good")}});
    counters_ = new QLabel(this);
    // reload writes bold and coloured spans into this label, so the format is fixed instead of
    // left to Qt's detection.
    counters_->setTextFormat(Qt::RichText);
    counters_->setStyleSheet(QStringLiteral("color:%1; font-size:12px; padding:6px 4px;")
                                 .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(counters_);

    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by flat / title / category / assignee\u2026"));
    status_filter_ = add_code_filter(bar, QStringLiteral("All statuses"), ComplaintsService::VALID_STATUSES);
    add_record_buttons(bar, QStringLiteral("+ New Complaint"));

    // The column order is shared by three places: this list, the Column enum and the chain of
    // cells in reload. A column moved in one must move in the others.
    make_table({{QStringLiteral("Raised"), 120},
                {QStringLiteral("Flat")},
                {QStringLiteral("Title"), 0, true},
                {QStringLiteral("Category")},
                {QStringLiteral("Priority")},
                {QStringLiteral("Status")},
                {QStringLiteral("Assigned to"), 0, true},
                {QStringLiteral("Raised by")}},
               QStringLiteral("No complaints to show."));
    root->addWidget(table(), 1);
    deletes_by(svc_, &ComplaintsService::get, &ComplaintRecord::title, QStringLiteral("Delete complaint"),
               QStringLiteral("Delete '%1'? This can't be undone."), &ComplaintsService::delete_complaint);

    // Has to come last: reload reads status_filter_ and writes to counters_, the table and the
    // tiles, all of which are created above.
    refresh();
}

void ComplaintsPage::reload()
{
    const QVector<ComplaintRecord> rows = svc_.list(status_filter_->currentData().toString());
    using C = ComplaintRecord;
    // One call per column, from left to right, in the order given to make_table.
    fill_rows(Rows<C>(rows)
                  .date([](const C& c) { return date_format::local_date_text(c.raised_at); })
                  .text([](const C& c) { return c.flat_no; })
                  .text([](const C& c) { return c.title; })
                  .text([](const C& c) { return register_ui::code_label(c.category); })
                  .text([](const C& c) { return register_ui::code_label(c.priority); },
                        [](const C& c) {
                            // An empty priority is coloured as NORMAL. That equals the fallback
                            // colour for now, but naming the code keeps such rows in step if
                            // NORMAL is ever given another key.
                            return complaint_look(priority_colours(),
                                                  c.priority.isEmpty() ? QStringLiteral("NORMAL") : c.priority);
                        })
                  .text([](const C& c) { return register_ui::code_label(c.status); },
                        [](const C& c) {
                            // Here the substitution shows: an empty status is coloured "warning"
                            // like an OPEN one, while a failed look-up would give it
                            // "text_primary".
                            return complaint_look(status_colours(),
                                                  c.status.isEmpty() ? ComplaintsService::STATUS_OPEN : c.status);
                        })
                  .text([](const C& c) { return c.assigned_to; })
                  .text([](const C& c) { return c.raised_by_name; }));
    show_rows();

    // Asked for without the status filter, so tiles and summary keep describing the whole register
    // while the table shows a part of it.
    const ComplaintStats s = svc_.stats();
    QStringList parts;
    // The urgent count leads the line in the danger colour and is left out entirely at zero; the
    // other three counts appear even when they are 0.
    if (s.urgent_open)
        parts << QStringLiteral("<span style='color:%1;'><b>%2 URGENT</b></span>")
                     .arg(theme::THEME().value(QStringLiteral("danger")))
                     .arg(s.urgent_open);
    parts << QStringLiteral("<b>%1</b> open").arg(s.open) << QStringLiteral("<b>%1</b> in progress").arg(s.in_progress)
          << QStringLiteral("<b>%1</b> resolved").arg(s.resolved);
    counters_->setText(parts.join(QStringLiteral("  \u00B7  ")));
    show_tile(TILE_OPEN, s.open, QStringLiteral("awaiting first response"));
    show_tile(TILE_IN_PROGRESS, s.in_progress, QStringLiteral("being worked on"));
    show_tile(TILE_ESCALATED, s.urgent_open, QStringLiteral("urgent + open"));
    // Uses the 30-day counter, while the summary line above shows s.resolved, so the two figures
    // can differ.
    show_tile(TILE_RESOLVED, s.resolved_30d, QStringLiteral("resolved in the last 30 days"));
}

void ComplaintsPage::open_editor(std::optional<qint64> id)
{
    // The dialog lives on the stack and refers to services owned by the page, so it must be
    // finished with when run_editor returns. Without an id it records a new ticket.
    ComplaintDialog dialog(svc_, flats_, owners_, rules(), id, this);
    run_editor(dialog);
}
