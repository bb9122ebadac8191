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

using page_frame::text_item;

enum Tile { TILE_TOTAL, TILE_OPEN, TILE_CLOSED, TILE_VOTES };

// The theme colour of a status; a missing status reads as a draft.
QColor status_colour(const QString& status)
{
    static const QHash<QString, QString> keys = {{PollsService::STATUS_DRAFT, QStringLiteral("text_secondary")},
                                                 {PollsService::STATUS_OPEN, QStringLiteral("success")},
                                                 {PollsService::STATUS_CLOSED, QStringLiteral("warning")},
                                                 {PollsService::STATUS_ARCHIVED, QStringLiteral("text_dim")}};
    return QColor(theme::THEME().value(keys.value(status, QStringLiteral("text_primary"))));
}

} // namespace

PollsPage::PollsPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, const Actor& actor,
                     QWidget* parent)
    : RecordListPage(society_rules(actor, auth::EDIT_POLLS, QStringLiteral("poll")), parent), svc_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Polls"),
                           QStringLiteral("AGM resolutions, amenity decisions. One vote per flat or per owner, "
                                          "configurable per poll. Tally shows live in the edit dialog."));
    set_tiles(page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Polls"), QStringLiteral("0"), QString()},
                                    {QStringLiteral("Open"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Closed"), QStringLiteral("0"), QStringLiteral("good")},
                                    {QStringLiteral("Total votes"), QStringLiteral("0"), QString()}}));

    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(QStringLiteral("\U0001F50D Filter by title\u2026")));
    status_filter_ = bar.add_combo();
    status_filter_->addItem(QStringLiteral("All statuses"), QVariant());
    for (const QString& code : PollsService::VALID_STATUS)
        status_filter_->addItem(register_ui::code_label(code), code);
    refresh_on(status_filter_, &QComboBox::currentIndexChanged);
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Poll"));
    set_actions(b.add, b.edit, b.remove);

    make_table({{QStringLiteral("Title"), 0, true},
                {QStringLiteral("Status"), 100},
                {QStringLiteral("Votes"), 80},
                {QStringLiteral("Opens"), 120},
                {QStringLiteral("Closes"), 120},
                {QStringLiteral("Created"), 120}},
               QStringLiteral("No polls to show. Click \u201c+ New Poll\u201d to start one."));
    root->addWidget(table(), 1);

    refresh();
}

void PollsPage::reload()
{
    const QVector<PollRecord> polls = svc_.list(status_filter_->currentData().toString());
    int open = 0;
    int closed = 0;
    int votes = 0;
    {
        auto guard = table_utils::populating(table());
        table()->setRowCount(int(polls.size()));
        for (int r = 0; r < polls.size(); ++r) {
            const PollRecord& p = polls[r];
            const QString status = p.status.isEmpty() ? PollsService::STATUS_DRAFT : p.status;
            auto* title = text_item(p.title);
            title->setData(Qt::UserRole, p.id);
            table()->setItem(r, COL_TITLE, title);
            auto* status_cell = text_item(register_ui::title_case(status));
            status_cell->setForeground(status_colour(status));
            table()->setItem(r, COL_STATUS, status_cell);
            table()->setItem(r, COL_VOTES, new table_utils::NumericTableItem(QString::number(p.vote_count),
                                                                            double(p.vote_count)));
            table()->setItem(r, COL_OPENS, new table_utils::DateTableItem(p.opens_at));
            table()->setItem(r, COL_CLOSES, new table_utils::DateTableItem(p.closes_at));
            table()->setItem(r, COL_CREATED, new table_utils::DateTableItem(date_format::local_date_text(p.created_at)));
            open += p.status == PollsService::STATUS_OPEN ? 1 : 0;
            closed += p.status == PollsService::STATUS_CLOSED ? 1 : 0;
            votes += p.vote_count;
        }
    }
    show_rows();
    show_tile(TILE_TOTAL, polls.size());
    show_tile(TILE_OPEN, open, QStringLiteral("accepting votes"));
    show_tile(TILE_CLOSED, closed, QStringLiteral("results available"));
    show_tile(TILE_VOTES, votes, QStringLiteral("across all polls in view"));
}

void PollsPage::open_editor(std::optional<qint64> id)
{
    PollDialog dialog(svc_, rules(), id, this);
    run_editor(dialog);
}

std::optional<RecordListPage::DeleteQuestion> PollsPage::delete_question(qint64 id)
{
    return question_about(svc_.get(id), &PollRecord::title, QStringLiteral("Delete poll"),
                          QStringLiteral("Delete '%1'? All recorded votes are deleted too."));
}

QString PollsPage::delete_record(qint64 id)
{
    acting(svc_).delete_poll(id);
    return QStringLiteral("delete");
}
