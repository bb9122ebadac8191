/*
 * Lists the society's notices with counts of pinned, live and expired ones. The constructor lays
 * out tiles, bar and table, and then asks for the first fill. reload fetches the notices once and
 * derives the cells, the status text and all four tiles from that same list, so the figures follow
 * the "Show expired" switch. open_editor runs a NoticeDialog for a new or an existing notice.
 */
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

// Same order as the tile list given to add_frame, since show_tile finds a tile by this position.
enum NoticeTile { NOTICE_TILE_TOTAL, NOTICE_TILE_PINNED, NOTICE_TILE_LIVE, NOTICE_TILE_EXPIRED };

} // namespace

QString notice_preview(const QString& body)
{
    // Trimmed before the breaks are replaced, so breaks at either end vanish instead of turning
    // into blanks.
    QString text = body.trimmed();
    text.replace(QLatin1Char('\n'), QStringLiteral("  "));
    // Measured after the replacement, where a break counts as two. A body of 100 characters, a
    // break and 19 more is 120 long as typed but 121 here, so it is cut to 120 and gets the "…" on
    // top.
    if (text.size() > 120)
        return text.left(120) + QStringLiteral("\u2026");
    return text;
}

NoticeBoardPage::NoticeBoardPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_NOTICES, QStringLiteral("notice")), parent), svc_(session)
{
    QVBoxLayout* root = add_frame(session, QStringLiteral("Notice Board"),
                                  QStringLiteral("Society-wide announcements. Pinned items float to the top; set an "
                                                 "auto-hide date so old notices fade naturally."),
                                  {{QStringLiteral("Notices")},
                                   {QStringLiteral("Pinned"), QStringLiteral("info")},
                                   {QStringLiteral("Live now"), QStringLiteral("good")},
                                   {QStringLiteral("Expired")}});
    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by title / message\u2026"));
    set_show_all(bar.add_button(QStringLiteral("Show expired")));
    add_record_buttons(bar, QStringLiteral("+ New Notice"));
    // The column order must match the Column enum and the chain of cells in reload.
    add_listed_table(root,
                     {{QStringLiteral("Title"), 0, true},
                      {QStringLiteral("Message"), 0, true},
                      {QStringLiteral("Posted by")},
                      {QStringLiteral("Pinned")},
                      {QStringLiteral("Expires"), 120},
                      {QStringLiteral("Created"), 120}},
                     QStringLiteral("No notices to show. Click \u201c+ New Notice\u201d to post one."));
    deletes_by(svc_, &NoticesService::get, &NoticeRecord::title, QStringLiteral("Delete notice"),
               QStringLiteral("Delete the notice '%1'? This can't be undone."), &NoticesService::delete_notice);

    refresh();
}

void NoticeBoardPage::reload()
{
    const bool with_expired = showing_all();
    // Taken once and used for both the query and the count below, so a fill that runs across
    // midnight can't judge the notices by two different days.
    const QString today = NoticesService::today();
    const QVector<NoticeRecord> notices = svc_.list(with_expired, today);
    const QString accent = theme::THEME().value(QStringLiteral("accent"));
    int pinned = 0;
    int expired = 0;
    for (const NoticeRecord& n : notices) {
        pinned += n.pinned ? 1 : 0;
        // Compares the dates as text, which puts ISO dates in calendar order. A notice expiring
        // today is not yet counted as expired. The test for empty is needed because an empty
        // string sorts before any date and would count as expired.
        expired += !n.expires_on.isEmpty() && n.expires_on < today ? 1 : 0;
    }
    using N = NoticeRecord;
    // Pinned titles get the accent colour; the others get an empty colour. The accent is captured
    // by value, so the lambda doesn't depend on the local variable.
    fill_rows(Rows<N>(notices)
                  .text([](const N& n) { return n.title; },
                        [accent](const N& n) { return record_table::Look{n.pinned ? accent : QString()}; })
                  .text([](const N& n) { return notice_preview(n.body); })
                  .text([](const N& n) { return n.posted_by; })
                  .text([](const N& n) { return n.pinned ? QStringLiteral("\U0001F4CC") : QString(); })
                  .date([](const N& n) { return n.expires_on; })
                  .date([](const N& n) { return date_format::local_date_text(n.created_at); }));
    show_rows(QStringLiteral("%1 notice(s)").arg(notices.size()) +
                      (with_expired ? QStringLiteral("  \u00B7  including expired") : QString()));
    const int total = int(notices.size());
    show_tile(NOTICE_TILE_TOTAL, total);
    show_tile(NOTICE_TILE_PINNED, pinned, QStringLiteral("floated to the top"));
    // With 8 notices listed and 3 of them expired this shows 5. While expired notices are hidden
    // they aren't in the list at all, so live equals total and the caption of the next tile says
    // why it stands at 0.
    show_tile(NOTICE_TILE_LIVE, total - expired, QStringLiteral("not yet expired"));
    show_tile(NOTICE_TILE_EXPIRED, expired,
              with_expired ? QStringLiteral("include expired ON") : QStringLiteral("include expired OFF"));
}

void NoticeBoardPage::open_editor(std::optional<qint64> id)
{
    NoticeDialog dialog(svc_, rules(), id, this);
    run_editor(dialog);
}
