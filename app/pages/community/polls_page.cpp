#include "app/pages/community/polls_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/poll_dialog.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_POLLS);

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

PollsPage::PollsPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, QWidget* parent)
    : Page(parent), svc_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Polls"),
                           QStringLiteral("AGM resolutions, amenity decisions. One vote per flat or per owner, "
                                          "configurable per poll. Tally shows live in the edit dialog."));
    tiles_ = page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Polls"), QStringLiteral("0"), QString()},
                                    {QStringLiteral("Open"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Closed"), QStringLiteral("0"), QStringLiteral("good")},
                                    {QStringLiteral("Total votes"), QStringLiteral("0"), QString()}});

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by title\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    status_filter_ = bar.add_combo();
    status_filter_->addItem(QStringLiteral("All statuses"), QVariant());
    for (const QString& code : PollsService::VALID_STATUS)
        status_filter_->addItem(register_ui::code_label(code), code);
    connect(status_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    actions_ = record_list::add_actions(bar, QStringLiteral("+ New Poll"), this);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Status"), QStringLiteral("Votes"),
                                       QStringLiteral("Opens"), QStringLiteral("Closes"), QStringLiteral("Created")});
    table_utils::style_table(table_, {COL_TITLE});
    page_frame::set_widths(table_, {{COL_STATUS, 100}, {COL_VOTES, 80}, {COL_OPENS, 120}, {COL_CLOSES, 120},
                                    {COL_CREATED, 120}});
    table_utils::set_empty_hint(table_, QStringLiteral("No polls to show. Click \u201c+ New Poll\u201d to start one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);

    refresh();
}

void PollsPage::showEvent(QShowEvent* event)
{
    record_list::enable_writes(this, PERMISSION, actions_);
    Page::showEvent(event);
}

void PollsPage::refresh()
{
    record_list::enable_writes(this, PERMISSION, actions_);
    run_or_report(this, [this] { reload(); });
}

void PollsPage::reload()
{
    const QVector<PollRecord> polls = svc_.list(status_filter_->currentData().toString());
    int open = 0;
    int closed = 0;
    int votes = 0;
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(polls.size()));
        for (int r = 0; r < polls.size(); ++r) {
            const PollRecord& p = polls[r];
            const QString status = p.status.isEmpty() ? PollsService::STATUS_DRAFT : p.status;
            auto* title = text_item(p.title);
            title->setData(Qt::UserRole, p.id);
            table_->setItem(r, COL_TITLE, title);
            auto* status_cell = text_item(register_ui::title_case(status));
            status_cell->setForeground(status_colour(status));
            table_->setItem(r, COL_STATUS, status_cell);
            table_->setItem(r, COL_VOTES, new table_utils::NumericTableItem(QString::number(p.vote_count),
                                                                            double(p.vote_count)));
            table_->setItem(r, COL_OPENS, new table_utils::DateTableItem(p.opens_at));
            table_->setItem(r, COL_CLOSES, new table_utils::DateTableItem(p.closes_at));
            table_->setItem(r, COL_CREATED, new table_utils::DateTableItem(p.created_at.section(QLatin1Char(' '), 0, 0)));
            open += p.status == PollsService::STATUS_OPEN ? 1 : 0;
            closed += p.status == PollsService::STATUS_CLOSED ? 1 : 0;
            votes += p.vote_count;
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    if (tiles_.size() == 4) {
        tiles_[TILE_TOTAL]->set_value(QString::number(polls.size()));
        tiles_[TILE_OPEN]->set_value(QString::number(open));
        tiles_[TILE_OPEN]->set_delta(QStringLiteral("accepting votes"));
        tiles_[TILE_CLOSED]->set_value(QString::number(closed));
        tiles_[TILE_CLOSED]->set_delta(QStringLiteral("results available"));
        tiles_[TILE_VOTES]->set_value(QString::number(votes));
        tiles_[TILE_VOTES]->set_delta(QStringLiteral("across all polls in view"));
    }
}

std::optional<qint64> PollsPage::selected_id() const { return register_ui::current_row_id(table_); }

void PollsPage::run_dialog(std::optional<qint64> id)
{
    run_or_report(this, [this, id] {
        PollDialog dialog(svc_, id, this);
        connect(&dialog, &PollDialog::saved, this, [this, &dialog] {
            refresh();
            record_list::audit_save(this, QStringLiteral("poll"), dialog.poll_id(), dialog.added(),
                                    dialog.status_changed(), dialog.title_edit()->text().trimmed());
        });
        dialog.exec();
    });
}

void PollsPage::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_dialog(std::nullopt);
}

void PollsPage::on_edit()
{
    if (const std::optional<qint64> id = record_list::row_to_edit(this, table_, QStringLiteral("No poll selected")))
        run_dialog(id);
}

void PollsPage::on_delete()
{
    const std::optional<qint64> id = record_list::row_to_delete(this, table_, PERMISSION);
    if (!id)
        return;
    run_or_report(this, [this, id] {
        const std::optional<PollRecord> p = svc_.get(*id);
        if (!p)
            return;
        if (!record_list::confirm_delete(
                this, QStringLiteral("Delete poll"),
                QStringLiteral("Delete '%1'? All recorded votes are deleted too.").arg(p->title)))
            return;
        acting(this, svc_).delete_poll(*id);
        page_audit(this, QStringLiteral("delete_poll"), QStringLiteral("poll"), *id, p->title);
        refresh();
    });
}
