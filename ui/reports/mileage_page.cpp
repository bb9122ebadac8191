#include "ui/reports/mileage_page.h"

#include "core/platform/date_format.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString MILEAGE_EDIT_PERMISSION = QStringLiteral("edit_accounts");

QString mileage_miles_text(double miles) { return QString::number(miles, 'f', 1); }

} // namespace

MileagePage::MileagePage(const Database& db, qint64 company_id, const Actor& actor, QWidget* parent)
    : ScreenPage(parent), db_(db), company_id_(company_id), actor_(actor), log_(db, company_id, actor)
{
    build();
    refresh();
}

void MileagePage::build()
{
    QVBoxLayout* root = page_parts::titled_column(
        this, QStringLiteral("Mileage Log"),
        QStringLiteral("Business miles for the standard-mileage deduction (Schedule C line 9)"));

    auto* entry = new QFrame;
    entry->setObjectName(QStringLiteral("card"));
    auto* er = new QHBoxLayout(entry);
    er->setContentsMargins(12, 10, 12, 10);
    er->setSpacing(10);
    date_ = page_parts::date_field(date_format::local_today());
    miles_ = new QDoubleSpinBox;
    miles_->setMaximum(100000);
    miles_->setDecimals(1);
    miles_->setFixedWidth(90);
    miles_->setFixedHeight(30);
    purpose_ = new QLineEdit;
    purpose_->setPlaceholderText(QStringLiteral("e.g. client visit"));
    purpose_->setFixedHeight(30);
    vehicle_ = new QLineEdit;
    vehicle_->setPlaceholderText(QStringLiteral("optional"));
    vehicle_->setFixedHeight(30);
    vehicle_->setFixedWidth(110);
    add_btn_ = new QPushButton(QStringLiteral("\u2795  Add trip"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    add_btn_->setFixedHeight(30);
    er->addWidget(widgets::make_label(QStringLiteral("Date")));
    er->addWidget(date_);
    er->addWidget(widgets::make_label(QStringLiteral("Miles")));
    er->addWidget(miles_);
    er->addWidget(widgets::make_label(QStringLiteral("Purpose")));
    er->addWidget(purpose_, 2);
    er->addWidget(widgets::make_label(QStringLiteral("Vehicle")));
    er->addWidget(vehicle_);
    er->addWidget(add_btn_);
    root->addWidget(entry);

    auto* filter = new QFrame;
    filter->setObjectName(QStringLiteral("card"));
    auto* fr = new QHBoxLayout(filter);
    fr->setContentsMargins(12, 8, 12, 8);
    fr->setSpacing(10);
    // Schedule C is a calendar-year form, whatever the company's books year.
    from_ = page_parts::date_field(QDate(date_format::local_today().year(), 1, 1));
    to_ = page_parts::date_field(date_format::local_today());
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("\U0001F50D Filter rows\u2026"));
    search_->setClearButtonEnabled(true);
    search_->setFixedHeight(30);
    search_->setMinimumWidth(160);
    refresh_btn_ = new QPushButton(QStringLiteral("\u21BB  Refresh"));
    refresh_btn_->setFixedHeight(30);
    delete_btn_ = new QPushButton(QStringLiteral("\U0001F5D1  Delete"));
    delete_btn_->setFixedHeight(30);
    fr->addWidget(widgets::make_label(QStringLiteral("From")));
    fr->addWidget(from_);
    fr->addWidget(widgets::make_label(QStringLiteral("To")));
    fr->addWidget(to_);
    fr->addWidget(search_, 2);
    fr->addStretch();
    fr->addWidget(refresh_btn_);
    fr->addWidget(delete_btn_);
    root->addWidget(filter);

    table_ = table_utils::make_report_view(
        {QStringLiteral("Date"), QStringLiteral("Miles"), QStringLiteral("Purpose"), QStringLiteral("Vehicle")}, {2});
    table_utils::make_sortable(table_);
    root->addWidget(table_, 1);

    status_ = page_parts::status_line(root);

    guarded_connect(add_btn_, &QPushButton::clicked, this, &MileagePage::add_trip);
    guarded_connect(delete_btn_, &QPushButton::clicked, this, &MileagePage::delete_trip);
    connect(refresh_btn_, &QPushButton::clicked, this, &MileagePage::refresh);
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    apply_permissions();
}

std::pair<QString, QString> MileagePage::period() const
{
    return {from_->date().toString(Qt::ISODate), to_->date().toString(Qt::ISODate)};
}

void MileagePage::refresh()
{
    run_or_report(this, [this] {
        const auto [from, to] = period();
        const QVector<MileageEntry> trips = log_.entries(from, to);
        const double total = log_.total_miles(from, to);
        // A row chosen before belongs to the old list.
        table_->clearSelection();
        table_->setCurrentIndex(QModelIndex());
        // The table keeps the filter text and the sort over the new rows.
        using T = MileageEntry;
        table_->show_rows(record_table::RowsOf<T>(trips)
                              .date([](const T& t) { return t.trip_date; })
                              .formatted([](const T& t) { return t.miles; }, mileage_miles_text)
                              .text([](const T& t) { return t.purpose; })
                              .text([](const T& t) { return t.vehicle; })
                              .key([](const T& t) { return t.id; }));
        status_->setText(QString::number(trips.size()) + QStringLiteral(" trips  |  Total ") + mileage_miles_text(total) +
                         QStringLiteral(" business miles"));
    }, QStringLiteral("Mileage Log"));
}

void MileagePage::act_for(const Actor& actor)
{
    actor_ = actor;
    log_ = MileageLog(db_, company_id_, actor);
    apply_permissions();
}

bool MileagePage::may_write() const { return actor_.can(MILEAGE_EDIT_PERMISSION); }

void MileagePage::apply_permissions()
{
    const bool may = may_write();
    add_btn_->setEnabled(may);
    delete_btn_->setEnabled(may);
}

void MileagePage::add_trip()
{
    require_permission(actor_, MILEAGE_EDIT_PERMISSION, QStringLiteral("add trips to the mileage log"));
    if (!(miles_->value() > 0))
        return;
    log_.add(date_->date().toString(Qt::ISODate), miles_->value(), purpose_->text().trimmed(),
             vehicle_->text().trimmed());
    miles_->setValue(0);
    purpose_->clear();
    vehicle_->clear();
    refresh();
}

void MileagePage::delete_trip()
{
    require_permission(actor_, MILEAGE_EDIT_PERMISSION, QStringLiteral("delete trips from the mileage log"));
    // The filter leaves out the rows it hides: a current row is one shown.
    const int row = table_->currentIndex().row();
    if (row < 0 || !table_->selectionModel()->isRowSelected(row, QModelIndex()))
        return;
    const QVariant key = table_->current_key();
    if (!key.isValid())
        return;
    const qint64 id = key.toLongLong();
    const QString purpose = table_->cell_text(row, 2);
    QString text = QStringLiteral("Delete the trip of ") + table_->cell_text(row, 0) + QStringLiteral(", ") +
                   table_->cell_text(row, 1) + QStringLiteral(" miles");
    if (!purpose.isEmpty())
        text += QStringLiteral(" (") + purpose + QStringLiteral(")");
    text += QStringLiteral("?");
    if (!confirm_plain(this, QStringLiteral("Delete trip?"), text))
        return;
    log_.remove(id);
    refresh();
}
