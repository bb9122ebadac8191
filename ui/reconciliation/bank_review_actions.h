#pragma once
// The review step's actions on a bank statement's lines: ignore, un-ignore,
// unmatch, undo the automatic matches, mark a book entry cleared, match by
// hand (one entry or a split) and post vouchers for lines. Each needs
// edit_accounts, makes one engine call as the signed-in user, reports a
// failure under its own title and has the page refill the review only after
// a success.

#include "core/books/account_tree.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace bank_page {

class ReviewActions : public QObject {
    Q_OBJECT
public:
    // What the actions ask of the page they act for.
    struct Host : reco_parts::ActionsHost {
        std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> tell;
        // The dialogs' question boxes (tests script them).
        std::function<QAbstractButton*(QMessageBox& box)> ask;
        // The stored statement under review; none (said, review ended) when gone.
        std::function<std::optional<StatementRecord>()> statement;
    };

    // Acts as the reconciler's user.
    ReviewActions(QWidget* page, bank_reco::BankReconciler& reconciler, AccountTree& tree, Host host);

    void ignore(const StatementLineRecord& line);
    void bulk_ignore();
    void unignore(qint64 statement_line_id);
    void unmatch(qint64 statement_line_id);
    void undo_auto_matches();
    void mark_book_cleared(qint64 voucher_line_id);
    void find_candidate(const StatementLineRecord& line) { match_by_hand(line, false); }
    void split_match(const StatementLineRecord& line) { match_by_hand(line, true); }
    void create_voucher(const StatementLineRecord& line);
    void bulk_create_voucher();

private:
    // A match by hand: one book entry, or with `split` several that add up.
    void match_by_hand(const StatementLineRecord& line, bool split);

    QWidget* page_;
    bank_reco::BankReconciler& reconciler_;
    AccountTree& tree_;
    Host host_;
};

} // namespace bank_page
