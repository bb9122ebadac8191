#pragma once
// The voucher form's AI fill run: an invoice or bill the user picks is read
// on a worker of the window's job runner, and the vouchers the reader
// proposes are handed to the form, which fills itself for review. A result
// is dropped when the form has moved on since the run began (another type,
// edit or create mode). Nothing is posted. GUI thread only.

#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "ui/kit/job_runner.h"
#include "ui/vouchers/voucher_ai_fill.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

class VoucherFormAiFill : public QObject {
    Q_OBJECT
public:
    // What the run asks of the form it fills.
    struct Form {
        std::function<QString()> type;
        // Refuses with a sentence when the user may not write.
        std::function<bool()> may_write;
        std::function<bool()> read_only;
        // Whether the form shows a new voucher of its own: neither one loaded
        // for edit nor one another page hands over.
        std::function<bool()> own_new_voucher;
        // (parent, title, filter) -> the file chosen, or empty.
        std::function<QString(QWidget*, const QString&, const QString&)> choose_file;
        // Fills the form from the first voucher; the sentence why its amount
        // was not filled, or empty.
        std::function<QString(const QList<QJsonObject>& vouchers)> fill;
        std::function<QDate()> date;
    };

    // `button` is the form's; the run writes its caption. `tree` must outlive it.
    VoucherFormAiFill(QWidget* form_page, QPushButton* button, const AccountTree& tree, Database db,
                      qint64 company_id, Form form);
    ~VoucherFormAiFill() override;

    // The document reader; without one the button says AI reading is not available.
    void set_reader(AiFillReader reader) { reader_ = std::move(reader); }
    // The reader runs made from now on start with.
    static void set_default_reader(AiFillReader reader);

    // Asks for a document and reads it, for an Income or Expense form.
    void start();
    bool running() const { return job_.running(); }
    // The form has moved on: a run under way no longer fits it.
    void move_on() { ++context_; }
    // The idle caption, enabled unless the form is read-only.
    void reset_button();

private:
    void on_done(const JobOutcome<QList<QJsonObject>>& outcome, int started);

    QWidget* page_;
    QPushButton* button_;
    const AccountTree& tree_;
    Database db_;
    qint64 company_id_;
    Form form_;
    AiFillReader reader_;
    Job job_;
    // Moves on whenever a running fill's result would no longer fit the form.
    int context_ = 0;
};
