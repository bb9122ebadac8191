// The voucher form's AI fill: an invoice or bill picked by the user is read
// on a worker of the window's job runner, and the first voucher the reader
// proposes fills the Income or Expense form for review. Nothing is posted.

#include "ui/vouchers/voucher_form.h"

#include "ai/document_parser.h"
#include "ai/voucher_ai.h"
#include "core/books/companies.h"
#include "core/books/fy_manager.h"
#include "core/books/tax_rates.h"
#include "core/books/voucher_types.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/smart_date_edit.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The document's text on this computer (pictures and thin pages through the
// model), then one request for its vouchers; both on the feature's road.
AiFillReader document_reader()
{
    return voucher_ai_fill::reader_of(
        [](const AiFillRequest& r, const CancelToken& cancel) {
            const ai::ExtractionResult res = ai::DocumentParser(QString(), r.feature, &cancel).parse(r.file_path);
            return voucher_ai_fill::DocumentText{res.success(), res.error, res.full_text()};
        },
        [](const QString& text, const AiFillRequest& r, const CancelToken& cancel) {
            return ai::VoucherAI(QString(), r.feature)
                .extract_vouchers(text, r.ledger_names, r.doc_type, r.company_name, &cancel);
        });
}

AiFillReader& default_reader()
{
    static AiFillReader reader = document_reader();
    return reader;
}

QSet<QString> names_of(const QVector<PickListEntry>& list)
{
    QSet<QString> out;
    for (const PickListEntry& e : list)
        out.insert(e.name);
    return out;
}

} // namespace

AiFillReader VoucherEntryPage::default_ai_fill_reader() { return default_reader(); }

void VoucherEntryPage::set_default_ai_fill_reader(AiFillReader reader) { default_reader() = std::move(reader); }

void VoucherEntryPage::ai_fill_from_document()
{
    namespace fill = voucher_ai_fill;
    if (!fill::offered_for(current_type_) || ai_job_.running())
        return;
    if (!allowed_to_write())
        return;
    if (!ai_fill_reader_) {
        QMessageBox::critical(this, QString::fromUtf8(fill::FAILED_TITLE), QString::fromUtf8(fill::NOT_AVAILABLE));
        return;
    }
    const QString path =
        choose_file_(this, QString::fromUtf8(fill::DIALOG_TITLE), QString::fromUtf8(fill::FILE_FILTER));
    // The dialog is modal, but the page may have moved on behind it.
    if (path.isEmpty() || !fill::offered_for(current_type_))
        return;

    AiFillRequest request = fill::request_for(current_type_);
    request.file_path = path;
    // Without the names or the company the reader still works, less well.
    try {
        for (const LedgerRecord& l : tree_.get_all_ledgers())
            request.ledger_names << l.name;
    } catch (const std::exception&) {
        request.ledger_names.clear();
    }
    try {
        request.company_name = companies::company_name(engine_->db, engine_->company_id).value_or(QString());
    } catch (const std::exception&) {
        request.company_name.clear();
    }

    ui_.ai_fill_button->setEnabled(false);
    ui_.ai_fill_button->setText(QString::fromUtf8(fill::BUSY_CAPTION));
    const int started = ai_context_;
    ai_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the AI fill"),
        [reader = ai_fill_reader_, request](const CancelToken& token) { return reader(request, token); },
        [this, started](const JobOutcome<QList<QJsonObject>>& outcome) { on_ai_fill_done(outcome, started); });
    // A cancelled job reports nothing; the button still comes back.
    JobRunner::when_over(ai_job_, this, [this] { reset_ai_fill_btn(); });
}

void VoucherEntryPage::reset_ai_fill_btn()
{
    ui_.ai_fill_button->setText(QString::fromUtf8(voucher_ai_fill::IDLE_CAPTION));
    ui_.ai_fill_button->setEnabled(!read_only());
}

void VoucherEntryPage::on_ai_fill_done(const JobOutcome<QList<QJsonObject>>& outcome, int started)
{
    namespace fill = voucher_ai_fill;
    reset_ai_fill_btn();
    // Read for a form that is no longer on screen: the user has moved on.
    if (started != ai_context_ || !fill::offered_for(current_type_) || edit_voucher_id_ || in_create_mode())
        return;
    if (!outcome.ok()) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(fill::FAILED_TITLE), outcome.error,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (outcome.value->isEmpty()) {
        QMessageBox::information(this, QString::fromUtf8(fill::NOTHING_TITLE), QString::fromUtf8(fill::NOTHING_TEXT));
        return;
    }
    if (const QString refused = fill_from(*outcome.value); !refused.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(fill::AMOUNT_REFUSED_TITLE), refused, QMessageBox::Ok,
                        this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    QString done = fill::done_text(outcome.value->size());
    // A bill of an earlier year is booked in that year's books: say so.
    try {
        if (const QString year = fy_manager::earlier_year_note(engine_->db, engine_->company_id, ui_.date_edit->date());
            !year.isEmpty())
            done += QStringLiteral("\n\n") + year;
    } catch (const std::exception&) {
        // Unreadable books say nothing of the year; the post checks it.
    }
    QMessageBox::information(this, QString::fromUtf8(fill::DONE_TITLE), done);
}

QString VoucherEntryPage::fill_from(const QList<QJsonObject>& vouchers)
{
    const QSet<QString> accounts =
        names_of(current_type_ == voucher_type::SALES ? income_ledgers_ : expense_ledgers_);
    const voucher_ai_fill::Landing l = voucher_ai_fill::land(vouchers.first(), accounts, names_of(party_bank_cash_));
    // A name the field does not offer shows as text; the user picks or makes it.
    if (!l.field1.isEmpty())
        ui_.field1_ledger->set_ledger(l.field1);
    if (!l.field2.isEmpty())
        ui_.field2_ledger->set_ledger(l.field2);
    if (l.date.isValid())
        ui_.date_edit->setDate(l.date);
    if (!l.narration.isEmpty())
        ui_.narration_edit->setText(l.narration);
    if (!l.reference.isEmpty())
        ui_.reference_edit->setText(l.reference);
    // The document's total includes the tax; the form takes the base. A
    // total the field cannot hold is refused, never clamped to its maximum.
    const double base = tax_rates::base_from_total(l.total, tax_rate_in_force());
    const QString refused = voucher_ai_fill::amount_refusal(l.total, base, ui_.amount_edit->maximum());
    if (refused.isEmpty() && to_cents(l.total) > 0)
        ui_.amount_edit->setValue(base);
    update_balance_smart();
    return refused;
}
