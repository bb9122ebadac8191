#include "app/pages/facilities/visitor_passes_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/slot_guard.h"
#include "app/pages/facilities/visitor_pass_dialog.h"
#include "core/books/account_tree.h"
#include "core/platform/date_format.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using page_frame::DASH;

// Local times as stored, read with "T" as a blank.
QString local_text(const QString& stored) { return QString(stored).replace(QLatin1Char('T'), QLatin1Char(' ')); }

// UTC stamps in local time; a dash until stamped.
QString stamp_cell(const QString& stored)
{
    return stored.isEmpty() ? DASH : local_text(date_format::local_time_text(stored));
}

} // namespace

VisitorPassPage::VisitorPassPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_VISITORS, QStringLiteral("pass"),
                                    QStringLiteral("visitor_pass"),
                                   QStringLiteral("visitor")),
                     parent),
      svc_(session),
      flats_(session)
{
    QVBoxLayout* root = add_frame(session, QStringLiteral("Visitor Pass"),
                                  QStringLiteral("Gate-issued or pre-authorised entry passes. Each pass gets a short "
                                                 "alphanumeric code; the gatekeeper verifies on arrival and marks "
                                                 "entry / exit times."),
                                  {{QStringLiteral("Expected today")},
                                   {QStringLiteral("On-site now"), QStringLiteral("info")},
                                   {QStringLiteral("Exited today"), QStringLiteral("good")},
                                   {QStringLiteral("All passes")}});

    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by visitor / flat / vehicle / code\u2026"));
    set_show_all(bar.add_button(QStringLiteral("Show all history")));
    QPushButton* add = bar.add_button(QStringLiteral("+ New Pass"));
    QPushButton* edit = bar.add_button(QStringLiteral("Edit / Stamp"));
    set_actions(add, edit, bar.add_button(QStringLiteral("Delete")), {edit});

    make_table({{QStringLiteral("Code")},
                {QStringLiteral("Visitor"), 0, true},
                {QStringLiteral("Flat")},
                {QStringLiteral("Phone")},
                {QStringLiteral("Vehicle")},
                {QStringLiteral("Purpose")},
                {QStringLiteral("Expected")},
                {QStringLiteral("Entered")},
                {QStringLiteral("Exited")}},
               QStringLiteral("No passes yet. Click \u201C+ New Pass\u201D to issue one."));
    // Times are read whole, never cut short.
    for (int col : {COL_EXPECTED, COL_ENTERED, COL_EXITED})
        table()->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    set_summary_label(page_frame::add_table(this, root, table()));

    refresh();
}

void VisitorPassPage::reload()
{
    const bool all = showing_all();
    const QVector<VisitorPassRecord> rows = svc_.list(!all);
    const record_table::Look code_look{theme::THEME().value(QStringLiteral("accent")), {}, true};
    using V = VisitorPassRecord;
    fill_rows(Rows<V>(rows)
                  .text([](const V& p) { return p.pass_code; }, code_look)
                  .text([](const V& p) { return p.visitor_name; })
                  .text([](const V& p) { return p.flat_no; })
                  .text([](const V& p) { return p.visitor_phone; })
                  .text([](const V& p) { return p.vehicle_no; })
                  .text([](const V& p) { return register_ui::title_case(p.purpose); })
                  .text([](const V& p) { return local_text(p.expected_at); })
                  .text([](const V& p) { return stamp_cell(p.entry_time); })
                  .text([](const V& p) { return stamp_cell(p.exit_time); }));
    // Counted over every listed pass, whatever the filter hides.
    const QDate today = date_format::local_today();
    int expected = 0, on_site = 0, exited_today = 0, not_exited = 0;
    for (const VisitorPassRecord& p : rows) {
        if (VisitorPassesService::expected_day(p.expected_at) == today)
            ++expected;
        if (p.exit_time.isEmpty()) {
            ++not_exited;
            if (!p.entry_time.isEmpty())
                ++on_site;
        } else if (VisitorPassesService::local_day_of_stamp(p.exit_time) == today) {
            ++exited_today;
        }
    }
    show_rows(QStringLiteral("%1 pass(es)  \u00B7  %2 not yet exited").arg(rows.size()).arg(not_exited));
    show_tile(TILE_TODAY, expected, QStringLiteral("expected to arrive"));
    show_tile(TILE_ONSITE, on_site, QStringLiteral("entered, not yet exited"));
    show_tile(TILE_EXITED, exited_today, QStringLiteral("exited today"));
    show_tile(TILE_TOTAL, rows.size(), all ? QStringLiteral("all history") : QStringLiteral("active only"));
}

void VisitorPassPage::open_editor(std::optional<qint64> id)
{
    PassDialog dialog(svc_, flats_, rules(), id, this);
    guarded_connect(&dialog, &PassDialog::saved, this, [this] { after_change(); });
    dialog.exec();
}

void VisitorPassPage::on_row_activated()
{
    if (edit_button()->isEnabled())
        on_edit();
}

void VisitorPassPage::on_edit()
{
    if (!rules().require_write(this))
        return;
    RecordListPage::on_edit();
}

std::optional<RecordListPage::DeleteQuestion> VisitorPassPage::delete_question(qint64 id)
{
    const std::optional<VisitorPassRecord> p = svc_.get(id);
    if (!p) {
        tell_plain(this, QStringLiteral("Delete pass"), QStringLiteral("Pass not found."));
        refresh();
        return std::nullopt;
    }
    return DeleteQuestion{QStringLiteral("Delete pass"),
                          QStringLiteral("Delete pass %1 for %2?").arg(p->pass_code, p->visitor_name),
                          p->pass_code + QStringLiteral(" \u00B7 ") + p->visitor_name};
}

QString VisitorPassPage::delete_record(qint64 id)
{
    // Nothing to record when another user deleted it meanwhile.
    return acting(svc_).delete_pass(id) > 0 ? QStringLiteral("delete") : QString();
}
