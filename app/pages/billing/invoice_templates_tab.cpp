/*
 * Lists the invoice templates and runs adding, editing and deleting from its buttons. Each list
 * item keeps its template id under Qt::UserRole, and current_id() reads it from there, so the
 * visible text with its default mark is never parsed. A completed change ends with refresh() for
 * this list and then page->notify_templates_changed(), so the page hears of it after the list is
 * up to date.
 */
#include "app/pages/billing/invoice_templates_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/named_template_dialog.h"
#include "app/pages/common/session_host.h"
#include "ui/kit/error_box.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TemplatesTab::TemplatesTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 6);
    list = new QListWidget(this);
    outer->addWidget(list, 1);
    auto* bar = new QHBoxLayout();
    add_btn = new QPushButton(QStringLiteral("\u2795 New template"), this);
    add_btn->setObjectName(QStringLiteral("btn_primary"));
    edit_btn = new QPushButton(QStringLiteral("Edit"), this);
    delete_btn = new QPushButton(QStringLiteral("Delete"), this);
    for (QPushButton* b : {add_btn, edit_btn, delete_btn}) {
        b->setFixedHeight(30);
        bar->addWidget(b);
    }
    bar->addStretch();
    outer->addLayout(bar);

    connect(add_btn, &QPushButton::clicked, this, [this] { on_add(); });
    connect(edit_btn, &QPushButton::clicked, this, [this] { on_edit(); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { on_delete(); });
    refresh();
}

void TemplatesTab::refresh()
{
    // Rebuilding drops the former selection, so an id needed later must be taken before this call.
    list->clear();
    for (const InvoiceTemplate& t : page->billing.list_templates()) {
        // Passing the list as parent both appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(t.is_default ? t.name + DEFAULT_MARK : t.name, list);
        item->setData(Qt::UserRole, t.id);
    }
    const bool may = page->can_manage();
    add_btn->setEnabled(may);
    edit_btn->setEnabled(may);
    delete_btn->setEnabled(may);
}

std::optional<qint64> TemplatesTab::current_id() const
{
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

void TemplatesTab::on_add()
{
    if (!require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    // No row means a new template. The dialog does the storing and the audit entry itself, so only
    // the redisplay is left to do here.
    NamedTemplateDialog dialog(page->billing, std::nullopt, page->actor(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    refresh();
    page->notify_templates_changed();
}

void TemplatesTab::on_edit()
{
    if (!require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    const std::optional<qint64> id = current_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("Pick a template"), QStringLiteral("Select a template to edit."));
        return;
    }
    // The row is read afresh by id, because the list keeps only ids and names and the dialog needs
    // the HTML.
    NamedTemplateDialog dialog(page->billing, page->billing.get_template_row(*id), page->actor(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    refresh();
    page->notify_templates_changed();
}

void TemplatesTab::on_delete()
{
    const std::optional<qint64> id = current_id();
    // Without a selection nothing happens and no permission question arises; the id test must come
    // first because *id is used below.
    if (!id || !require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    if (QMessageBox::question(this, QStringLiteral("Delete template"),
                              QStringLiteral("Delete this template? Flats / schedule using it fall back to the default."),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Read before deleting: the audit entry records the name, default flag and HTML, which can no
    // longer be fetched afterwards.
    const std::optional<InvoiceTemplate> before = page->billing.get_template_row(*id);
    // A failed deletion stops here, so it leaves no audit entry and the list keeps its selection.
    if (!run_reported(this, QStringLiteral("Cannot delete"),
                      [&] { page->billing.delete_template(*id, page->actor()); }))
        return;
    // If the row could not be read beforehand there is nothing to record, but the list is still
    // refreshed and the page told.
    if (before)
        page_audit(this, page->actor(), QStringLiteral("delete_invoice_template"), QStringLiteral("invoice_template"),
                   *id, QStringLiteral("Invoice template '%1' deleted").arg(before->name),
                   AuditSnapshot{{QStringLiteral("name"), before->name},
                                 {QStringLiteral("is_default"), before->is_default},
                                 {QStringLiteral("html"), before->html}},
                   std::nullopt);
    refresh();
    page->notify_templates_changed();
}
