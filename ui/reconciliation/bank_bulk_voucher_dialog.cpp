/*
 * Posts a batch of bank statement lines as vouchers against one counter ledger, in a dialog of one
 * or two steps. on_post runs the reconciler and keeps the counts, errors, ledger and prefix in
 * members; if no line was held back it goes straight to finish, otherwise show_held opens a page
 * with one choice box per held line. apply_held carries out those choices and adds to the same
 * totals, and finish shows a single report and accepts the dialog. held_ and held_choices must
 * stay parallel, since the choices are read back by index.
 */
#include "ui/reconciliation/bank_bulk_voucher_dialog.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/slot_guard.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int BULK_LISTED_FAILURES = 8;

QString bulk_line_label(const bank_reco::HeldLine& held)
{
    return QStringLiteral("Line %1 (%2): ").arg(held.statement_line_id).arg(held.txn_date);
}

} // namespace

// Builds the setup step only; the held step is made by show_held when first needed. The number
// shown in the title, header and button comes from ids, which are also what gets posted. The
// reconciler and the tree are kept by reference and must outlive the dialog.
BulkCreateVoucherDialog::BulkCreateVoucherDialog(bank_reco::BankReconciler& reco, AccountTree& tree_in,
                                                   qint64 bank_id, const QString& bank_name,
                                                   const QVector<qint64>& ids, const QVector<StatementLineRecord>& lines,
                                                   QWidget* parent)
    : QDialog(parent), reconciler(reco), tree(tree_in), bank_ledger_id(bank_id), stmt_line_ids(ids)
{
    const int n = int(stmt_line_ids.size());
    setWindowTitle(QStringLiteral("Create %1 vouchers").arg(n));
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    steps = new QStackedWidget;
    outer->addWidget(steps);

    auto* setup = new QWidget;
    auto* v = new QVBoxLayout(setup);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    auto* header = bank_review::styled_label(QStringLiteral("Posting <b>%1</b> vouchers from the selected bank "
                                                            "statement lines. All will land on the same contra ledger.")
                                                 .arg(n),
                                             "accent", "font-size:13px;");
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    v->addWidget(header);
    // Rich text on purpose: the ledger's name is escaped.
    auto* bank = bank_review::styled_label(QStringLiteral("Bank ledger: <b>") + bank_name.toHtmlEscaped() +
                                               QStringLiteral("</b>"),
                                           "text_secondary", "font-size:11px;");
    bank->setTextFormat(Qt::RichText);
    v->addWidget(bank);

    auto* form = new QFormLayout;
    form->setSpacing(10);
    counter_picker = bank_review::counter_picker(tree, bank_ledger_id,
                                           QStringLiteral("Expense / income / vendor / customer account..."),
                                           bank_review::counter_new_group(lines));
    form->addRow(QStringLiteral("Counter ledger"), counter_picker);
    if (!lines.isEmpty())
        bank_review::offer_suggestion(reconciler, bank_ledger_id, lines.first().narration,
                                      lines.first().reference, counter_picker, form);
    narration_edit = new QLineEdit;
    narration_edit->setFixedHeight(34);
    narration_edit->setPlaceholderText(QStringLiteral("Optional \u2014 prefixed to each voucher's narration"));
    form->addRow(QStringLiteral("Narration prefix"), narration_edit);
    v->addLayout(form);

    post_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Post %1 vouchers").arg(n));
    guarded_connect(post_btn, &QPushButton::clicked, this, [this] { on_post(); });
    steps->addWidget(setup);
}

// Depends on its arguments alone. A count of zero adds no sentence, so a run without trouble reads
// just "Posted 5 voucher(s).". With 10 errors the first 8 are listed, followed by "and 2 more";
// with exactly 8 there is no such last line.
QString BulkCreateVoucherDialog::report_text(int posted, const QStringList& errors, int matched, int left_open)
{
    QString text = QStringLiteral("Posted %1 voucher(s).").arg(posted);
    if (matched > 0)
        text += QStringLiteral("\nMatched %1 line(s) to the vouchers already in the books for their bills.").arg(matched);
    if (left_open > 0)
        text += QStringLiteral("\nLeft %1 line(s) open: their bills are in the books already.").arg(left_open);
    if (!errors.isEmpty()) {
        text += QStringLiteral("\n\n%1 line(s) failed:\n  \u2022 ").arg(errors.size()) +
                errors.mid(0, BULK_LISTED_FAILURES).join(QStringLiteral("\n  \u2022 "));
        if (errors.size() > BULK_LISTED_FAILURES)
            text += QStringLiteral("\n  \u2026 and %1 more").arg(errors.size() - BULK_LISTED_FAILURES);
    }
    return text;
}

// A missing counter ledger or a failed attempt returns before any member is changed, so the dialog
// stays at the setup step and the user can post again.
void BulkCreateVoucherDialog::on_post()
{
    const std::optional<qint64> counter =
        bank_review::picked_counter(this, ask, counter_picker, QStringLiteral("Please pick a counter ledger."));
    if (!counter)
        return;
    bank_reco::BulkVoucherResult result;
    const QString prefix = narration_edit->text().trimmed();
    if (!bank_review::attempt(this, ask, QStringLiteral("Bulk post failed"), [&] {
            result = reconciler.bulk_create_simple_vouchers(stmt_line_ids, bank_ledger_id, *counter, prefix);
        }))
        return;
    // Kept for apply_held, whose second run must book against the same ledger and with the same
    // prefix as the first.
    contra_ = *counter;
    prefix_ = prefix;
    posted_ = result.posted;
    errors_ = result.errors;
    // No report yet: it waits until the held lines are settled, so that one box covers both runs.
    if (!result.held.isEmpty()) {
        show_held(result);
        return;
    }
    finish(0, 0);
}

// Builds the page on the first call and only refills its rows after that. Building it once also
// keeps the buttons wired once; a second connection would run apply_held twice for one click.
void BulkCreateVoucherDialog::show_held(const bank_reco::BulkVoucherResult& run)
{
    held_ = run.held;
    // Emptied together with the rows: the old boxes belong to the old cards, and apply_held
    // expects box i to answer for held line i.
    held_choices.clear();
    if (!held_page) {
        held_page = new QWidget;
        auto* v = new QVBoxLayout(held_page);
        v->setContentsMargins(20, 20, 20, 20);
        v->setSpacing(12);
        auto* title = bank_review::styled_label(QString::fromUtf8(page_parts::SAME_BILL_TITLE), "warning",
                                                "font-size:14px; font-weight:bold;");
        v->addWidget(title);
        held_intro_ = bank_review::styled_label(QString(), "text_primary", "font-size:12px;");
        held_intro_->setTextFormat(Qt::PlainText);
        held_intro_->setWordWrap(true);
        v->addWidget(held_intro_);
        auto* scroll = new QScrollArea;
        scroll->setMinimumHeight(220);
        held_rows_ = page_parts::scrolled_rows(scroll, 8);
        v->addWidget(scroll, 1);
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* leave = new QPushButton(QStringLiteral("Leave them open"));
        apply_btn_ = new QPushButton(QStringLiteral("Apply"));
        apply_btn_->setObjectName(QStringLiteral("btn_primary"));
        row->addWidget(leave);
        row->addWidget(apply_btn_);
        v->addLayout(row);
        // Goes through reject() like closing the window, so both ways report the held lines as
        // left open.
        guarded_connect(leave, &QPushButton::clicked, this, [this] { reject(); });
        guarded_connect(apply_btn_, &QPushButton::clicked, this, [this] { apply_held(); });
        steps->addWidget(held_page);
    }
    page_parts::clear_layout(held_rows_);
    held_rows_->addStretch();
    held_intro_->setText(
        QStringLiteral("Posted %1 voucher(s). A voucher for each line below would book or pay a supplier bill "
                       "that is in the books already. Choose for each line: match it to the voucher that books "
                       "the bill, post it anyway (only if it is a second bill), or leave it open.")
            .arg(posted_));
    for (const bank_reco::HeldLine& held : held_) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("card"));
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 10, 12, 10);
        cv->setSpacing(6);
        QStringList facts{date_format::format_iso(held.txn_date), fmt_money(held.amount)};
        if (!held.reference.trimmed().isEmpty())
            facts << QStringLiteral("Ref ") + held.reference.trimmed();
        auto* head = bank_review::styled_label(facts.join(QStringLiteral("  \u00B7  ")), "text_primary",
                                               "font-size:12px; font-weight:bold;");
        head->setTextFormat(Qt::PlainText);
        cv->addWidget(head);
        auto* why = bank_review::styled_label(held.same.sentence(), "text_secondary", "font-size:11px;");
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        cv->addWidget(why);
        auto* choice = new QComboBox;
        choice->setFixedHeight(30);
        // Matching needs a bank line of the booked voucher, so the choice is offered only when
        // there is one. The positions in the box shift with it, which is why apply_held goes by
        // the item's data and not by its index. Without it the box has two items and starts at
        // index 1, "Leave open"; "Post anyway" is never preselected.
        if (held.booked_bank_line > 0)
            choice->addItem(QStringLiteral("Match to ") + held.same.voucher_number, QString::fromLatin1(HELD_MATCH));
        choice->addItem(QStringLiteral("Post anyway"), QString::fromLatin1(HELD_POST));
        choice->addItem(QStringLiteral("Leave open"), QString::fromLatin1(HELD_LEAVE));
        // Matching is what the user meant; posting again is asked for by name.
        choice->setCurrentIndex(held.booked_bank_line > 0 ? 0 : choice->count() - 1);
        cv->addWidget(choice);
        // The stretch added above stays last, and each card goes in just before it. The first card
        // finds a count of 1 and lands at 0, the second finds 2 and lands at 1, so the cards keep
        // the order of held_.
        held_rows_->insertWidget(held_rows_->count() - 1, card);
        held_choices << choice;
    }
    setWindowTitle(QString::fromUtf8(page_parts::SAME_BILL_TITLE));
    steps->setCurrentWidget(held_page);
    apply_btn_->setDefault(true);
}

// Matches are made one by one inside the loop, while lines to post are collected and sent in one
// call after it. Of five held lines with two matched, one failed match, one to post and one left,
// finish gets 2 and 1; the failed match appears only among the errors.
void BulkCreateVoucherDialog::apply_held()
{
    QVector<qint64> post_ids;
    QHash<qint64, qint64> anyway;
    int matched = 0;
    int left = 0;
    for (qsizetype i = 0; i < held_.size(); ++i) {
        const bank_reco::HeldLine& held = held_[i];
        const QString choice = held_choices[i]->currentData().toString();
        if (choice == QLatin1String(HELD_MATCH)) {
            if (const std::optional<QString> failed = bank_review::failure_of(
                    [&] { reconciler.manual_match(held.statement_line_id, held.booked_bank_line); }))
                errors_ << bulk_line_label(held) + *failed;
            else
                ++matched;
        } else if (choice == QLatin1String(HELD_POST)) {
            post_ids << held.statement_line_id;
            // Records which voucher the user was shown when choosing to post regardless, so the
            // reconciler is told what is being overridden for each line.
            anyway.insert(held.statement_line_id, held.same.voucher_id);
        } else {
            ++left;
        }
    }
    if (!post_ids.isEmpty()) {
        bank_reco::BulkVoucherResult again;
        if (const std::optional<QString> failed = bank_review::failure_of([&] {
                again = reconciler.bulk_create_simple_vouchers(post_ids, bank_ledger_id, contra_, prefix_, anyway);
            })) {
            errors_ << *failed;
        } else {
            // Added to the first run's figures: 6 posted before and 2 now are reported as 8. Lines
            // held once more are listed with the errors below and are not part of the left-open
            // count.
            posted_ += again.posted;
            errors_ << again.errors;
            // Booked by another voucher meanwhile: named, and left open.
            for (const bank_reco::HeldLine& held : again.held)
                errors_ << bulk_line_label(held) + held.same.sentence();
        }
    }
    finish(matched, left);
}

// At the held step the first run is already done, so closing must still report it: this ends in
// finish, and thereby in accept(), with every held line counted as open. At the setup step it is a
// plain cancel.
void BulkCreateVoucherDialog::reject()
{
    if (held_page && steps->currentWidget() == held_page && !finished_) {
        finish(0, int(held_.size()));
        return;
    }
    QDialog::reject();
}

void BulkCreateVoucherDialog::finish(int matched, int left_open)
{
    // Set before the box opens: a reject() arriving from then on takes the plain path and cannot
    // report the run a second time.
    finished_ = true;
    bank_review::tell(this, ask, QMessageBox::Information, QStringLiteral("Bulk post"),
                      report_text(posted_, errors_, matched, left_open));
    accept();
}
