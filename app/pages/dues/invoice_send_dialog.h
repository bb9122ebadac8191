#pragma once
// "Send maintenance invoices": e-mails booked invoices of chosen flats (or
// chosen invoices) to their bill payers as PDF attachments, over one SMTP
// connection, on the GUI thread behind a progress window. It sends what was
// booked: nothing is numbered, recorded or posted here. Each invoice is marked
// SENT or FAILED; the run is summed up in one box and one audit entry.

#include "app/services/messaging/invoice_delivery.h"
#include "app/services/users/settings.h"
#include "core/platform/database.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QVector>

namespace record_table {
class RecordTable;
}

// Invoice ids, for the constructor that sends chosen invoices.
struct InvoiceIds {
    QVector<qint64> ids;
};

// Flats whose unsent invoices dated within from..to (ISO; empty: no bound)
// are to be sent.
struct FlatInvoices {
    QVector<qint64> flat_ids;
    QString from;
    QString to;
};

class InvoiceSendDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { C_INVOICE, C_FLAT, C_PAYER, C_EMAIL, C_TOTAL };

    // The booked invoices of these flats that have not been sent yet, sent
    // by the session's user.
    InvoiceSendDialog(const CompanySession& session, const QVector<qint64>& flat_ids, QWidget* parent = nullptr);
    InvoiceSendDialog(const CompanySession& session, const FlatInvoices& flats, QWidget* parent = nullptr);
    // These invoices (those that are booked invoices of the society).
    InvoiceSendDialog(const CompanySession& session, const InvoiceIds& invoices, QWidget* parent = nullptr);

private:
    int current_row() const;
    void refresh_preview();
    void edit_template();
public:
    void send_all();

    Database db;
    qint64 company_id;
    InvoiceDeliveryService delivery;
    SettingsService settings;
    QVector<InvoiceDocument> docs;

    record_table::RecordTable* table = nullptr;
    QTextEdit* preview = nullptr;
private:
    QLabel* status_ = nullptr;
public:
    QPushButton* send_btn = nullptr;

private:
    InvoiceSendDialog(const CompanySession& session, QWidget* parent);
    void build_ui(const QString& heading = QStringLiteral("Booked invoices to e-mail:"));

    Actor actor_;
};
