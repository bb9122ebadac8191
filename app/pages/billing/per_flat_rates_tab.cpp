#include "app/pages/billing/per_flat_rates_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/billing_money.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/shell/theme.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using table_utils::NumericTableItem;

namespace {

QVariantMap override_snapshot(const QString& flat_no, const FlatBillingFields& f)
{
    return {{QStringLiteral("flat"), flat_no},
            {QStringLiteral("amount"), f.amount ? QVariant(*f.amount) : QVariant()},
            {QStringLiteral("template_id"), f.template_id ? QVariant(*f.template_id) : QVariant()},
            {QStringLiteral("narration"), f.narration.isEmpty() ? QVariant() : QVariant(f.narration)},
            {QStringLiteral("exclude"), f.exclude}};
}

bool same(const FlatBilling& stored, const FlatBillingFields& f)
{
    return stored.amount == f.amount && stored.template_id == f.template_id && stored.narration == f.narration &&
           stored.exclude == f.exclude;
}

} // namespace

PerFlatTab::PerFlatTab(AutoBillingPage* page_, QWidget* parent)
    : QWidget(parent), page(page_), flats(page_->db, page_->company_id)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 6);
    auto* bar = new QHBoxLayout();
    _filter = billing_ui::filter_edit(QStringLiteral("\U0001F50D Filter by flat / narration\u2026"), this);
    bar->addWidget(_filter, 3);
    refresh_btn = new QPushButton(QStringLiteral("\u21BB Refresh"), this);
    refresh_btn->setFixedHeight(28);
    bar->addWidget(refresh_btn);
    save_btn = new QPushButton(QStringLiteral("Save overrides"), this);
    save_btn->setObjectName(QStringLiteral("btn_primary"));
    save_btn->setFixedHeight(28);
    bar->addWidget(save_btn);
    outer->addLayout(bar);

    table = new QTableWidget(0, 6, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Flat"), QStringLiteral("Area (sq.ft)"),
                                      QStringLiteral("Fixed amount (%1)").arg(money_symbol()), QStringLiteral("Template"),
                                      QStringLiteral("Narration"), QStringLiteral("Exclude")});
    table_utils::style_table(table, {C_NARRATION});
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    outer->addWidget(table, 1);

    auto* hint = new QLabel(QStringLiteral("Leave Fixed amount blank to fall back to rate \u00D7 area or the default. "
                                           "Exclude drops a flat from auto-billing entirely."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px;").arg(rwa_theme::THEME().value(QStringLiteral("text_dim"))));
    outer->addWidget(hint);

    connect(_filter, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    connect(save_btn, &QPushButton::clicked, this, [this] { _save_all(); });
    refresh();
}

QComboBox* PerFlatTab::_template_combo(std::optional<qint64> current_id)
{
    auto* combo = new QComboBox();
    combo->addItem(QStringLiteral("(default)"));
    for (const InvoiceTemplate& t : page->billing.list_templates())
        combo->addItem(t.name, t.id);
    if (!current_id || *current_id == 0 || !select_combo_data(combo, *current_id))
        combo->setCurrentIndex(0);
    return combo;
}

void PerFlatTab::refresh()
{
    const BillingSchedule s = page->svc.get_schedule();
    const QString basis = s.area_basis.isEmpty() ? QStringLiteral("BUILTUP") : s.area_basis.toUpper();
    const QVector<FlatListRow> rows = flats.list_flats(true);
    const QHash<qint64, FlatBilling> overrides = page->svc.all_flat_billing();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    {
        auto guard = table_utils::populating(table);
        table->setRowCount(0);
        table->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const FlatListRow& f = rows[r];
            const FlatBilling o = overrides.value(f.id);
            auto* flat = new QTableWidgetItem(f.flat_no.isEmpty() ? QString::number(f.id) : f.flat_no);
            flat->setData(Qt::UserRole, f.id);
            flat->setFlags(flat->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, C_FLAT, flat);

            const std::optional<double> area = basis == auto_billing::AREA_BUILTUP ? f.built_up_area_sqft : f.area_sqft;
            const double a = area.value_or(0.0);
            auto* area_item =
                new NumericTableItem(a == 0.0 ? QStringLiteral("\u2014") : fmt_amount(a, 0), a);
            area_item->setFlags(area_item->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, C_AREA, area_item);

            auto* amount = new NumericTableItem(o.amount ? fmt_amount(*o.amount) : QString(),
                                                o.amount.value_or(0.0));
            amount->setTextAlignment(right);
            amount->setFlags(amount->flags() | Qt::ItemIsEditable);
            table->setItem(r, C_AMOUNT, amount);

            table->setCellWidget(r, C_TEMPLATE, _template_combo(o.template_id));
            auto* narration = new QTableWidgetItem(o.narration);
            narration->setFlags(narration->flags() | Qt::ItemIsEditable);
            table->setItem(r, C_NARRATION, narration);

            auto* exclude = new QTableWidgetItem();
            exclude->setFlags((exclude->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
            exclude->setTextAlignment(Qt::AlignCenter);
            exclude->setCheckState(o.exclude ? Qt::Checked : Qt::Unchecked);
            table->setItem(r, C_EXCLUDE, exclude);
        }
    }
    table_utils::apply_text_filter(table, _filter->text());
    save_btn->setEnabled(page->can_manage());
}

void PerFlatTab::_save_all()
{
    if (!require_permission(this, page->actor(), QLatin1String(auth::MANAGE_BILLING)))
        return;
    // Every row is read before anything is written: a bad amount saves none.
    struct Pending {
        qint64 flat_id;
        QString flat_no;
        FlatBillingFields fields;
    };
    QVector<Pending> pending;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* flat = table->item(r, C_FLAT);
        const qint64 id = flat ? flat->data(Qt::UserRole).toLongLong() : 0;
        if (id == 0)
            continue;
        Pending p{id, flat->text(), {}};
        const QString text = table->item(r, C_AMOUNT) ? table->item(r, C_AMOUNT)->text().trimmed() : QString();
        if (!text.isEmpty()) {
            p.fields.amount = billing_money::parse(text);
            if (!p.fields.amount) {
                QMessageBox::warning(this, QStringLiteral("Bad amount"),
                                     QStringLiteral("Row %1: '%2' is not a number.").arg(r + 1).arg(text));
                return;
            }
        }
        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(r, C_TEMPLATE)); combo && combo->currentData().isValid())
            p.fields.template_id = combo->currentData().toLongLong();
        p.fields.narration = table->item(r, C_NARRATION) ? table->item(r, C_NARRATION)->text().trimmed() : QString();
        p.fields.exclude = table->item(r, C_EXCLUDE) && table->item(r, C_EXCLUDE)->checkState() == Qt::Checked;
        pending << p;
    }

    const QHash<qint64, FlatBilling> before = page->svc.all_flat_billing();
    const Actor actor = page->actor();
    QVariantList was, now;
    int saved = 0;
    const bool ok = run_reported(this, QStringLiteral("Cannot save"), [&] {
        for (const Pending& p : pending) {
            page->svc.save_flat_billing(p.flat_id, p.fields, actor);
            ++saved;
            const FlatBilling old = before.value(p.flat_id);
            if (same(old, p.fields))
                continue;
            was << override_snapshot(p.flat_no, {old.amount, old.template_id, old.narration, old.exclude});
            now << override_snapshot(p.flat_no, p.fields);
        }
    });
    if (!was.isEmpty())
        page_audit(this, page->actor(), QStringLiteral("save_flat_billing"), QStringLiteral("billing"), std::nullopt,
                   QStringLiteral("Billing overrides changed for %1 flat(s)").arg(was.size()),
                   AuditSnapshot{{QStringLiteral("flats"), was}}, AuditSnapshot{{QStringLiteral("flats"), now}});
    if (!ok)
        return;
    QMessageBox::information(this, QStringLiteral("Saved"),
                             QStringLiteral("Saved billing overrides for %1 flat(s).").arg(saved));
    refresh();
}
