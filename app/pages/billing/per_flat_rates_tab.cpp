/*
 * Shows one row per flat with its billing overrides and writes them all back in one go. A refresh
 * loads the flats, their stored overrides and the templates, and copies the overrides into edits_,
 * keyed by flat id. The table's column callbacks read and change only that copy, so nothing is
 * stored while the user types. Saving turns the copy into typed fields, checks every row first,
 * then writes, audits the differences and refreshes. The template picker reads the list that the
 * refresh built.
 */
#include "app/pages/billing/per_flat_rates_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/billing_money.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Makes one flat's entry for the audit lists. Absent values become an empty QVariant, so a fixed
// amount of 0 stays distinct from no fixed amount, and an empty narration is recorded as none.
QVariantMap override_snapshot(const QString& flat_no, const FlatBillingFields& f)
{
    return {{QStringLiteral("flat"), flat_no},
            {QStringLiteral("amount"), f.amount ? QVariant(*f.amount) : QVariant()},
            {QStringLiteral("template_id"), f.template_id ? QVariant(*f.template_id) : QVariant()},
            {QStringLiteral("narration"), f.narration.isEmpty() ? QVariant() : QVariant(f.narration)},
            {QStringLiteral("exclude"), f.exclude}};
}

// The template column's picker: a combo only while a cell is edited, so the
// table holds no widget per flat. The cell's edit value is the template's id,
// 0 for the default.
class TemplateDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps the tab rather than a copy of its templates, so a picker opened after a
    // refresh offers the new list. The tab must outlive it, which holds because the table owns the
    // delegate and is itself a child of the tab.
    TemplateDelegate(const PerFlatTab* tab, QObject* parent) : QStyledItemDelegate(parent), tab_(tab) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        // Follows the order of the tab's list, which puts "(default)" at index 0; setEditorData
        // falls back on that index.
        for (const PerFlatTab::TemplateChoice& t : tab_->templates)
            combo->addItem(t.name, t.id.value_or(0));
        return combo;
    }
    // Room for the picker's arrow beside the name, and the whole cell for it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(32, 0);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cast holds because createEditor makes nothing but a QComboBox.
        auto* combo = static_cast<QComboBox*>(editor);
        const qint64 id = index.data(Qt::EditRole).toLongLong();
        // An id with no entry in the list selects the default too, and closing the picker with a
        // commit then writes 0 for that row.
        if (id == 0 || !select_combo_data(combo, id))
            combo->setCurrentIndex(0);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Hands over the chosen entry's id, not its name: picking a template with id 7 sends 7,
        // and "(default)" sends 0.
        model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
    }

private:
    const PerFlatTab* tab_;
};

// Decides whether a flat belongs in the audit entry. Optionals compare equal when both are empty,
// and Qt treats null and empty strings as equal, so a blank narration matches one never set. A
// field added to the overrides must be added here and in override_snapshot, or its changes go
// unaudited.
bool same(const FlatBilling& stored, const FlatBillingFields& f)
{
    return stored.amount == f.amount && stored.template_id == f.template_id && stored.narration == f.narration &&
           stored.exclude == f.exclude;
}

} // namespace

// The page must already hold its session, svc and billing: flats is built from the session, and
// the refresh at the end of the constructor uses the other two.
PerFlatTab::PerFlatTab(AutoBillingPage* page_, QWidget* parent)
    : QWidget(parent), page(page_), flats(page_->session)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 6);
    auto* bar = new QHBoxLayout();
    filter_edit = billing_ui::filter_edit(QStringLiteral("\U0001F50D Filter by flat / narration\u2026"), this);
    bar->addWidget(filter_edit, 3);
    refresh_btn = new QPushButton(QStringLiteral("\u21BB Refresh"), this);
    refresh_btn->setFixedHeight(28);
    bar->addWidget(refresh_btn);
    save_btn = new QPushButton(QStringLiteral("Save overrides"), this);
    save_btn->setObjectName(QStringLiteral("btn_primary"));
    save_btn->setFixedHeight(28);
    bar->addWidget(save_btn);
    outer->addLayout(bar);

    // The titles stand in the order of the Column enum, and the columns chained in refresh() must
    // keep that order as well.
    table = new record_table::RecordTable({QStringLiteral("Flat"), QStringLiteral("Area (sq.ft)"),
                                           QStringLiteral("Fixed amount (%1)").arg(money_symbol()),
                                           QStringLiteral("Template"), QStringLiteral("Narration"),
                                           QStringLiteral("Exclude")},
                                          this);
    table_utils::style_table(table, {C_NARRATION});
    // Measured on the rows in view, so the headers show whole.
    table_utils::fit_columns(table, {C_FLAT, C_AREA, C_AMOUNT, C_TEMPLATE, C_EXCLUDE});
    table->edit_in_place();
    table->setItemDelegateForColumn(C_TEMPLATE, new TemplateDelegate(this, table));
    outer->addWidget(table, 1);

    auto* hint = new QLabel(QStringLiteral("Leave Fixed amount blank to fall back to rate \u00D7 area or the default. "
                                           "Exclude drops a flat from auto-billing entirely."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px;").arg(rwa_theme::THEME().value(QStringLiteral("text_dim"))));
    outer->addWidget(hint);

    connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    connect(save_btn, &QPushButton::clicked, this, [this] { save_all(); });
    // Comes last because refresh() uses the table, the filter box and the save button.
    refresh();
}

// Reloads everything from the services. Edits not yet saved are dropped, also when the Refresh
// button is what calls it.
void PerFlatTab::refresh()
{
    const BillingSchedule s = page->svc.get_schedule();
    // An empty setting counts as BUILTUP, and upper-casing lets a basis stored as "builtup" match
    // too.
    const QString basis = s.area_basis.isEmpty() ? QStringLiteral("BUILTUP") : s.area_basis.toUpper();
    flats_ = flats.list_flats(true);
    const QHash<qint64, FlatBilling> overrides = page->svc.all_flat_billing();
    templates = {{QStringLiteral("(default)"), std::nullopt}};
    // Shared so that the column callback, which is still needed after this method returns, keeps
    // the map alive without copying it.
    auto template_names = std::make_shared<QHash<qint64, QString>>();
    for (const InvoiceTemplate& t : page->billing.list_templates()) {
        templates << TemplateChoice{t.name, t.id};
        template_names->insert(t.id, t.name);
    }
    edits_.clear();
    for (const FlatListRow& f : std::as_const(flats_)) {
        // A flat without stored overrides gets a default-constructed FlatBilling here.
        const FlatBilling o = overrides.value(f.id);
        // A template that no longer exists reads as the default, as before.
        const bool known = o.template_id && template_names->contains(*o.template_id);
        // The amount is kept as text, so a half-typed or wrong entry can stay in the cell until
        // the save reads it. Unedited amounts go through fmt_amount and back through parse as
        // well, so the two must agree on the format.
        edits_.insert(f.id, RowEdit{o.amount ? fmt_amount(*o.amount) : QString(), known ? *o.template_id : 0,
                                    o.narration, o.exclude});
    }
    const auto area = [basis](const FlatListRow& f) {
        // Any basis other than built-up uses area_sqft, and a missing area becomes 0.
        return (basis == auto_billing::AREA_BUILTUP ? f.built_up_area_sqft : f.area_sqft).value_or(0.0);
    };
    const QString default_name = templates[0].name;
    // The callbacks look a row up in edits_ by flat id, not by position, so sorting cannot move an
    // edit to another flat. For the amount, blank or unreadable text has the numeric value 0 while
    // the cell still shows what was typed.
    table->show_rows(
        record_table::RowsOf<FlatListRow>(flats_)
            .text([](const FlatListRow& f) { return f.flat_no.isEmpty() ? QString::number(f.id) : f.flat_no; })
            .number(area, [area](const FlatListRow& f) {
                const double a = area(f);
                return a == 0.0 ? QStringLiteral("\u2014") : fmt_amount(a, 0);
            })
            .number([this](const FlatListRow& f) { return billing_money::parse(edits_.value(f.id).amount).value_or(0.0); },
                    [this](const FlatListRow& f) { return edits_.value(f.id).amount; })
            .edited([this](const FlatListRow& f, const QVariant& v) { edits_[f.id].amount = v.toString(); })
            .text([this, template_names, default_name](const FlatListRow& f) {
                // Id 0 has no entry in the map and so shows the default's name.
                return template_names->value(edits_.value(f.id).template_id, default_name);
            })
            .edited([this](const FlatListRow& f, const QVariant& v) { edits_[f.id].template_id = v.toLongLong(); },
                    [this](const FlatListRow& f) { return edits_.value(f.id).template_id; })
            .text([this](const FlatListRow& f) { return edits_.value(f.id).narration; })
            .edited([this](const FlatListRow& f, const QVariant& v) { edits_[f.id].narration = v.toString(); })
            .tick([this](const FlatListRow& f) { return edits_.value(f.id).exclude; },
                  [this](const FlatListRow& f, bool on) { edits_[f.id].exclude = on; })
            .key([](const FlatListRow& f) { return f.id; }));
    // The new rows must be filtered again, since the text in the box has not changed and sends no
    // signal.
    table_utils::apply_text_filter(table, filter_edit->text());
    save_btn->setEnabled(page->can_manage());
}

// Works in three passes: read and check every row, write them all, then audit what changed. Flats
// left untouched are written too.
void PerFlatTab::save_all()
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
    // In the table's order, the rows the filter hides included.
    const record_table::RecordTableModel* m = table->records();
    // Here r is the place in sort order and i the index into flats_, which is the list given to
    // show_rows; the two differ once the user sorts by another column.
    for (int r = 0; r < m->source_count(); ++r) {
        const int i = m->sorted_source_row(r);
        if (i < 0 || i >= flats_.size())
            continue;
        const qint64 id = flats_[i].id;
        const RowEdit e = edits_.value(id);
        // Takes the flat's name as the table shows it, so a flat without a number appears in the
        // audit under its id.
        Pending p{id, m->source_text(i, C_FLAT), {}};
        const QString text = e.amount.trimmed();
        if (!text.isEmpty()) {
            p.fields.amount = billing_money::parse(text);
            // Since r starts at 0, "abc" typed in the third row is reported as "Row 3: 'abc' is
            // not a number."
            if (!p.fields.amount) {
                QMessageBox::warning(this, QStringLiteral("Bad amount"),
                                     QStringLiteral("Row %1: '%2' is not a number.").arg(r + 1).arg(text));
                return;
            }
        }
        // Left empty for the default, because 0 is a marker of the edit row only.
        if (e.template_id != 0)
            p.fields.template_id = e.template_id;
        p.fields.narration = e.narration.trimmed();
        p.fields.exclude = e.exclude;
        pending << p;
    }

    // Must be read before the first write, or the audit would compare the new values with
    // themselves.
    const QHash<qint64, FlatBilling> before = page->svc.all_flat_billing();
    QVariantList was, now;
    int saved = 0;
    const bool ok = run_reported(this, QStringLiteral("Cannot save"), [&] {
        for (const Pending& p : pending) {
            page->svc.save_flat_billing(p.flat_id, p.fields);
            // Counts each write, changed or not: with 40 flats and 2 edits the message says 40 and
            // the audit entry says 2.
            ++saved;
            const FlatBilling old = before.value(p.flat_id);
            if (same(old, p.fields))
                continue;
            // The braces fill FlatBillingFields by position, so they depend on its field order.
            was << override_snapshot(p.flat_no, {old.amount, old.template_id, old.narration, old.exclude});
            now << override_snapshot(p.flat_no, p.fields);
        }
    });
    // Stands before the check of ok so that flats written ahead of a failure are still audited.
    // One entry covers them all, hence no entity id.
    if (!was.isEmpty())
        page_audit(this, page->actor(), QStringLiteral("save_flat_billing"), QStringLiteral("billing"), std::nullopt,
                   QStringLiteral("Billing overrides changed for %1 flat(s)").arg(was.size()),
                   AuditSnapshot{{QStringLiteral("flats"), was}}, AuditSnapshot{{QStringLiteral("flats"), now}});
    // Leaves edits_ as typed after a failure, so the user can try again.
    if (!ok)
        return;
    QMessageBox::information(this, QStringLiteral("Saved"),
                             QStringLiteral("Saved billing overrides for %1 flat(s).").arg(saved));
    refresh();
}
