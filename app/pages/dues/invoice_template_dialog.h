#pragma once
// The society's invoice header (name, address, footer note) and its one HTML
// invoice template: edited, imported from an .html file, reset to the built-in
// template and previewed on sample data. Save stores both through the
// BillingService lent by the caller; Accepted means they were stored.

#include "core/platform/actor.h"
#include "app/services/billing/billing.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

class InvoiceTemplateDialog : public QDialog {
    Q_OBJECT
public:
    static const QString PLACEHOLDER_HELP;
    // The preview's sample invoice, dated today.
    static InvoiceContext SAMPLE_CTX();

    explicit InvoiceTemplateDialog(const BillingService& billing, const Actor& actor, QWidget* parent = nullptr);

    // A read-only invoice preview: white paper in either theme (invoices are
    // printed), and rich text that loads nothing the HTML points at.
    static QTextEdit* paper_preview(QWidget* parent = nullptr);

    void refresh_view();
private:
    void import_html();
public:
    // Reads an .html file as strict UTF-8; the reason it cannot as a sentence.
    static QString read_template_file(const QString& path, QString* error);
private:
    void on_reset();
public:
    void on_save();

    BillingService billing;
    QLineEdit* name = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* footer = nullptr;
    QPlainTextEdit* editor = nullptr;
    QTextEdit* preview = nullptr;

private:
    Actor actor_;
};
