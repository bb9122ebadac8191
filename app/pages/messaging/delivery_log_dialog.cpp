#include "app/pages/messaging/delivery_log_dialog.h"

#include "app/pages/common/page_frame.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/table_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString LOG_SEPARATOR = QStringLiteral("  \u00B7  ");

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
    const QString heading = QStringLiteral("\U0001F4CB ") + (b ? b->subject : QStringLiteral("?")) + LOG_SEPARATOR +
                            (b ? BroadcastsService::code_label(BroadcastsService::channel_code(b->channel)) : QString());
    heading_ = new QLabel(heading, this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(log_colour("accent")));
    root->addWidget(heading_);

    const QVector<DeliveryLogEntry> entries = service.delivery_log(broadcast_id);
    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Recipient"), QStringLiteral("Address"), QStringLiteral("Status"),
                                       QStringLiteral("Error"), QStringLiteral("Attempted at")});
    table_utils::style_table(table_, {COL_ERROR});
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(entries.size()));
        for (int r = 0; r < entries.size(); ++r) {
            const DeliveryLogEntry& e = entries[r];
            table_->setItem(r, COL_RECIPIENT, page_frame::text_item(e.recipient));
            table_->setItem(r, COL_ADDRESS, page_frame::text_item(e.address));
            table_->setItem(r, COL_STATUS, page_frame::text_item(e.status));
            table_->setItem(r, COL_ERROR, page_frame::text_item(e.error));
            table_->setItem(r, COL_ATTEMPTED, page_frame::text_item(date_format::local_time_text(e.attempted_at)));
        }
    }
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
