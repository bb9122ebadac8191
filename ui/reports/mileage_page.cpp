/*
 * Builds two bars over a table and keeps that table in step with the trip log. The constructor
 * makes the widgets and lists at once; after that, each add or delete writes through log_ and
 * calls refresh(), which reads the From–To period again and replaces both the rows and the total.
 * The two write handlers throw on a refusal or failure and leave the reporting to their guarded
 * connections, while refresh() reports its own failures. session_ and log_ belong together, so
 * act_for() changes both before it sets the buttons again.
 */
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

// One name for both the buttons' state and the checks in the handlers, so the two cannot come to
// ask for different rights.
const QString MILEAGE_EDIT_PERMISSION = QStringLiteral("edit_accounts");

// Formats the miles cells and the total alike: 12 gives "12.0" and 1234.56 gives "1234.6", without
// a thousands separator.
QString mileage_miles_text(double miles) { return QString::number(miles, 'f', 1); }

} // namespace

MileagePage::MileagePage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), session_(session), log_(session)
{
    // The order counts: refresh() reads the date fields and fills the table that build() makes.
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
    ui_.trip_date_edit = page_parts::date_field(date_format::local_today());
    ui_.miles_edit = new QDoubleSpinBox;
    // A QDoubleSpinBox goes from 0 to 99.99 by default, so longer trips need the higher maximum;
    // the minimum stays 0, which keeps negative miles out.
    ui_.miles_edit->setMaximum(100000);
    ui_.miles_edit->setDecimals(1);
    ui_.miles_edit->setFixedWidth(90);
    ui_.miles_edit->setFixedHeight(30);
    ui_.purpose_edit = new QLineEdit;
    ui_.purpose_edit->setPlaceholderText(QStringLiteral("e.g. client visit"));
    ui_.purpose_edit->setFixedHeight(30);
    ui_.vehicle_edit = new QLineEdit;
    ui_.vehicle_edit->setPlaceholderText(QStringLiteral("optional"));
    ui_.vehicle_edit->setFixedHeight(30);
    ui_.vehicle_edit->setFixedWidth(110);
    ui_.add_button = new QPushButton(QStringLiteral("\u2795  Add trip"));
    ui_.add_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.add_button->setFixedHeight(30);
    er->addWidget(widgets::make_label(QStringLiteral("Date")));
    er->addWidget(ui_.trip_date_edit);
    er->addWidget(widgets::make_label(QStringLiteral("Miles")));
    er->addWidget(ui_.miles_edit);
    er->addWidget(widgets::make_label(QStringLiteral("Purpose")));
    er->addWidget(ui_.purpose_edit, 2);
    er->addWidget(widgets::make_label(QStringLiteral("Vehicle")));
    er->addWidget(ui_.vehicle_edit);
    er->addWidget(ui_.add_button);
    root->addWidget(entry);

    auto* filter = new QFrame;
    filter->setObjectName(QStringLiteral("card"));
    auto* fr = new QHBoxLayout(filter);
    fr->setContentsMargins(12, 8, 12, 8);
    fr->setSpacing(10);
    // Schedule C is a calendar-year form, whatever the company's books year.
    ui_.from_edit = page_parts::date_field(QDate(date_format::local_today().year(), 1, 1));
    ui_.to_edit = page_parts::date_field(date_format::local_today());
    ui_.search_box = new QLineEdit;
    ui_.search_box->setPlaceholderText(QStringLiteral("\U0001F50D Filter rows\u2026"));
    ui_.search_box->setClearButtonEnabled(true);
    ui_.search_box->setFixedHeight(30);
    ui_.search_box->setMinimumWidth(160);
    ui_.refresh_button = new QPushButton(QStringLiteral("\u21BB  Refresh"));
    ui_.refresh_button->setFixedHeight(30);
    ui_.delete_button = new QPushButton(QStringLiteral("\U0001F5D1  Delete"));
    ui_.delete_button->setFixedHeight(30);
    fr->addWidget(widgets::make_label(QStringLiteral("From")));
    fr->addWidget(ui_.from_edit);
    fr->addWidget(widgets::make_label(QStringLiteral("To")));
    fr->addWidget(ui_.to_edit);
    fr->addWidget(ui_.search_box, 2);
    fr->addStretch();
    fr->addWidget(ui_.refresh_button);
    fr->addWidget(ui_.delete_button);
    root->addWidget(filter);

    // The order of these columns is relied on twice: refresh() supplies its fields in the same
    // order, and delete_trip() reads date, miles and purpose from columns 0, 1 and 2.
    ui_.table = table_utils::make_report_view(
        {QStringLiteral("Date"), QStringLiteral("Miles"), QStringLiteral("Purpose"), QStringLiteral("Vehicle")}, {2});
    table_utils::make_sortable(ui_.table);
    root->addWidget(ui_.table, 1);

    ui_.status_label = page_parts::status_line(root);

    // Both handlers may throw, and an exception must not escape into Qt's event loop, hence the
    // guard. refresh() catches its own, so a plain connection is enough for it.
    guarded_connect(ui_.add_button, &QPushButton::clicked, this, &MileagePage::add_trip);
    guarded_connect(ui_.delete_button, &QPushButton::clicked, this, &MileagePage::delete_trip);
    connect(ui_.refresh_button, &QPushButton::clicked, this, &MileagePage::refresh);
    connect(ui_.search_box, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(ui_.table, text); });
    apply_permissions();
}

std::pair<QString, QString> MileagePage::period() const
{
    // An invalid date comes out as an empty text.
    return {ui_.from_edit->date().toString(Qt::ISODate), ui_.to_edit->date().toString(Qt::ISODate)};
}

void MileagePage::refresh()
{
    run_or_report(this, [this] {
        const auto [from, to] = period();
        // Both reads finish before a widget is touched: if either throws, the old rows, the
        // selection and the status line stay as they were, still matching each other.
        const QVector<MileageEntry> trips = log_.entries(from, to);
        const double total = log_.total_miles(from, to);
        // A row chosen before belongs to the old list.
        ui_.table->clearSelection();
        // Clearing the selection leaves the current index where it was, and delete_trip() starts
        // from that index, so it is reset too.
        ui_.table->setCurrentIndex(QModelIndex());
        // The table keeps the filter text and the sort over the new rows.
        using T = MileageEntry;
        ui_.table->show_rows(record_table::RowsOf<T>(trips)
                              .date([](const T& t) { return t.trip_date; })
                              .formatted([](const T& t) { return t.miles; }, mileage_miles_text)
                              .text([](const T& t) { return t.purpose; })
                              .text([](const T& t) { return t.vehicle; })
                              .key([](const T& t) { return t.id; }));
        // Count and total come from the log and not from the table, so they cover the whole period
        // even while the filter hides rows. Trips of 10, 5.5 and 2 miles read "3 trips" and "Total
        // 17.5 business miles".
        ui_.status_label->setText(QString::number(trips.size()) + QStringLiteral(" trips  |  Total ") + mileage_miles_text(total) +
                         QStringLiteral(" business miles"));
    }, QStringLiteral("Mileage Log"));
}

void MileagePage::act_for(const Actor& actor)
{
    session_ = session_.acting_for(actor);
    // Made again from the new session, so that the log works for the same user whose rights
    // may_write() checks.
    log_ = MileageLog(session_);
    apply_permissions();
}

bool MileagePage::may_write() const { return session_.actor.can(MILEAGE_EDIT_PERMISSION); }

void MileagePage::apply_permissions()
{
    const bool may = may_write();
    ui_.add_button->setEnabled(may);
    ui_.delete_button->setEnabled(may);
}

void MileagePage::add_trip()
{
    // Checked here as well as on the button, since this method is public and can be called without
    // a click.
    require_permission(session_.actor, MILEAGE_EDIT_PERMISSION, QStringLiteral("add trips to the mileage log"));
    // Zero is the field's resting value and means that no trip was entered; the typed purpose and
    // vehicle stay.
    if (!(ui_.miles_edit->value() > 0))
        return;
    log_.add(ui_.trip_date_edit->date().toString(Qt::ISODate), ui_.miles_edit->value(), ui_.purpose_edit->text().trimmed(),
             ui_.vehicle_edit->text().trimmed());
    // Reached only when the log took the trip, so a failed add loses no typing. The date is kept,
    // which suits several trips of one day.
    ui_.miles_edit->setValue(0);
    ui_.purpose_edit->clear();
    ui_.vehicle_edit->clear();
    // A trip dated outside From–To is stored but not listed until the period covers it.
    refresh();
}

void MileagePage::delete_trip()
{
    require_permission(session_.actor, MILEAGE_EDIT_PERMISSION, QStringLiteral("delete trips from the mileage log"));
    // The filter leaves out the rows it hides: a current row is one shown.
    const int row = ui_.table->currentIndex().row();
    // The row is -1 when there is no current cell. A current row can also be deselected, with
    // Ctrl+click for example, so being current is not enough to delete it.
    if (row < 0 || !ui_.table->selectionModel()->isRowSelected(row, QModelIndex()))
        return;
    const QVariant key = ui_.table->current_key();
    if (!key.isValid())
        return;
    // The id and the texts are taken before the question is asked, so the answer applies to the
    // trip it named.
    const qint64 id = key.toLongLong();
    const QString purpose = ui_.table->cell_text(row, 2);
    QString text = QStringLiteral("Delete the trip of ") + ui_.table->cell_text(row, 0) + QStringLiteral(", ") +
                   ui_.table->cell_text(row, 1) + QStringLiteral(" miles");
    if (!purpose.isEmpty())
        text += QStringLiteral(" (") + purpose + QStringLiteral(")");
    text += QStringLiteral("?");
    if (!confirm_plain(this, QStringLiteral("Delete trip?"), text))
        return;
    log_.remove(id);
    refresh();
}
