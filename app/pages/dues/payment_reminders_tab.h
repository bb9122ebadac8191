#pragma once
// The Billing page's "Payment reminders" tab: the flats that carry dues with
// their bill payer and phone, a confirmed WhatsApp reminder run on a worker
// thread (one at a time), its summary and audit entry, and the recent
// attempts from the delivery log.

#include "app/services/messaging/reminder_worker.h"
#include "app/services/messaging/payment_reminders.h"
#include "app/services/users/settings.h"
#include "ui/kit/job_runner.h"
#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

class AutoBillingPage;
namespace record_table {
class RecordTable;
}

class PaymentRemindersTab : public QWidget {
    Q_OBJECT
public:
    enum Column { C_FLAT, C_PAYER, C_PHONE, C_AMOUNT, C_STATUS };

    explicit PaymentRemindersTab(AutoBillingPage* page, QWidget* parent = nullptr);
    ~PaymentRemindersTab() override;

    void refresh();
private:
    WhatsAppConfig reminder_config() const;
private:
    void refresh_banner();
    void load_candidates();
    void load_history();
    void open_settings();
    QString society_name() const;
public:
    void send();
private:
    void on_send_done(const ReminderOutcome& result, const QString& err);
public:

    bool is_running() const { return current_job.running(); }

    AutoBillingPage* page;
    PaymentRemindersService svc;
    SettingsService settings;
private:
    QVector<ReminderCandidate> candidates_;
public:
    Job current_job;

    QLabel* banner = nullptr;
private:
    QLineEdit* filter_ = nullptr;
public:
    QPushButton* settings_btn = nullptr;
    QPushButton* send_btn = nullptr;
    record_table::RecordTable* table = nullptr;
    QLabel* summary = nullptr;
    record_table::RecordTable* history = nullptr;
};
