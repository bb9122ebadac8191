#pragma once
// The review step's actions on a party statement's lines: unmatch, ignore
// (one or the selected), restore, mark a book entry cleared, undo the
// automatic matches, match by hand (one entry or several that sum to the
// line, on the side the statement's sign mode pairs) and book a missing
// entry through the voucher form. Each needs edit_accounts, makes one
// engine call as the acting user, reports a failure under its own title and
// has the page refill the review only after a success.

#include "core/reconciliation/ledger_reconciliation.h"
#include "ui/reconciliation/reco_page_parts.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QDialog;
class QPushButton;
class QWidget;

namespace ledger_page {

class ReviewActions : public QObject {
    Q_OBJECT
public:
    // What the actions ask of the page they act for.
    struct Host : reco_parts::ActionsHost {
        std::function<void(QMessageBox::Icon, const QString& title, const QString& text, QWidget* over)> tell;
        // The end of the statement under review, and its sign mode.
        std::function<QString()> period_to;
        std::function<QString()> sign_mode;
    };

    // Acts as the reconciler's user.
    ReviewActions(QWidget* page, LedgerReconciler& reconciler, Host host);

    void unmatch(qint64 statement_line_id);
    void ignore(const StatementLineRecord& line);
    void bulk_ignore();
    void restore_ignored(qint64 statement_line_id);
    void mark_book_cleared(qint64 voucher_line_id);
    void undo_auto_matches();
    void find_candidate(const StatementLineRecord& line);
    void split_match(const StatementLineRecord& line);
    void create_voucher(const StatementLineRecord& line);

    // The side of the books a statement line pairs with under a sign mode:
    // "DR" or "CR".
    static QString party_side(const QString& sign_mode, const QString& line_sign);

private:
    void tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over = nullptr);
    // Runs a matching dialog whose "Match Selected" calls `try_match` (false:
    // nothing chosen yet); a refused match keeps it open; a match refills.
    void run_match_dialog(QDialog& dialog, QPushButton* match, const std::function<bool()>& try_match);

    QWidget* page_;
    LedgerReconciler& reconciler_;
    Host host_;
};

} // namespace ledger_page
