#include "app/pages/community/notices_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/community/notice_dialog.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/date_format.h"
#include "ui/kit/slot_guard.h"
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

NoticeBoardPage::NoticeBoardPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, const Actor& actor,
                                 QWidget* parent)
    : RecordListPage(society_rules(actor, auth::EDIT_NOTICES, QStringLiteral("notice")), parent), svc_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Notice Board"),
                           QStringLiteral("Society-wide announcements. Pinned items float to the top; set an auto-hide "
                                          "date so old notices fade naturally."));
    set_tiles(page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Notices"), QStringLiteral("0"), QString()},
                                    {QStringLiteral("Pinned"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Live now"), QStringLiteral("0"), QStringLiteral("good")},
                                    {QStringLiteral("Expired"), QStringLiteral("0"), QString()}}));

    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(QStringLiteral("\U0001F50D Filter by title / message\u2026")));
    include_expired_ = bar.add_button(QStringLiteral("Show expired"));
    include_expired_->setCheckable(true);
    refresh_on(include_expired_, &QPushButton::toggled);
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Notice"));
    set_actions(b.add, b.edit, b.remove);

    make_table({{QStringLiteral("Title"), 0, true},
                {QStringLiteral("Message"), 0, true},
                {QStringLiteral("Posted by")},
                {QStringLiteral("Pinned")},
                {QStringLiteral("Expires"), 120},
                {QStringLiteral("Created"), 120}},
               QStringLiteral("No notices to show. Click \u201c+ New Notice\u201d to post one."));
    set_summary_label(page_frame::add_table(this, root, table()));

    refresh();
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
        auto guard = table_utils::populating(table());
        table()->setRowCount(int(notices.size()));
        for (int r = 0; r < notices.size(); ++r) {
            const NoticeRecord& n = notices[r];
            auto* title = text_item(n.title);
            title->setData(Qt::UserRole, n.id);
            if (n.pinned)
                title->setForeground(accent);
            table()->setItem(r, COL_TITLE, title);
            table()->setItem(r, COL_MESSAGE, text_item(notice_preview(n.body)));
            table()->setItem(r, COL_POSTED_BY, text_item(n.posted_by));
            table()->setItem(r, COL_PINNED, text_item(n.pinned ? QStringLiteral("\U0001F4CC") : QString()));
            table()->setItem(r, COL_EXPIRES, new table_utils::DateTableItem(n.expires_on));
            table()->setItem(r, COL_CREATED, new table_utils::DateTableItem(date_format::local_date_text(n.created_at)));
            pinned += n.pinned ? 1 : 0;
            expired += !n.expires_on.isEmpty() && n.expires_on < today ? 1 : 0;
        }
    }
    show_rows(QStringLiteral("%1 notice(s)").arg(notices.size()) +
                      (with_expired ? QStringLiteral("  \u00B7  including expired") : QString()));
    const int total = int(notices.size());
    show_tile(TILE_TOTAL, total);
    show_tile(TILE_PINNED, pinned, QStringLiteral("floated to the top"));
    show_tile(TILE_LIVE, total - expired, QStringLiteral("not yet expired"));
    show_tile(TILE_EXPIRED, expired,
              with_expired ? QStringLiteral("include expired ON") : QStringLiteral("include expired OFF"));
}

void NoticeBoardPage::open_editor(std::optional<qint64> id)
{
    NoticeDialog dialog(svc_, rules(), id, this);
    run_editor(dialog);
}

std::optional<RecordListPage::DeleteQuestion> NoticeBoardPage::delete_question(qint64 id)
{
    return question_about(svc_.get(id), &NoticeRecord::title, QStringLiteral("Delete notice"),
                          QStringLiteral("Delete the notice '%1'? This can't be undone."));
}

QString NoticeBoardPage::delete_record(qint64 id)
{
    acting(svc_).delete_notice(id);
    return QStringLiteral("delete");
}
