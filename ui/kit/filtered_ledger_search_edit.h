#pragma once
// The ledger field over a subset of ledgers that its owner chooses (bank and
// cash, parties, income or expense accounts). F2 creates only in the groups
// the owner allows; a ledger created or edited through it joins the subset.

#include "ui/kit/ledger_search_edit.h"

class FilteredLedgerSearchEdit : public LedgerEditorBase {
    Q_OBJECT
public:
    // `tree` is held, not owned; `calculator` may be null. The records need
    // only id and name; pick-list entries are taken as they are.
    FilteredLedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator, const QVector<LedgerRecord>& ledger_list,
                             const QVector<qint64>& allowed_group_ids = {},
                             const QString& placeholder = QStringLiteral("Search..."), QWidget* parent = nullptr);
    FilteredLedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator,
                             const QVector<PickListEntry>& ledger_list, const QVector<qint64>& allowed_group_ids = {},
                             const QString& placeholder = QStringLiteral("Search..."), QWidget* parent = nullptr);

    // The remembered ledger, else the exact trimmed name of the subset; no
    // match ignoring case.
    std::optional<qint64> selected_id() const override;

    // Replaces the subset; the text and the remembered id stay.
    void load_ledgers(const QVector<LedgerRecord>& ledger_list);
    void load_ledgers(const QVector<PickListEntry>& ledger_list);

    // For owners that fill the field themselves: set the text of search()
    // first, then the id (which need not be in the subset). The id holds
    // until the text next changes.
    void set_selected_id(std::optional<qint64> id) { remembered_id_ = id; }

    const QVector<qint64>& allowed_group_ids() const { return dialog_group_ids_; }

    static QVector<LedgerRecord> to_records(const QVector<PickListEntry>& entries);

protected:
    // Keeps the members (by name) and the saved ledger (by id), as the tree
    // now has them; on failure the subset stays as it was.
    void refresh_after_save(qint64 lid) override;
};
