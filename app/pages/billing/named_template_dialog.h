#pragma once
// The editor of one named invoice template: its name, its HTML, whether it is
// the society default, and a preview filled with sample data. It stores the
// template itself; Accepted means a template was saved.

#include "core/platform/actor.h"
#include "app/services/billing/billing.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

#include <optional>

class NamedTemplateDialog : public QDialog {
    Q_OBJECT
public:
    // The sample each preview fills the template with.
    static const InvoiceContext& SAMPLE_CTX();

    // Without a row (or with an empty one) the dialog adds a new template.
    NamedTemplateDialog(const BillingService& billing, const std::optional<InvoiceTemplate>& row, const Actor& actor,
                        QWidget* parent = nullptr);

    void refresh_view();
    void on_save();

    // A pane of the editor's splitter: its title above `body` (reparented).
    static QWidget* titled_pane(const QString& title, QWidget* body, QWidget* parent);

    QLineEdit* name = nullptr;
    QCheckBox* is_default = nullptr;
    QPlainTextEdit* editor = nullptr;
    QTextEdit* preview = nullptr;

private:
    BillingService billing_;
    std::optional<InvoiceTemplate> row_;
    Actor actor_;
};
