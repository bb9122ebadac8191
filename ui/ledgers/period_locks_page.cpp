#include "ui/ledgers/period_locks_page.h"

#include "core/platform/date_format.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLabel* section_label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold; color:%1; padding:4px 0 6px 0;")
                         .arg(theme::at("text_primary")));
    return l;
}

QFrame* card_around(QTableWidget* table)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("QFrame#card { background:%1; border:1px solid %2; border-radius:10px; }")
                            .arg(theme::at("bg_card"), theme::at("border")));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(8);
    lay->addWidget(table);
    return card;
}

QPushButton* row_action(const QString& text, const QString& colour, const char* padding)
{
    auto* b = new QPushButton(text);
    b->setFixedHeight(28);
    b->setMinimumWidth(76);
    b->setStyleSheet(QStringLiteral("QPushButton { background:transparent; color:%1; border:1px solid %1; "
                                    "border-radius:6px; padding:%2; font-size:11px; font-weight:bold; }"
                                    "QPushButton:hover { background:%1; color:white; }")
                         .arg(colour, QLatin1String(padding)));
    return b;
}

QTableWidget* list_table(const QStringList& headers, int stretch, int min_height)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < headers.size(); ++i)
        t->horizontalHeader()->setSectionResizeMode(i, i == stretch ? QHeaderView::Stretch
                                                                    : QHeaderView::ResizeToContents);
    t->setMinimumHeight(min_height);
    // Room for the 28px row buttons: a cell widget gets the cell less its
    // padding, so the rows keep only side padding.
    t->verticalHeader()->setDefaultSectionSize(40);
    t->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px 10px; }"));
    table_utils::make_sortable(t);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------

AddLockDialog::AddLockDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add period lock"));
    setMinimumWidth(420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    auto* hint = new QLabel(QStringLiteral("Lock a date range so vouchers in it cannot be posted, edited, or "
                                           "cancelled. Bank reconciliation clearing is still allowed."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(theme::at("text_secondary")));
    root->addWidget(hint);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    const QDate today = date_format::local_today();
    from_edit_ = page_parts::date_field(QDate(today.year(), today.month(), 1), 34);
    to_edit_ = page_parts::date_field(today, 34);
    reason_edit_ = new QLineEdit;
    reason_edit_->setPlaceholderText(QStringLiteral("e.g. GST return filed; April month closed"));
    reason_edit_->setFixedHeight(34);
    form->addRow(widgets::make_label(QStringLiteral("Lock from"), true), from_edit_);
    form->addRow(widgets::make_label(QStringLiteral("Lock to"), true), to_edit_);
    form->addRow(widgets::make_label(QStringLiteral("Reason")), reason_edit_);
    root->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFixedHeight(34);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    add_btn_ = new QPushButton(QStringLiteral("Add lock"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    add_btn_->setFixedHeight(34);
    connect(add_btn_, &QPushButton::clicked, this, &AddLockDialog::on_accept);
    buttons->addWidget(add_btn_);
    root->addLayout(buttons);
}

void AddLockDialog::on_accept()
{
    const QString from = from_edit_->date().toString(Qt::ISODate);
    const QString to = to_edit_->date().toString(Qt::ISODate);
    if (to < from) {
        QMessageBox::warning(this, QStringLiteral("Bad range"),
                             QStringLiteral("'Lock to' must be on or after 'Lock from'."));
        return;
    }
    result_ = {from, to, reason_edit_->text().trimmed()};
    accept();
}

// ---------------------------------------------------------------------------

PeriodLocksPage::PeriodLocksPage(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent)
    : ScreenPage(parent), db_(db), company_id_(company_id), locks_(db, company_id, actor)
{
    build_ui();
    refresh();
}

void PeriodLocksPage::build_ui()
{
    QLabel* subtitle = nullptr;
    QVBoxLayout* outer = page_parts::titled_column(
        this, QStringLiteral("Period Locks"),
        QStringLiteral("Close financial years and lock date ranges to prevent further changes. Every action is "
                       "recorded in the audit log."),
        0, &subtitle);
    subtitle->setWordWrap(true);

    auto* body = new QVBoxLayout;
    body->setSpacing(16);
    body->addWidget(section_label(QStringLiteral("Financial Years")));
    fy_table_ = list_table({QStringLiteral("FY"), QStringLiteral("Start"), QStringLiteral("End"),
                            QStringLiteral("Status")},
                           3, 120);
    body->addWidget(card_around(fy_table_));
    auto* head = new QHBoxLayout;
    head->addWidget(section_label(QStringLiteral("Date-range locks")));
    head->addStretch();
    add_btn_ = new QPushButton(QStringLiteral("+ Add lock"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    add_btn_->setFixedHeight(34);
    connect(add_btn_, &QPushButton::clicked, this, [this] { add_lock(); });
    head->addWidget(add_btn_);
    body->addLayout(head);
    lk_table_ = list_table({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Reason"),
                            QStringLiteral("Locked at"), QString()},
                           2, 140);
    // The button column holds only a cell widget, which its contents size misses.
    lk_table_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Fixed);
    lk_table_->setColumnWidth(4, 104);
    body->addWidget(card_around(lk_table_));
    body->addStretch();
    outer->addLayout(body, 1);
}

void PeriodLocksPage::refresh()
{
    run_or_report(this, [this] {
        // Both read before either table changes: a failure leaves both as shown.
        const QVector<FinancialYearRow> years = locks_.financial_years();
        const QVector<PeriodLockRow> locks = locks_.locks();
        fill_year_table(years);
        fill_lock_table(locks);
    }, QStringLiteral("Period Locks"));
    apply_permissions();
}

void PeriodLocksPage::act_for(const Actor& actor)
{
    locks_ = PeriodLocks(db_, company_id_, actor);
    apply_permissions();
}

void PeriodLocksPage::apply_permissions()
{
    // Offered only to whom the service lets change them; the handlers still
    // go through its check.
    const bool may = locks_.can_change();
    add_btn_->setEnabled(may);
    for (QTableWidget* table : {fy_table_, lk_table_})
        for (int row = 0; row < table->rowCount(); ++row)
            if (QPushButton* b = row_button(table, row))
                b->setEnabled(may);
}

void PeriodLocksPage::fill_year_table(const QVector<FinancialYearRow>& years)
{
    auto guard = table_utils::populating(fy_table_);
    fy_table_->setRowCount(int(years.size()));
    for (int i = 0; i < years.size(); ++i) {
        const FinancialYearRow& y = years[i];
        fy_table_->setItem(i, 0, new QTableWidgetItem(y.fy));
        fy_table_->setItem(i, 1, new table_utils::DateTableItem(y.start_date));
        fy_table_->setItem(i, 2, new table_utils::DateTableItem(y.end_date));
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("fy_status_cell"));
        cell->setStyleSheet(QStringLiteral("QWidget#fy_status_cell { background: transparent; }"));
        auto* lay = new QHBoxLayout(cell);
        lay->setContentsMargins(6, 2, 6, 2);
        lay->setSpacing(8);
        auto* status = new QLabel(y.closed ? QStringLiteral("Closed") : QStringLiteral("Open"));
        status->setObjectName(QStringLiteral("fy_status"));
        status->setStyleSheet(QStringLiteral("color:%1; font-size:11px; font-weight:bold;")
                                  .arg(theme::at(y.closed ? "danger" : "success")));
        lay->addWidget(status);
        lay->addStretch();
        QPushButton* b = row_action(y.closed ? QStringLiteral("Reopen") : QStringLiteral("Close"), theme::at("accent"),
                                    "2px 12px");
        connect(b, &QPushButton::clicked, this,
                [this, id = y.id, fy = y.fy, closed = y.closed] { toggle_year(id, fy, closed); });
        lay->addWidget(b);
        fy_table_->setCellWidget(i, 3, cell);
    }
}

void PeriodLocksPage::fill_lock_table(const QVector<PeriodLockRow>& locks)
{
    auto guard = table_utils::populating(lk_table_);
    lk_table_->setRowCount(int(locks.size()));
    for (int i = 0; i < locks.size(); ++i) {
        const PeriodLockRow& l = locks[i];
        lk_table_->setItem(i, 0, new table_utils::DateTableItem(l.lock_from));
        lk_table_->setItem(i, 1, new table_utils::DateTableItem(l.lock_to));
        lk_table_->setItem(i, 2, new QTableWidgetItem(l.reason));
        // Local time, to the minute.
        lk_table_->setItem(i, 3, new QTableWidgetItem(date_format::local_time_text(l.locked_at).left(16)));
        QPushButton* b = row_action(QStringLiteral("Delete"), theme::at("danger"), "2px 10px");
        connect(b, &QPushButton::clicked, this,
                [this, id = l.id, lo = l.lock_from, hi = l.lock_to] { delete_lock(id, lo, hi); });
        auto* cell = new QWidget;
        auto* lay = new QHBoxLayout(cell);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(b);
        lk_table_->setCellWidget(i, 4, cell);
    }
}

QPushButton* PeriodLocksPage::row_button(QTableWidget* table, int row) const
{
    QWidget* w = table->cellWidget(row, table->columnCount() - 1);
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b;
    return w ? w->findChild<QPushButton*>() : nullptr;
}

void PeriodLocksPage::change(const std::function<void()>& action)
{
    run_reported(this, QStringLiteral("Period Locks"), action);
    refresh();
}

void PeriodLocksPage::toggle_year(qint64 fy_id, const QString& fy, bool was_closed)
{
    const QString verb = was_closed ? QStringLiteral("reopen") : QStringLiteral("close");
    const QString title = verb.at(0).toUpper() + verb.mid(1) + QStringLiteral(" FY ") + fy + QStringLiteral("?");
    const QString text = was_closed
        ? QStringLiteral("Reopen FY ") + fy + QStringLiteral(" so users can post / edit / cancel vouchers in that year again?")
        : QStringLiteral("Close FY ") + fy +
              QStringLiteral("? All post / edit / cancel operations for dates in this FY will be blocked until you "
                             "reopen it.");
    if (QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    change([&] { locks_.toggle_year(fy_id, was_closed); });
}

void PeriodLocksPage::add_lock()
{
    AddLockDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto [from, to, reason] = dialog.values();
    change([&, from = from, to = to, reason = reason] { locks_.add_lock(from, to, reason); });
}

void PeriodLocksPage::delete_lock(qint64 lock_id, const QString& lo, const QString& hi)
{
    if (QMessageBox::question(this, QStringLiteral("Remove lock?"),
                              QStringLiteral("Remove the lock for ") + lo + QStringLiteral(" \u2192 ") + hi +
                                  QStringLiteral("? Vouchers in that range can be posted / edited / cancelled again."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    change([&] { locks_.delete_lock(lock_id); });
}
