/*
 * Lists polls with four count tiles above them and opens the poll editor on a chosen one or on a
 * new one. The constructor builds the frame, filter bar, table and delete wiring through the base
 * class and refreshes last, when everything reload() uses exists. One read of the service in
 * reload() feeds both the rows and the tiles, so the two agree with each other and follow the
 * status filter. Writing a poll is left to the dialog that open_editor() runs.
 */
#include "app/pages/community/polls_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/poll_dialog.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/record_list.h"
#include "core/platform/date_format.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// These values index the tiles in the order the constructor passes them to add_frame(), so a tile
// added or moved there must be moved here too.
enum PollTile { POLL_TILE_TOTAL, POLL_TILE_OPEN, POLL_TILE_CLOSED, POLL_TILE_VOTES };

// The theme colour of a status; a missing status reads as a draft.
QString poll_status_colour(const QString& status)
{
    // The map holds names of theme colours, not colours, so it can be static while the lookup
    // below asks the theme on each call.
    static const QHash<QString, QString> keys = {{PollsService::STATUS_DRAFT, QStringLiteral("text_secondary")},
                                                 {PollsService::STATUS_OPEN, QStringLiteral("success")},
                                                 {PollsService::STATUS_CLOSED, QStringLiteral("warning")},
                                                 {PollsService::STATUS_ARCHIVED, QStringLiteral("text_dim")}};
    // A status outside the map gets text_primary. reload() turns an empty status into a draft
    // before it asks, so such a poll gets text_secondary.
    return theme::THEME().value(keys.value(status, QStringLiteral("text_primary")));
}

} // namespace

PollsPage::PollsPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_POLLS, QStringLiteral("poll")), parent), svc_(session)
{
    QVBoxLayout* root = add_frame(session, QStringLiteral("Polls"),
                                  QStringLiteral("AGM resolutions, amenity decisions. One vote per flat or per owner, "
                                                 "configurable per poll. Tally shows live in the edit dialog."),
                                  {{QStringLiteral("Polls")},
                                   {QStringLiteral("Open"), QStringLiteral("info")},
                                   {QStringLiteral("Closed"), QStringLiteral("good")},
                                   {QStringLiteral("Total votes")}});
    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by title\u2026"));
    status_filter_ = add_code_filter(bar, QStringLiteral("All statuses"), PollsService::VALID_STATUS);
    add_record_buttons(bar, QStringLiteral("+ New Poll"));

    // The columns stand in the order of PollsPage::Column, and reload() adds its cells in that
    // order as well; change all three together.
    make_table({{QStringLiteral("Title"), 0, true},
                {QStringLiteral("Status"), 100},
                {QStringLiteral("Votes"), 80},
                {QStringLiteral("Opens"), 120},
                {QStringLiteral("Closes"), 120},
                {QStringLiteral("Created"), 120}},
               QStringLiteral("No polls to show. Click \u201c+ New Poll\u201d to start one."));
    root->addWidget(table(), 1);
    deletes_by(svc_, &PollsService::get, &PollRecord::title, QStringLiteral("Delete poll"),
               QStringLiteral("Delete '%1'? All recorded votes are deleted too."), &PollsService::delete_poll);

    // Comes last because reload() reads status_filter_ and fills the table and tiles made above.
    refresh();
}

void PollsPage::reload()
{
    // The counts below cover just the polls this call returns: if the filter leaves only closed
    // polls, the Open tile shows 0 and Total equals Closed.
    const QVector<PollRecord> polls = svc_.list(status_filter_->currentData().toString());
    int open = 0;
    int closed = 0;
    int votes = 0;
    for (const PollRecord& p : polls) {
        open += p.status == PollsService::STATUS_OPEN ? 1 : 0;
        closed += p.status == PollsService::STATUS_CLOSED ? 1 : 0;
        votes += p.vote_count;
    }
    using P = PollRecord;
    // Only the display treats an empty status as a draft. The counts above compare the stored
    // text, so such a poll adds to the total and to neither Open nor Closed.
    const auto status_of = [](const P& p) { return p.status.isEmpty() ? PollsService::STATUS_DRAFT : p.status; };
    fill_rows(Rows<P>(polls)
                  .text([](const P& p) { return p.title; })
                  .text([status_of](const P& p) { return register_ui::title_case(status_of(p)); },
                        [status_of](const P& p) { return record_table::Look{poll_status_colour(status_of(p))}; })
                  .count([](const P& p) { return p.vote_count; })
                  .date([](const P& p) { return p.opens_at; })
                  .date([](const P& p) { return p.closes_at; })
                  .date([](const P& p) { return date_format::local_date_text(p.created_at); }));
    show_rows();
    show_tile(POLL_TILE_TOTAL, polls.size());
    show_tile(POLL_TILE_OPEN, open, QStringLiteral("accepting votes"));
    show_tile(POLL_TILE_CLOSED, closed, QStringLiteral("results available"));
    show_tile(POLL_TILE_VOTES, votes, QStringLiteral("across all polls in view"));
}

void PollsPage::open_editor(std::optional<qint64> id)
{
    // The dialog lives on the stack and ends with this call, so run_editor() must be finished with
    // it on return. An empty id composes a new poll.
    PollDialog dialog(svc_, rules(), id, this);
    run_editor(dialog);
}
