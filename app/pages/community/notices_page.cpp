#include "app/pages/community/notices_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/notice_dialog.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/date_format.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_NOTICES);

using page_frame::text_item;

enum Tile { TILE_TOTAL, TILE_PINNED, TILE_LIVE, TILE_EXPIRED };

} // namespace

QString notice_preview(const QString& body)
{
    QString text = body.trimmed();
    text.replace(QLatin1Char('\n'), QStringLiteral("  "));
    if (text.size() > 120)
        return text.left(120) + QStringLiteral("\u2026");
    return text;
}

NoticeBoardPage::NoticeBoardPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, QWidget* parent)
    : Page(parent), svc_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Notice Board"),
                           QStringLiteral("Society-wide announcements. Pinned items float to the top; set an auto-hide "
                                          "date so old notices fade naturally."));
    tiles_ = page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Notices"), QStringLiteral("0"), QString()},
                                    {QStringLiteral("Pinned"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Live now"), QStringLiteral("0"), QStringLiteral("good")},
                                    {QStringLiteral("Expired"), QStringLiteral("0"), QString()}});

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by title / message\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    include_expired_ = bar.add_button(QStringLiteral("Show expired"));
    include_expired_->setCheckable(true);
    connect(include_expired_, &QPushButton::toggled, this, [this] { refresh(); });
    actions_ = record_list::add_actions(bar, QStringLiteral("+ New Notice"), this);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Message"), QStringLiteral("Posted by"),
                                       QStringLiteral("Pinned"), QStringLiteral("Expires"),
                                       QStringLiteral("Created")});
    table_utils::style_table(table_, {COL_TITLE, COL_MESSAGE});
    page_frame::set_widths(table_, {{COL_EXPIRES, 120}, {COL_CREATED, 120}});
    table_utils::set_empty_hint(table_, QStringLiteral("No notices to show. Click \u201c+ New Notice\u201d to post one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    refresh();
}

void NoticeBoardPage::showEvent(QShowEvent* event)
{
    record_list::enable_writes(this, PERMISSION, actions_);
    Page::showEvent(event);
}

void NoticeBoardPage::refresh()
{
    record_list::enable_writes(this, PERMISSION, actions_);
    run_or_report(this, [this] { reload(); });
}

void NoticeBoardPage::reload()
{
    const bool with_expired = include_expired_->isChecked();
    const QString today = NoticesService::today();
    const QVector<NoticeRecord> notices = svc_.list(with_expired, today);
    const QColor accent(theme::THEME().value(QStringLiteral("accent")));
    int pinned = 0;
    int expired = 0;
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(notices.size()));
        for (int r = 0; r < notices.size(); ++r) {
            const NoticeRecord& n = notices[r];
            auto* title = text_item(n.title);
            title->setData(Qt::UserRole, n.id);
            if (n.pinned)
                title->setForeground(accent);
            table_->setItem(r, COL_TITLE, title);
            table_->setItem(r, COL_MESSAGE, text_item(notice_preview(n.body)));
            table_->setItem(r, COL_POSTED_BY, text_item(n.posted_by));
            table_->setItem(r, COL_PINNED, text_item(n.pinned ? QStringLiteral("\U0001F4CC") : QString()));
            table_->setItem(r, COL_EXPIRES, new table_utils::DateTableItem(n.expires_on));
            table_->setItem(r, COL_CREATED, new table_utils::DateTableItem(date_format::local_date_text(n.created_at)));
            pinned += n.pinned ? 1 : 0;
            expired += !n.expires_on.isEmpty() && n.expires_on < today ? 1 : 0;
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 notice(s)").arg(notices.size()) +
                      (with_expired ? QStringLiteral("  \u00B7  including expired") : QString()));
    if (tiles_.size() == 4) {
        const int total = int(notices.size());
        tiles_[TILE_TOTAL]->set_value(QString::number(total));
        tiles_[TILE_PINNED]->set_value(QString::number(pinned));
        tiles_[TILE_PINNED]->set_delta(QStringLiteral("floated to the top"));
        tiles_[TILE_LIVE]->set_value(QString::number(total - expired));
        tiles_[TILE_LIVE]->set_delta(QStringLiteral("not yet expired"));
        tiles_[TILE_EXPIRED]->set_value(QString::number(expired));
        tiles_[TILE_EXPIRED]->set_delta(with_expired ? QStringLiteral("include expired ON")
                                                     : QStringLiteral("include expired OFF"));
    }
}

std::optional<qint64> NoticeBoardPage::selected_id() const { return register_ui::current_row_id(table_); }

void NoticeBoardPage::run_dialog(std::optional<qint64> id)
{
    run_or_report(this, [this, id] {
        NoticeDialog dialog(svc_, id, this);
        connect(&dialog, &NoticeDialog::saved, this, [this, &dialog] {
            refresh();
            record_list::audit_save(this, QStringLiteral("notice"), dialog.notice_id(), dialog.added(), false,
                                    dialog.title_edit()->text().trimmed());
        });
        dialog.exec();
    });
}

void NoticeBoardPage::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_dialog(std::nullopt);
}

void NoticeBoardPage::on_edit()
{
    if (const std::optional<qint64> id = record_list::row_to_edit(this, table_, QStringLiteral("No notice selected")))
        run_dialog(id);
}

void NoticeBoardPage::on_delete()
{
    const std::optional<qint64> id = record_list::row_to_delete(this, table_, PERMISSION);
    if (!id)
        return;
    run_or_report(this, [this, id] {
        const std::optional<NoticeRecord> n = svc_.get(*id);
        if (!n)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete notice"),
                                         QStringLiteral("Delete the notice '%1'? This can't be undone.").arg(n->title)))
            return;
        acting(this, svc_).delete_notice(*id);
        page_audit(this, QStringLiteral("delete_notice"), QStringLiteral("notice"), *id, n->title);
        refresh();
    });
}
