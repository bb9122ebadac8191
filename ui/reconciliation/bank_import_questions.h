#pragma once
// The questions a refused bank statement import raises: a file the local
// reader could not read, an account or bank that does not match the ledger,
// ownership the file does not show, dates that read two ways, lines that do
// not add up to the closing, a file or statement met before, a file of
// several statements. One box or dialog each, and what the answer asks for
// next: the import again with the flag that lets it past, or the review of
// a statement stored before.

#include "ui/reconciliation/bank_import_worker.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace bank_page {

struct ImportAnswer {
    std::optional<ImportFlags> again;     // run the import again with these added
    std::optional<qint64> open_statement; // review this stored statement instead
    // Either of the two for this bank ledger (id, name), picked first.
    std::optional<std::pair<qint64, QString>> switch_ledger;
};

class ImportQuestions {
public:
    // Shows a built box modally; the clicked button, null when closed.
    using Ask = std::function<QAbstractButton*(QMessageBox& box)>;
    // Runs a dialog modally; its result code.
    using RunDialog = std::function<int(QDialog& dialog)>;

    ImportQuestions(QWidget* parent, Ask ask, RunDialog run_dialog);

    // True for a refusal with a question (not Done or Error, and with what
    // the question shows).
    static bool asks(const ImportOutcome& outcome);
    // Asks the question of a refused import for the ledger named.
    ImportAnswer answer(const ImportOutcome& outcome, const QString& bank_ledger_name) const;
    // The status line once the user turned the question down: what was
    // (not) done.
    static QString turned_down_text(const ImportOutcome& outcome);

private:
    // A box with its icon, title, texts and buttons (text, role) in that
    // order; the index of the clicked button, -1 when closed.
    int choose(QMessageBox::Icon icon, const QString& title, const QString& text, const QString& informative,
               const QList<QPair<QString, QMessageBox::ButtonRole>>& buttons) const;
    // A Yes / No question, `def` the default; true for Yes.
    bool confirm(const QString& title, const QString& text, QMessageBox::StandardButton def) const;
    ImportAnswer balance_mismatch(const bank_reco::BalanceCheck& check, const QStringList& unread,
                                  const QString& file_path) const;
    ImportAnswer met_prior(const PriorStatement& prior, const QString& message, bool repeat) const;
    ImportAnswer other_ledger(const ImportOutcome& outcome) const;

    QWidget* parent_;
    Ask ask_;
    RunDialog run_dialog_;
};

} // namespace bank_page
