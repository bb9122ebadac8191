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

_BulkCreateVoucherDialog::_BulkCreateVoucherDialog(bank_reco::BankReconciler& reco, AccountTree& tree_in,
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
    _steps = new QStackedWidget;
    outer->addWidget(_steps);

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
    _counter = bank_review::counter_picker(tree, bank_ledger_id,
                                           QStringLiteral("Expense / income / vendor / customer account..."),
                                           bank_review::counter_new_group(lines));
    form->addRow(QStringLiteral("Counter ledger"), _counter);
    if (!lines.isEmpty())
        bank_review::offer_suggestion(reconciler, bank_ledger_id, lines.first().narration,
                                      lines.first().reference, _counter, form);
    _narration = new QLineEdit;
    _narration->setFixedHeight(34);
    _narration->setPlaceholderText(QStringLiteral("Optional \u2014 prefixed to each voucher's narration"));
    form->addRow(QStringLiteral("Narration prefix"), _narration);
    v->addLayout(form);

    _post_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Post %1 vouchers").arg(n));
    guarded_connect(_post_btn, &QPushButton::clicked, this, [this] { _post(); });
    _steps->addWidget(setup);
}

QString _BulkCreateVoucherDialog::report_text(int posted, const QStringList& errors, int matched, int left_open)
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

void _BulkCreateVoucherDialog::_post()
{
    const std::optional<qint64> counter =
        bank_review::picked_counter(this, ask, _counter, QStringLiteral("Please pick a counter ledger."));
    if (!counter)
        return;
    bank_reco::BulkVoucherResult result;
    const QString prefix = _narration->text().trimmed();
    if (!bank_review::attempt(this, ask, QStringLiteral("Bulk post failed"), [&] {
            result = reconciler.bulk_create_simple_vouchers(stmt_line_ids, bank_ledger_id, *counter, prefix);
        }))
        return;
    contra_ = *counter;
    prefix_ = prefix;
    posted_ = result.posted;
    errors_ = result.errors;
    if (!result.held.isEmpty()) {
        show_held(result);
        return;
    }
    finish(0, 0);
}

void _BulkCreateVoucherDialog::show_held(const bank_reco::BulkVoucherResult& run)
{
    _held = run.held;
    _held_choices.clear();
    if (!_held_page) {
        _held_page = new QWidget;
        auto* v = new QVBoxLayout(_held_page);
        v->setContentsMargins(20, 20, 20, 20);
        v->setSpacing(12);
        auto* title = bank_review::styled_label(QString::fromUtf8(page_parts::SAME_BILL_TITLE), "warning",
                                                "font-size:14px; font-weight:bold;");
        v->addWidget(title);
        _held_intro = bank_review::styled_label(QString(), "text_primary", "font-size:12px;");
        _held_intro->setTextFormat(Qt::PlainText);
        _held_intro->setWordWrap(true);
        v->addWidget(_held_intro);
        auto* scroll = new QScrollArea;
        scroll->setMinimumHeight(220);
        _held_rows = page_parts::scrolled_rows(scroll, 8);
        v->addWidget(scroll, 1);
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* leave = new QPushButton(QStringLiteral("Leave them open"));
        _apply_btn = new QPushButton(QStringLiteral("Apply"));
        _apply_btn->setObjectName(QStringLiteral("btn_primary"));
        row->addWidget(leave);
        row->addWidget(_apply_btn);
        v->addLayout(row);
        guarded_connect(leave, &QPushButton::clicked, this, [this] { reject(); });
        guarded_connect(_apply_btn, &QPushButton::clicked, this, [this] { _apply_held(); });
        _steps->addWidget(_held_page);
    }
    page_parts::clear_layout(_held_rows);
    _held_rows->addStretch();
    _held_intro->setText(
        QStringLiteral("Posted %1 voucher(s). A voucher for each line below would book or pay a supplier bill "
                       "that is in the books already. Choose for each line: match it to the voucher that books "
                       "the bill, post it anyway (only if it is a second bill), or leave it open.")
            .arg(posted_));
    for (const bank_reco::HeldLine& held : _held) {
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
        if (held.booked_bank_line > 0)
            choice->addItem(QStringLiteral("Match to ") + held.same.voucher_number, QString::fromLatin1(HELD_MATCH));
        choice->addItem(QStringLiteral("Post anyway"), QString::fromLatin1(HELD_POST));
        choice->addItem(QStringLiteral("Leave open"), QString::fromLatin1(HELD_LEAVE));
        // Matching is what the user meant; posting again is asked for by name.
        choice->setCurrentIndex(held.booked_bank_line > 0 ? 0 : choice->count() - 1);
        cv->addWidget(choice);
        _held_rows->insertWidget(_held_rows->count() - 1, card);
        _held_choices << choice;
    }
    setWindowTitle(QString::fromUtf8(page_parts::SAME_BILL_TITLE));
    _steps->setCurrentWidget(_held_page);
    _apply_btn->setDefault(true);
}

void _BulkCreateVoucherDialog::_apply_held()
{
    QVector<qint64> post_ids;
    QHash<qint64, qint64> anyway;
    int matched = 0;
    int left = 0;
    for (qsizetype i = 0; i < _held.size(); ++i) {
        const bank_reco::HeldLine& held = _held[i];
        const QString choice = _held_choices[i]->currentData().toString();
        if (choice == QLatin1String(HELD_MATCH)) {
            if (const std::optional<QString> failed = bank_review::failure_of(
                    [&] { reconciler.manual_match(held.statement_line_id, held.booked_bank_line); }))
                errors_ << bulk_line_label(held) + *failed;
            else
                ++matched;
        } else if (choice == QLatin1String(HELD_POST)) {
            post_ids << held.statement_line_id;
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
            posted_ += again.posted;
            errors_ << again.errors;
            // Booked by another voucher meanwhile: named, and left open.
            for (const bank_reco::HeldLine& held : again.held)
                errors_ << bulk_line_label(held) + held.same.sentence();
        }
    }
    finish(matched, left);
}

void _BulkCreateVoucherDialog::reject()
{
    if (_held_page && _steps->currentWidget() == _held_page && !finished_) {
        finish(0, int(_held.size()));
        return;
    }
    QDialog::reject();
}

void _BulkCreateVoucherDialog::finish(int matched, int left_open)
{
    finished_ = true;
    bank_review::tell(this, ask, QMessageBox::Information, QStringLiteral("Bulk post"),
                      report_text(posted_, errors_, matched, left_open));
    accept();
}
