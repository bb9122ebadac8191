#include "app/pages/facilities/bookings_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/facilities/booking_dialog.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_FACILITIES);
const QString ISO = QStringLiteral("yyyy-MM-dd");

using page_frame::text_item;

QString accent() { return theme::THEME().value(QStringLiteral("accent")); }

void tell(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString day_summary(const BookingRecord& b) { return b.facility_name + QStringLiteral(" \u00B7 ") + b.booking_date; }

} // namespace

BookingsTab::BookingsTab(FacilitiesPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    calendar_ = new QCalendarWidget(this);
    facilities_ui::style_calendar(calendar_);
    calendar_->setFixedWidth(320);
    left->addWidget(calendar_);
    auto* legend = new QLabel(QStringLiteral("\u25CF Highlighted dates have bookings"), this);
    legend->setStyleSheet(QStringLiteral("color:%1; font-size:10px; padding:2px;").arg(accent()));
    left->addWidget(legend);
    left->addStretch();
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    day_label_ = new QLabel(this);
    day_label_->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold; color:%1;").arg(accent()));
    right->addWidget(day_label_);
    page_frame::Bar bar(this, right);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by facility / flat / purpose\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    facility_filter_ = bar.add_combo();
    connect(facility_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New Booking"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &BookingsTab::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &BookingsTab::on_edit);
    cancel_btn_ = bar.add_button(QStringLiteral("Cancel"));
    cancel_btn_->setToolTip(QStringLiteral("Cancel the selected booking; the record stays."));
    connect(cancel_btn_, &QPushButton::clicked, this, &BookingsTab::on_cancel);
    del_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(del_btn_, &QPushButton::clicked, this, &BookingsTab::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Facility"), QStringLiteral("Flat"), QStringLiteral("Start"),
                                       QStringLiteral("End"), QStringLiteral("Purpose"), QStringLiteral("Status"),
                                       QStringLiteral("Booked by"), QStringLiteral("Fee")});
    table_utils::style_table(table_, {COL_FACILITY, COL_PURPOSE});
    for (const auto& [col, width] : {std::pair{COL_FLAT, 80}, std::pair{COL_START, 60}, std::pair{COL_END, 60},
                                     std::pair{COL_STATUS, 90}, std::pair{COL_BOOKED_BY, 120}, std::pair{COL_FEE, 110}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(table_, QStringLiteral("No bookings on this day."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    right->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, right);
    outer->addLayout(right, 1);

    connect(calendar_, &QCalendarWidget::selectionChanged, this, &BookingsTab::on_date_changed);
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { highlight_calendar(); });

    update_permissions();
    reload_facilities();
    highlight_calendar();
    on_date_changed();
}

void BookingsTab::update_permissions()
{
    const bool can = page_->can_edit();
    add_btn_->setEnabled(can);
    cancel_btn_->setEnabled(can);
    del_btn_->setEnabled(can);
}

void BookingsTab::reload_facilities()
{
    run_or_report(this, [this] {
        const QVariant chosen = facility_filter_->count() > 0 ? facility_filter_->currentData() : QVariant();
        const QSignalBlocker quiet(facility_filter_);
        facility_filter_->clear();
        facility_filter_->addItem(QStringLiteral("All facilities"));
        for (const FacilityRecord& f : page_->service().list_facilities(false))
            facility_filter_->addItem(f.name, f.id);
        if (!chosen.isNull())
            register_ui::select_combo(facility_filter_, chosen);
    });
    refresh();
}

void BookingsTab::highlight_calendar()
{
    run_or_report(this, [this] {
        calendar_->setDateTextFormat(QDate(), QTextCharFormat());
        const QSet<QString> days =
            page_->service().dates_with_bookings(calendar_->yearShown(), calendar_->monthShown());
        QTextCharFormat busy;
        busy.setFontWeight(QFont::Bold);
        const QColor colour(accent());
        busy.setForeground(colour);
        // The theme's soft accent where it has one: the accent lightened that
        // far is plain white in both modes.
        const QString soft = theme::THEME().value(QStringLiteral("accent_soft"));
        busy.setBackground(soft.isEmpty() ? colour.lighter(185) : QColor(soft));
        for (const QString& day : days) {
            const QDate d = QDate::fromString(day, ISO);
            if (d.isValid())
                calendar_->setDateTextFormat(d, busy);
        }
    });
}

QString BookingsTab::selected_date_str() const { return calendar_->selectedDate().toString(ISO); }

void BookingsTab::on_date_changed()
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    day_label_->setText(QStringLiteral("Bookings on ") +
                        english.toString(calendar_->selectedDate(), QStringLiteral("dddd, dd MMM yyyy")));
    refresh();
}

void BookingsTab::refresh() { run_or_report(this, [this] { reload(); }); }

void BookingsTab::reload()
{
    QVector<BookingRecord> rows = page_->service().bookings_on(selected_date_str());
    const QVariant facility = facility_filter_->count() > 0 ? facility_filter_->currentData() : QVariant();
    if (!facility.isNull())
        rows.removeIf([&](const BookingRecord& b) { return b.facility_id != facility.toLongLong(); });
    int active = 0;
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const BookingRecord& b = rows[r];
            auto* name = text_item(b.facility_name);
            name->setData(Qt::UserRole, b.id);
            table_->setItem(r, COL_FACILITY, name);
            table_->setItem(r, COL_FLAT, text_item(b.flat_id ? b.flat_no : QStringLiteral("\u2014")));
            table_->setItem(r, COL_START, text_item(b.start_time));
            table_->setItem(r, COL_END, text_item(b.end_time));
            table_->setItem(r, COL_PURPOSE, text_item(b.purpose));
            auto* status = text_item(facilities_ui::status_label(b.status));
            status->setForeground(facilities_ui::status_colour(b.status));
            table_->setItem(r, COL_STATUS, status);
            table_->setItem(r, COL_BOOKED_BY, text_item(b.booked_by));
            table_->setItem(r, COL_FEE,
                            new table_utils::NumericTableItem(facilities_ui::fmt_money(b.fee_charged), b.fee_charged));
            if (b.status.toUpper() != facilities::BOOKING_CANCELLED)
                ++active;
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 booking(s)  \u00B7  %2 active / %3 cancelled")
                          .arg(rows.size())
                          .arg(active)
                          .arg(rows.size() - active));
}

std::optional<qint64> BookingsTab::selected_id() const { return register_ui::current_row_id(table_); }

void BookingsTab::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    bool any = false;
    if (!run_or_report(this, [&] { any = !page_->service().list_facilities(true).isEmpty(); }))
        return;
    if (!any) {
        tell(this, QStringLiteral("No facilities yet"), QStringLiteral("Add a facility on the Facilities tab before booking."));
        return;
    }
    open_dialog(std::nullopt);
}

void BookingsTab::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        tell(this, QStringLiteral("No booking selected"), QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    // Every role may open the booking; the form checks the permission on Save.
    open_dialog(id);
}

void BookingsTab::open_dialog(std::optional<qint64> booking_id)
{
    run_or_report(this, [this, booking_id] {
        BookingDialog dialog(page_->service(), page_->flats(), booking_id,
                             booking_id ? std::nullopt : std::optional<QDate>(calendar_->selectedDate()), this);
        const bool is_add = !booking_id;
        connect(&dialog, &BookingDialog::saved, this, [this, &dialog, is_add] { after_save(dialog, is_add); });
        dialog.exec();
    });
}

void BookingsTab::after_save(const BookingDialog& dialog, bool is_add)
{
    highlight_calendar();
    std::optional<BookingRecord> b;
    run_or_report(this, [&] {
        if (dialog.bid())
            b = page_->service().get_booking(*dialog.bid());
    });
    if (b && !b->booking_date.isEmpty()) {
        const QDate d = QDate::fromString(b->booking_date, ISO);
        if (d.isValid())
            calendar_->setSelectedDate(d);
    }
    refresh();
    if (b)
        page_audit(page_, is_add ? QStringLiteral("add_booking") : QStringLiteral("update_booking"),
                   QStringLiteral("facility_booking"), b->id,
                   day_summary(*b) + QLatin1Char(' ') + b->start_time + QStringLiteral("\u2013") + b->end_time);
}

void BookingsTab::act_on_selected(const std::function<void(const FacilitiesService&, const BookingRecord&)>& act)
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id, &act] {
        const FacilitiesService& svc = page_->service();
        // Gone meanwhile: nothing to do.
        if (const std::optional<BookingRecord> b = svc.get_booking(*id))
            act(svc, *b);
    });
}

void BookingsTab::on_cancel()
{
    act_on_selected([this](const FacilitiesService& svc, const BookingRecord& b) {
        if (b.status.toUpper() == facilities::BOOKING_CANCELLED) {
            tell(this, QStringLiteral("Already cancelled"), QStringLiteral("This booking is already cancelled."));
            return;
        }
        if (!ask(this, QStringLiteral("Cancel booking"),
                 QStringLiteral("Cancel the %1\u2013%2 booking of %3?\n\nThe slot frees up; the record stays in the "
                                "register.")
                     .arg(b.start_time, b.end_time, b.facility_name)))
            return;
        acting(this, svc).cancel_booking(b.id);
        page_audit(page_, QStringLiteral("cancel_booking"), QStringLiteral("facility_booking"), b.id, day_summary(b));
        highlight_calendar();
        refresh();
    });
}

void BookingsTab::on_delete()
{
    act_on_selected([this](const FacilitiesService& svc, const BookingRecord& b) {
        if (!ask(this, QStringLiteral("Delete booking"),
                 QStringLiteral("Permanently delete this booking of %1? This can't be undone.\n\n(Use Cancel instead "
                                "to keep the record.)")
                     .arg(b.facility_name)))
            return;
        acting(this, svc).delete_booking(b.id);
        page_audit(page_, QStringLiteral("delete_booking"), QStringLiteral("facility_booking"), b.id, day_summary(b));
        highlight_calendar();
        refresh();
    });
}
