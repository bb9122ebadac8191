#pragma once
// One payment or receipt in which a single bank or cash account settles
// several parties: one bank line on one side, one line per party on the
// other. Posts through the voucher engine and announces the voucher.

#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"

#include <QDialog>
#include <QVector>

#include <optional>

class AmountEdit;
class CalculatorWidget;
class FilteredLedgerSearchEdit;
class QFrame;
class QLineEdit;
class QVBoxLayout;
class SmartDateEdit;

namespace bento {
class KPITile;
}

class MultiPartyVoucherDialog : public QDialog {
    Q_OBJECT
public:
    struct PartyRow {
        QFrame* widget = nullptr;
        FilteredLedgerSearchEdit* ledger = nullptr;
        AmountEdit* amount = nullptr;
        QLineEdit* narr = nullptr;
    };

    // vtype "PAYMENT", anything else a receipt; default_date "yyyy-MM-dd".
    MultiPartyVoucherDialog(VoucherEngine& engine, AccountTree& tree, const QString& vtype,
                            const QString& default_date, std::optional<qint64> default_bank_id,
                            const QVector<PickListEntry>& party_ledgers, const QVector<PickListEntry>& bank_ledgers,
                            CalculatorWidget* calculator, QWidget* parent = nullptr);

    void add_row();
    void remove_row(QFrame* row_widget);
    void refresh_total();
    // The "Save voucher" button: checks the rows, builds and posts.
    void post();

    SmartDateEdit* date_edit() const { return date_edit_; }
    FilteredLedgerSearchEdit* bank_field() const { return bank_field_; }
    QLineEdit* narration_edit() const { return narration_edit_; }
    QLineEdit* reference_edit() const { return reference_edit_; }
    const QVector<PartyRow>& rows() const { return rows_; }
    bento::KPITile* lines_tile() const { return tile_lines_; }
    bento::KPITile* total_tile() const { return tile_total_; }
    bento::KPITile* balance_tile() const { return tile_balance_; }

Q_SIGNALS:
    void posted(const PostedVoucher& voucher);

private:
    bool is_payment() const;

    VoucherEngine& engine_;
    AccountTree& tree_;
    QString vtype_;
    CalculatorWidget* calculator_;
    QVector<PickListEntry> party_ledgers_;
    QVector<PickListEntry> bank_ledgers_;
    QVector<PartyRow> rows_;
    SmartDateEdit* date_edit_ = nullptr;
    FilteredLedgerSearchEdit* bank_field_ = nullptr;
    QLineEdit* narration_edit_ = nullptr;
    QLineEdit* reference_edit_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    bento::KPITile* tile_lines_ = nullptr;
    bento::KPITile* tile_total_ = nullptr;
    bento::KPITile* tile_balance_ = nullptr;
};
