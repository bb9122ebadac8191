#include "app/pages/community/complaints_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/complaint_dialog.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/books/account_tree.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_COMPLAINTS);

using page_frame::text_item;

enum Tile { TILE_OPEN, TILE_IN_PROGRESS, TILE_ESCALATED, TILE_RESOLVED };

QColor colour_for(const QHash<QString, QString>& keys, const QString& code)
{
    return QColor(theme::THEME().value(keys.value(code, QStringLiteral("text_primary"))));
}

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

ComplaintsPage::ComplaintsPage(const Database& db, qint64 company_id, AccountTree* tree, QWidget* parent)
    : Page(parent), svc_(db, company_id),
      flats_(db, company_id, tree ? std::optional<AccountTree>(*tree) : std::nullopt), owners_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Complaints"),
                           QStringLiteral("Maintenance / civic tickets raised by residents. Open + urgent items float "
                                          "to the top."));
    tiles_ = page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Open"), QStringLiteral("0"), QStringLiteral("warn")},
                                    {QStringLiteral("In progress"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Escalated"), QStringLiteral("0"), QStringLiteral("bad")},
                                    {QStringLiteral("Resolved \u00B7 30d"), QStringLiteral("0"), QStringLiteral("good")}});
    counters_ = new QLabel(this);
    counters_->setTextFormat(Qt::RichText);
    counters_->setStyleSheet(QStringLiteral("color:%1; font-size:12px; padding:6px 4px;")
                                 .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(counters_);

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by flat / title / category / assignee\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    status_filter_ = bar.add_combo();
    status_filter_->addItem(QStringLiteral("All statuses"), QVariant());
    for (const QString& code : ComplaintsService::VALID_STATUSES)
        status_filter_->addItem(register_ui::code_label(code), code);
    connect(status_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    actions_ = record_list::add_actions(bar, QStringLiteral("+ New Complaint"), this);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Raised"), QStringLiteral("Flat"), QStringLiteral("Title"),
                                       QStringLiteral("Category"), QStringLiteral("Priority"), QStringLiteral("Status"),
                                       QStringLiteral("Assigned to"), QStringLiteral("Raised by")});
    table_utils::style_table(table_, {COL_TITLE, COL_ASSIGNED});
    page_frame::set_widths(table_, {{COL_RAISED, 120}});
    table_utils::set_empty_hint(table_, QStringLiteral("No complaints to show."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);

    refresh();
}

void ComplaintsPage::showEvent(QShowEvent* event)
{
    record_list::enable_writes(this, PERMISSION, actions_);
    Page::showEvent(event);
}

void ComplaintsPage::refresh()
{
    record_list::enable_writes(this, PERMISSION, actions_);
    run_or_report(this, [this] { reload(); });
}

void ComplaintsPage::reload()
{
    const QVector<ComplaintRecord> rows = svc_.list(status_filter_->currentData().toString());
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const ComplaintRecord& c = rows[r];
            auto* raised = new table_utils::DateTableItem(c.raised_at.section(QLatin1Char(' '), 0, 0));
            raised->setData(Qt::UserRole, c.id);
            table_->setItem(r, COL_RAISED, raised);
            table_->setItem(r, COL_FLAT, text_item(c.flat_no));
            table_->setItem(r, COL_TITLE, text_item(c.title));
            table_->setItem(r, COL_CATEGORY, text_item(register_ui::code_label(c.category)));
            auto* priority = text_item(register_ui::code_label(c.priority));
            priority->setForeground(
                colour_for(priority_colours(), c.priority.isEmpty() ? QStringLiteral("NORMAL") : c.priority));
            table_->setItem(r, COL_PRIORITY, priority);
            auto* status = text_item(register_ui::code_label(c.status));
            status->setForeground(colour_for(status_colours(), c.status.isEmpty() ? ComplaintsService::STATUS_OPEN : c.status));
            table_->setItem(r, COL_STATUS, status);
            table_->setItem(r, COL_ASSIGNED, text_item(c.assigned_to));
            table_->setItem(r, COL_RAISED_BY, text_item(c.raised_by_name));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());

    const ComplaintStats s = svc_.stats();
    QStringList parts;
    if (s.urgent_open)
        parts << QStringLiteral("<span style='color:%1;'><b>%2 URGENT</b></span>")
                     .arg(theme::THEME().value(QStringLiteral("danger")))
                     .arg(s.urgent_open);
    parts << QStringLiteral("<b>%1</b> open").arg(s.open) << QStringLiteral("<b>%1</b> in progress").arg(s.in_progress)
          << QStringLiteral("<b>%1</b> resolved").arg(s.resolved);
    counters_->setText(parts.join(QStringLiteral("  \u00B7  ")));
    if (tiles_.size() == 4) {
        tiles_[TILE_OPEN]->set_value(QString::number(s.open));
        tiles_[TILE_OPEN]->set_delta(QStringLiteral("awaiting first response"));
        tiles_[TILE_IN_PROGRESS]->set_value(QString::number(s.in_progress));
        tiles_[TILE_IN_PROGRESS]->set_delta(QStringLiteral("being worked on"));
        tiles_[TILE_ESCALATED]->set_value(QString::number(s.urgent_open));
        tiles_[TILE_ESCALATED]->set_delta(QStringLiteral("urgent + open"));
        tiles_[TILE_RESOLVED]->set_value(QString::number(s.resolved_30d));
        tiles_[TILE_RESOLVED]->set_delta(QStringLiteral("resolved in the last 30 days"));
    }
}

std::optional<qint64> ComplaintsPage::selected_id() const { return register_ui::current_row_id(table_); }

void ComplaintsPage::run_dialog(std::optional<qint64> id)
{
    run_or_report(this, [this, id] {
        ComplaintDialog dialog(svc_, flats_, owners_, id, this);
        connect(&dialog, &ComplaintDialog::saved, this, [this, &dialog] {
            refresh();
            record_list::audit_save(this, QStringLiteral("complaint"), dialog.complaint_id(), dialog.added(),
                                    dialog.status_changed(), dialog.title_edit()->text().trimmed());
        });
        dialog.exec();
    });
}

void ComplaintsPage::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_dialog(std::nullopt);
}

void ComplaintsPage::on_edit()
{
    if (const std::optional<qint64> id = record_list::row_to_edit(this, table_, QStringLiteral("No complaint selected")))
        run_dialog(id);
}

void ComplaintsPage::on_delete()
{
    const std::optional<qint64> id = record_list::row_to_delete(this, table_, PERMISSION);
    if (!id)
        return;
    run_or_report(this, [this, id] {
        const std::optional<ComplaintRecord> c = svc_.get(*id);
        if (!c)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete complaint"),
                                         QStringLiteral("Delete '%1'? This can't be undone.").arg(c->title)))
            return;
        acting(this, svc_).delete_complaint(*id);
        page_audit(this, QStringLiteral("delete_complaint"), QStringLiteral("complaint"), *id, c->title);
        refresh();
    });
}
