#include "ui/vouchers/voucher_form_ai_fill.h"

#include "ai/document_parser.h"
#include "ai/voucher_ai.h"
#include "core/books/companies.h"
#include "core/books/fy_manager.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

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

} // namespace

VoucherFormAiFill::VoucherFormAiFill(QWidget* form_page, QPushButton* button, const AccountTree& tree, Database db,
                                     qint64 company_id, Form form)
    : QObject(form_page), page_(form_page), button_(button), tree_(tree), db_(std::move(db)),
      company_id_(company_id), form_(std::move(form)), reader_(default_reader())
{
}

VoucherFormAiFill::~VoucherFormAiFill()
{
    // A document still being read is not waited out.
    job_.stop();
}

void VoucherFormAiFill::set_default_reader(AiFillReader reader) { default_reader() = std::move(reader); }

void VoucherFormAiFill::start()
{
    namespace fill = voucher_ai_fill;
    if (!fill::offered_for(form_.type()) || job_.running())
        return;
    if (!form_.may_write())
        return;
    if (!reader_) {
        QMessageBox::critical(page_, QString::fromUtf8(fill::FAILED_TITLE), QString::fromUtf8(fill::NOT_AVAILABLE));
        return;
    }
    const QString path =
        form_.choose_file(page_, QString::fromUtf8(fill::DIALOG_TITLE), QString::fromUtf8(fill::FILE_FILTER));
    // The dialog is modal, but the page may have moved on behind it.
    if (path.isEmpty() || !fill::offered_for(form_.type()))
        return;

    AiFillRequest request = fill::request_for(form_.type());
    request.file_path = path;
    // Without the names or the company the reader still works, less well.
    try {
        for (const LedgerRecord& l : tree_.get_all_ledgers())
            request.ledger_names << l.name;
    } catch (const std::exception&) {
        request.ledger_names.clear();
    }
    try {
        request.company_name = companies::company_name(db_, company_id_).value_or(QString());
    } catch (const std::exception&) {
        request.company_name.clear();
    }

    button_->setEnabled(false);
    button_->setText(QString::fromUtf8(fill::BUSY_CAPTION));
    const int started = context_;
    job_ = JobRunner::of(page_)->run(
        this, QStringLiteral("the AI fill"),
        [reader = reader_, request](const CancelToken& token) { return reader(request, token); },
        [this, started](const JobOutcome<QList<QJsonObject>>& outcome) { on_done(outcome, started); });
    // A cancelled job reports nothing; the button still comes back.
    JobRunner::when_over(job_, this, [this] { reset_button(); });
}

void VoucherFormAiFill::reset_button()
{
    button_->setText(QString::fromUtf8(voucher_ai_fill::IDLE_CAPTION));
    button_->setEnabled(!form_.read_only());
}

void VoucherFormAiFill::on_done(const JobOutcome<QList<QJsonObject>>& outcome, int started)
{
    namespace fill = voucher_ai_fill;
    reset_button();
    // Read for a form that is no longer on screen: the user has moved on.
    if (started != context_ || !fill::offered_for(form_.type()) || !form_.own_new_voucher())
        return;
    if (!outcome.ok()) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(fill::FAILED_TITLE), outcome.error,
                        QMessageBox::Ok, page_);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (outcome.value->isEmpty()) {
        QMessageBox::information(page_, QString::fromUtf8(fill::NOTHING_TITLE), QString::fromUtf8(fill::NOTHING_TEXT));
        return;
    }
    if (const QString refused = form_.fill(*outcome.value); !refused.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(fill::AMOUNT_REFUSED_TITLE), refused, QMessageBox::Ok,
                        page_);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    QString done = fill::done_text(outcome.value->size());
    // A bill of an earlier year is booked in that year's books: say so.
    try {
        if (const QString year = fy_manager::earlier_year_note(db_, company_id_, form_.date()); !year.isEmpty())
            done += QStringLiteral("\n\n") + year;
    } catch (const std::exception&) {
        // Unreadable books say nothing of the year; the post checks it.
    }
    QMessageBox::information(page_, QString::fromUtf8(fill::DONE_TITLE), done);
}
