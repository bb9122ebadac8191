#include "ui/kit/filtered_ledger_search_edit.h"

#include "core/platform/errors.h"

#include <QDebug>
#include <QLineEdit>

FilteredLedgerSearchEdit::FilteredLedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator,
                                                   const QVector<LedgerRecord>& ledger_list,
                                                   const QVector<qint64>& allowed_group_ids,
                                                   const QString& placeholder, QWidget* parent)
    : LedgerEditorBase(tree, calculator, placeholder,
                       Texts{QStringLiteral("F2 \u2014 Create new account"),
                             QStringLiteral("F3 \u2014 Edit the selected account"),
                             QStringLiteral("Pick an account from the list, then press F3 to edit it."), 12},
                       parent)
{
    dialog_group_ids_ = allowed_group_ids;
    load_ledgers(ledger_list);
}

FilteredLedgerSearchEdit::FilteredLedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator,
                                                   const QVector<PickListEntry>& ledger_list,
                                                   const QVector<qint64>& allowed_group_ids,
                                                   const QString& placeholder, QWidget* parent)
    : FilteredLedgerSearchEdit(tree, calculator, to_records(ledger_list), allowed_group_ids, placeholder, parent)
{
}

QVector<LedgerRecord> FilteredLedgerSearchEdit::to_records(const QVector<PickListEntry>& entries)
{
    QVector<LedgerRecord> out;
    out.reserve(entries.size());
    for (const PickListEntry& e : entries) {
        LedgerRecord r;
        r.id = e.id;
        r.name = e.name;
        r.is_cash = e.is_cash;
        r.is_bank = e.is_bank;
        r.group_name = e.group_name;
        r.nature = e.nature;
        out.append(r);
    }
    return out;
}

void FilteredLedgerSearchEdit::load_ledgers(const QVector<LedgerRecord>& ledger_list) { load_records(ledger_list); }

void FilteredLedgerSearchEdit::load_ledgers(const QVector<PickListEntry>& ledger_list)
{
    load_records(to_records(ledger_list));
}

std::optional<qint64> FilteredLedgerSearchEdit::selected_id() const
{
    if (remembered_id_)
        return remembered_id_;
    return exact_id(search()->text());
}

void FilteredLedgerSearchEdit::refresh_after_save(qint64 lid)
{
    try {
        QVector<LedgerRecord> kept;
        for (const LedgerRecord& r : tree().get_all_ledgers())
            if (r.id == lid || record(r.name))
                kept.append(r);
        load_records(kept);
    } catch (const std::exception& e) {
        qWarning() << "Refreshing the ledger list after saving ledger" << lid << "failed:" << error_text(e);
    }
}
