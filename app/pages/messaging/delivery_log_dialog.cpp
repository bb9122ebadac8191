/*
 * Fills a modal window once, in the constructor, from two reads of the service: the broadcast for
 * the heading, then its log entries for the table. The same entries go through the static
 * summary_text() for the line under the table, so rows and totals come from one read and agree.
 * Nothing is refreshed afterwards; a newer state of the log takes a new dialog.
 */
#include "app/pages/messaging/delivery_log_dialog.h"

#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString LOG_SEPARATOR = QStringLiteral("  \u00B7  ");

// Looks the colour up when called, so the labels keep the theme in force when the dialog was
// built; mid grey stands in for a key the theme lacks.
QString log_colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key), QStringLiteral("#888888")); }

} // namespace

DeliveryLogDialog::DeliveryLogDialog(const BroadcastsService& service, qint64 broadcast_id, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Delivery log"));
    setMinimumSize(720, 420);
    setModal(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(8);

    const std::optional<BroadcastRecord> b = service.get(broadcast_id);
    // A broadcast that is not found still gets a window: its heading shows "?" and the separator,
    // with no channel after it.
    const QString heading = QStringLiteral("\U0001F4CB ") + (b ? b->subject : QStringLiteral("?")) + LOG_SEPARATOR +
                            (b ? BroadcastsService::code_label(BroadcastsService::channel_code(b->channel)) : QString());
    heading_ = new QLabel(heading, this);
    // The subject is free text, so any markup in it must show as typed.
    heading_->setTextFormat(Qt::PlainText);
    heading_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(log_colour("accent")));
    root->addWidget(heading_);

    const QVector<DeliveryLogEntry> entries = service.delivery_log(broadcast_id);
    table_ = new record_table::RecordTable({QStringLiteral("Recipient"), QStringLiteral("Address"),
                                            QStringLiteral("Status"), QStringLiteral("Error"),
                                            QStringLiteral("Attempted at")},
                                           this);
    table_utils::style_table(table_, {COL_ERROR});
    using E = DeliveryLogEntry;
    // The text() calls fill the columns from left to right, so their order must match the headers
    // above and the Column enum, which the widths below use.
    table_->show_rows(record_table::RowsOf<E>(entries)
                          .text([](const E& e) { return e.recipient; })
                          .text([](const E& e) { return e.address; })
                          .text([](const E& e) { return e.status; })
                          .text([](const E& e) { return e.error; })
                          .text([](const E& e) { return date_format::local_time_text(e.attempted_at); })
                          .key([](const E& e) { return e.id; }));
    table_->setColumnWidth(COL_RECIPIENT, 160);
    table_->setColumnWidth(COL_ADDRESS, 180);
    table_->setColumnWidth(COL_ATTEMPTED, 140);
    root->addWidget(table_, 1);

    summary_ = new QLabel(summary_text(entries), this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setStyleSheet(QStringLiteral("font-size:11px; color:%1;").arg(log_colour("text_secondary")));
    root->addWidget(summary_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    root->addLayout(buttons);
}

QString DeliveryLogDialog::summary_text(const QVector<DeliveryLogEntry>& entries)
{
    if (entries.isEmpty())
        return QStringLiteral("No attempts recorded yet.");
    // QHash keeps no order, so the list remembers each status at its first occurrence and the hash
    // only counts. Statuses A, B, A give the order A, B with counts 2 and 1, shown as "A: 2  ·  B:
    // 1".
    QStringList order;
    QHash<QString, int> counts;
    for (const DeliveryLogEntry& e : entries) {
        if (!counts.contains(e.status))
            order << e.status;
        ++counts[e.status];
    }
    QStringList parts;
    for (const QString& s : order)
        parts << QStringLiteral("%1: %2").arg(s).arg(counts.value(s));
    return parts.join(LOG_SEPARATOR);
}
