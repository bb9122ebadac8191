#include "app/pages/facilities/visitor_passes_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_VISITORS);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

// Local times as stored, read with "T" as a blank.
QString local_text(const QString& stored) { return QString(stored).replace(QLatin1Char('T'), QLatin1Char(' ')); }

// UTC stamps in local time; a dash until stamped.
QString stamp_cell(const QString& stored)
{
    return stored.isEmpty() ? DASH : local_text(date_format::local_time_text(stored));
}

} // namespace

VisitorPassPage::VisitorPassPage(const Database& db, qint64 company_id, AccountTree* tree, QWidget* parent)
    : Page(parent), svc_(db, company_id),
      flats_(db, company_id, tree ? std::optional<AccountTree>(*tree) : std::nullopt)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, QStringLiteral("Visitor Pass"),
                           QStringLiteral("Gate-issued or pre-authorised entry passes. Each pass gets a short "
                                          "alphanumeric code; the gatekeeper verifies on arrival and marks entry / "
                                          "exit times."));
    tiles_ = page_frame::add_tiles(this, root,
                                   {{QStringLiteral("Expected today"), QStringLiteral("0"), QString()},
                                    {QStringLiteral("On-site now"), QStringLiteral("0"), QStringLiteral("info")},
                                    {QStringLiteral("Exited today"), QStringLiteral("0"), QStringLiteral("good")},
                                    {QStringLiteral("All passes"), QStringLiteral("0"), QString()}});

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by visitor / flat / vehicle / code\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    show_all_ = bar.add_button(QStringLiteral("Show all history"));
    show_all_->setCheckable(true);
    connect(show_all_, &QPushButton::toggled, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New Pass"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &VisitorPassPage::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit / Stamp"));
    connect(edit_btn_, &QPushButton::clicked, this, &VisitorPassPage::on_edit);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &VisitorPassPage::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Visitor"), QStringLiteral("Flat"),
                                       QStringLiteral("Phone"), QStringLiteral("Vehicle"), QStringLiteral("Purpose"),
                                       QStringLiteral("Expected"), QStringLiteral("Entered"),
                                       QStringLiteral("Exited")});
    table_utils::style_table(table_, {COL_VISITOR});
    // Times are read whole, never cut short.
    for (int col : {COL_EXPECTED, COL_ENTERED, COL_EXITED})
        table_->horizontalHeader()->setSectionResizeMode(col, QHeaderView::ResizeToContents);
    table_utils::set_empty_hint(table_, QStringLiteral("No passes yet. Click \u201C+ New Pass\u201D to issue one."));
    // Without the permission a double-click opens nothing.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (edit_btn_->isEnabled())
            on_edit();
    });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    refresh();
}

void VisitorPassPage::showEvent(QShowEvent* event)
{
    update_permissions();
    Page::showEvent(event);
}

void VisitorPassPage::update_permissions()
{
    const bool can = page_can(this, PERMISSION);
    for (QPushButton* b : {add_btn_, edit_btn_, delete_btn_})
        b->setEnabled(can);
}

void VisitorPassPage::refresh()
{
    update_permissions();
    run_or_report(this, [this] { reload(); });
}

void VisitorPassPage::reload()
{
    const bool all = show_all_->isChecked();
    const QVector<VisitorPassRecord> rows = svc_.list(!all);
    const QColor accent(theme::THEME().value(QStringLiteral("accent")));
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const VisitorPassRecord& p = rows[r];
            auto* code = text_item(p.pass_code);
            QFont bold = code->font();
            bold.setBold(true);
            code->setFont(bold);
            code->setForeground(accent);
            code->setData(Qt::UserRole, p.id);
            table_->setItem(r, COL_CODE, code);
            table_->setItem(r, COL_VISITOR, text_item(p.visitor_name));
            table_->setItem(r, COL_FLAT, text_item(p.flat_no));
            table_->setItem(r, COL_PHONE, text_item(p.visitor_phone));
            table_->setItem(r, COL_VEHICLE, text_item(p.vehicle_no));
            table_->setItem(r, COL_PURPOSE, text_item(register_ui::title_case(p.purpose)));
            table_->setItem(r, COL_EXPECTED, text_item(local_text(p.expected_at)));
            table_->setItem(r, COL_ENTERED, text_item(stamp_cell(p.entry_time)));
            table_->setItem(r, COL_EXITED, text_item(stamp_cell(p.exit_time)));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());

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
    summary_->setText(QStringLiteral("%1 pass(es)  \u00B7  %2 not yet exited").arg(rows.size()).arg(not_exited));
    if (tiles_.size() == 4) {
        const auto set = [this](Tile t, int value, const QString& delta) {
            tiles_[t]->set_value(QString::number(value));
            tiles_[t]->set_delta(delta);
        };
        set(TILE_TODAY, expected, QStringLiteral("expected to arrive"));
        set(TILE_ONSITE, on_site, QStringLiteral("entered, not yet exited"));
        set(TILE_EXITED, exited_today, QStringLiteral("exited today"));
        set(TILE_TOTAL, int(rows.size()), all ? QStringLiteral("all history") : QStringLiteral("active only"));
    }
}

std::optional<qint64> VisitorPassPage::selected_id() const { return register_ui::current_row_id(table_); }

void VisitorPassPage::run_dialog(std::optional<qint64> id)
{
    run_or_report(this, [this, id] {
        PassDialog dialog(svc_, flats_, id, this);
        connect(&dialog, &PassDialog::saved, this, &VisitorPassPage::refresh);
        dialog.exec();
    });
}

void VisitorPassPage::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_dialog(std::nullopt);
}

void VisitorPassPage::on_edit()
{
    if (!require_permission(this, PERMISSION))
        return;
    const std::optional<qint64> id = selected_id();
    if (!id || *id == 0) {
        QMessageBox::information(this, QStringLiteral("No pass selected"),
                                 QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    run_dialog(id);
}

void VisitorPassPage::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id || *id == 0)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const std::optional<VisitorPassRecord> p = svc_.get(*id);
        if (!p) {
            QMessageBox::information(this, QStringLiteral("Delete pass"), QStringLiteral("Pass not found."));
            refresh();
            return;
        }
        if (!record_list::confirm_delete(this, QStringLiteral("Delete pass"),
                                         QStringLiteral("Delete pass %1 for %2?").arg(p->pass_code, p->visitor_name)))
            return;
        if (acting(this, svc_).delete_pass(*id) > 0)
            page_audit(this, QStringLiteral("delete_visitor_pass"), QStringLiteral("visitor"), *id,
                       p->pass_code + QStringLiteral(" \u00B7 ") + p->visitor_name);
        refresh();
    });
}
