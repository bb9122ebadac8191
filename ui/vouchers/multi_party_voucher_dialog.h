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

    struct Parts {
        SmartDateEdit* date_edit = nullptr;
        FilteredLedgerSearchEdit* bank_field = nullptr;
        QLineEdit* narration_edit = nullptr;
        QLineEdit* reference_edit = nullptr;
        bento::KPITile* lines_tile = nullptr;
        bento::KPITile* total_tile = nullptr;
        bento::KPITile* balance_tile = nullptr;
    };
    const Parts& parts() const { return ui_; }
    const QVector<PartyRow>& rows() const { return rows_; }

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
    Parts ui_;
    QVBoxLayout* rows_layout_ = nullptr;
};
