/*
 * Shows whether the portal holds the society's verification document and uploads a new one.
 * refresh() sends a GET and on_upload() a POST; both go through run_check(), which starts a worker
 * on its own thread and delivers the reply to on_status() or on_upload_done(). Either reply ends
 * in apply_status(), the one place that turns the portal's answer into the status card. A picked
 * file must pass accept_picked() before its path is kept for the upload. The page tracks its
 * running calls in jobs_, which the destructor stops.
 */
#include "app/pages/portal/soft_kyc_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using messaging_ui::plain_box;
using portal_ui::theme_colour;

namespace {

const QString kKycEditMembers = QString::fromLatin1(auth::EDIT_MEMBERS);
const QString kDash = QStringLiteral("\u2014");

// A member as text; "" when it is missing, null, false, zero or empty.
QString member_text(const QJsonObject& o, const char* key)
{
    // An absent key gives an undefined value, which passes through the tests below to the empty
    // string, as do arrays and objects.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Seventeen significant digits are enough to identify any double, and a whole number still
    // prints plainly: 12 becomes "12".
    if (v.isDouble() && v.toDouble() != 0)
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool() && v.toBool())
        return QStringLiteral("True");
    return QString();
}

// For text that may come from the portal, such as a filename. A QLabel left to itself guesses the
// format and would render a name that looks like markup.
QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}


} // namespace

// ---------------------------------------------------------------------------

SoftKycPage::SoftKycPage(const CompanySession& session, QWidget* parent)
    : PortalPage(session, parent)
{
    // The widgets must exist first, since refresh() writes to the labels and the upload button
    // straight away.
    build_ui();
    refresh();
}

SoftKycPage::~SoftKycPage()
{
    // Replies of calls still running are dropped, and the calls must have
    // ended before the page goes.
    jobs_.stop();
}

void SoftKycPage::build_ui()
{
    auto* layout = page_frame::root_layout(this, 12);
    page_frame::add_header(this, layout, QStringLiteral("Society verification (soft KYC)"),
        QStringLiteral("Upload one document showing you're authorised to manage this society. "
                       "We don't review it \u2014 it's a paper trail. Required to open resident "
                       "self-sign-up."));

    QFrame* status_card = add_card();
    auto* status_form = new QFormLayout(status_card);
    status_form->setSpacing(6);
    // A placeholder until the first reply arrives or refresh() finds that there is no sync token.
    lbl_status = plain_label(QStringLiteral("\u2026"), status_card);
    lbl_status->setStyleSheet(
        QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(theme_colour("accent")));
    lbl_filename = plain_label(kDash, status_card);
    lbl_kind = plain_label(kDash, status_card);
    lbl_when = plain_label(kDash, status_card);
    status_form->addRow(QStringLiteral("Status:"), lbl_status);
    status_form->addRow(QStringLiteral("Filename:"), lbl_filename);
    status_form->addRow(QStringLiteral("Doc kind:"), lbl_kind);
    status_form->addRow(QStringLiteral("Uploaded at:"), lbl_when);
    layout->addWidget(status_card);

    QFrame* upload_card = add_card();
    auto* upload = new QVBoxLayout(upload_card);
    upload->setSpacing(10);
    upload->addWidget(new QLabel(QStringLiteral("Upload (or replace) document"), upload_card));
    auto* form = new QFormLayout();
    form->setSpacing(6);
    // Shows the label and keeps the code as item data. on_upload() sends the code, and
    // apply_status() uses the same list to turn a code back into its label.
    kind_combo = new QComboBox(upload_card);
    for (const auto& [code, label] : verification::doc_kinds())
        kind_combo->addItem(label, code);
    kind_combo->setCurrentIndex(0);
    form->addRow(QStringLiteral("Document kind"), kind_combo);
    auto* file_row = new QHBoxLayout();
    file_edit = new QLineEdit(upload_card);
    // Read-only, so the path shown changes just through accept_picked() and its checks; typed text
    // would not reach picked_path_.
    file_edit->setReadOnly(true);
    file_edit->setPlaceholderText(QStringLiteral("No file picked yet"));
    file_row->addWidget(file_edit, 1);
    auto* btn_pick = new QPushButton(QStringLiteral("Pick file\u2026"), upload_card);
    file_row->addWidget(btn_pick);
    form->addRow(QStringLiteral("File"), file_row);
    auto* hint = new QLabel(QStringLiteral("Accepted: PDF, PNG, JPG. Max 5 MB. The file is uploaded over TLS and stored "
                                           "only for our compliance records."),
                            upload_card);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:11px;")
                            .arg(theme_colour("text_secondary", QStringLiteral("#94A3B8"))));
    form->addRow(QString(), hint);
    upload->addLayout(form);
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    btn_upload = new QPushButton(QStringLiteral("Upload document"), upload_card);
    btn_upload->setObjectName(QStringLiteral("btn_primary"));
    actions->addWidget(btn_upload);
    upload->addLayout(actions);
    layout->addWidget(upload_card);

    layout->addStretch(1);
    auto* btn_refresh = portal_ui::add_refresh_row(this, layout);

    connect(btn_pick, &QPushButton::clicked, this, [this] { pick_file(); });
    connect(btn_upload, &QPushButton::clicked, this, [this] { on_upload(); });
    connect(btn_refresh, &QPushButton::clicked, this, [this] { refresh(); });
}

// Trimmed, so a token made of spaces counts as none and the page treats sync as not activated.
QString SoftKycPage::sync_token() const { return svc.sync_token().trimmed(); }

QString SoftKycPage::base_url() const { return svc.server_url(); }

// Without a token no call is made: the card is reset to dashes and the upload is disabled. With
// one, the button follows the user's permission at once, while the card keeps its old contents
// until the reply comes.
void SoftKycPage::refresh()
{
    const QString token = sync_token();
    if (token.isEmpty()) {
        lbl_status->setText(QStringLiteral("Cloud sync not activated yet"));
        lbl_filename->setText(kDash);
        lbl_kind->setText(kDash);
        lbl_when->setText(kDash);
        btn_upload->setEnabled(false);
        return;
    }
    btn_upload->setEnabled(actor_.can(kKycEditMembers));
    run_check(new KycWorker(base_url(), token, QStringLiteral("GET")),
         [this](const QVariant& j, const QString& err) { on_status(j, err); });
}

// The one way a portal call starts. jobs_ holds the calls that the destructor must stop, while
// current_job is replaced by each new call and so names just the latest.
void SoftKycPage::run_check(KycWorker* worker, OnDone on_done)
{
    // A close or company switch of the window stops the call.
    current_job = JobRunner::of(this)->place(worker, QStringLiteral("the verification call"), &KycWorker::run,
                                      &KycWorker::done);
    // The reply is connected and the job is recorded before start(), so a call that ends quickly
    // cannot finish before anyone listens.
    JobRunner::deliver(current_job, worker, &KycWorker::done, this, std::move(on_done));
    jobs_.add(current_job);
    current_job.start();
}

int SoftKycPage::calls_in_flight() const
{
    return jobs_.running();
}

// A failure is an error text, an invalid variant or a JSON null. It changes just the status line;
// the filename, kind and time keep what they showed before.
void SoftKycPage::on_status(const QVariant& j, const QString& err)
{
    if (!err.isEmpty() || !j.isValid() || j.value<QJsonValue>().isNull()) {
        lbl_status->setText(QStringLiteral("Couldn't load: ") + err);
        return;
    }
    apply_status(j.value<QJsonValue>());
}

// Fills the whole card from one reply. A value that is not a JSON object becomes an empty object,
// so the card then reads "Not yet uploaded" with dashes below.
void SoftKycPage::apply_status(const QJsonValue& j)
{
    const QJsonObject o = j.toObject();
    QString status = member_text(o, "kyc_status");
    if (status.isEmpty())
        status = QStringLiteral("NOT_UPLOADED");
    // The reply's status is upper-cased before the comparison, so its letter case does not matter.
    // Any other status, known or not, shows as not uploaded.
    if (status.toUpper() == verification::STATUS_UPLOADED) {
        lbl_status->setText(QStringLiteral("\u2713 Uploaded"));
        lbl_status->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;color:#10B981;"));
    } else {
        lbl_status->setText(QStringLiteral("Not yet uploaded"));
        lbl_status->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;color:%1;")
                                      .arg(theme_colour("warning", QStringLiteral("#F5A524"))));
    }
    const QString filename = member_text(o, "kyc_doc_filename");
    lbl_filename->setText(filename.isEmpty() ? kDash : filename);
    const QString kind = member_text(o, "kyc_doc_kind");
    // Starts with the raw code, so a kind that is not in the local list is still shown as the
    // portal sent it; a match in the loop replaces it with the label.
    QString kind_label = kind.isEmpty() ? kDash : kind;
    for (const auto& [code, label] : verification::doc_kinds())
        if (code == kind) {
            kind_label = label;
            break;
        }
    lbl_kind->setText(kind_label);
    const QString when = member_text(o, "kyc_uploaded_at");
    // Cuts an ISO time to the minute: "YYYY-MM-DDTHH:MM:SS" becomes "YYYY-MM-DD HH:MM", which is
    // 16 characters. The time zone is not converted. replace() changes its string in place, hence
    // the copy of the const value.
    lbl_when->setText(when.isEmpty() ? kDash : QString(when).replace(QLatin1Char('T'), QLatin1Char(' ')).left(16));
}

// A cancelled dialog gives an empty path, and the file picked earlier stays in place.
void SoftKycPage::pick_file()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Pick document"), QString(),
                                                      QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg)"));
    if (!path.isEmpty())
        accept_picked(path);
}

// Both picked_path_ and the visible field change after the last check, so a refused file leaves
// the earlier choice standing. A missing file is refused without a message, a too large one with a
// box.
bool SoftKycPage::accept_picked(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    // A file of exactly the limit passes. The size in the message is fixed text and has to be
    // changed along with the constant.
    if (info.size() > verification::MAX_DOCUMENT_BYTES) {
        plain_box(this, QMessageBox::Warning, QStringLiteral("Too large"), QStringLiteral("File is larger than 5 MB."));
        return false;
    }
    picked_path_ = path;
    file_edit->setText(QDir::toNativeSeparators(info.absoluteFilePath()));
    return true;
}

// Checks the permission, the picked file, the token and the file's readability in that order, and
// sends nothing unless they all hold.
void SoftKycPage::on_upload()
{
    if (!require_permission(this, actor_, kKycEditMembers))
        return;
    if (!picked_path_) {
        plain_box(this, QMessageBox::Information, QStringLiteral("Pick a file first"), QStringLiteral("Use the Pick file button."));
        return;
    }
    // Read again here, because the token may have changed since the last refresh.
    const QString token = sync_token();
    if (token.isEmpty())
        return;
    // picked_path_ is known to be set from the test above. The file is opened now and not when it
    // was picked, so it may have been moved or locked in between.
    QFile file(*picked_path_);
    if (!file.open(QIODevice::ReadOnly)) {
        plain_box(this, QMessageBox::Critical, QStringLiteral("Upload failed"),
             QStringLiteral("Couldn't read %1: %2").arg(QDir::toNativeSeparators(*picked_path_), file.errorString()));
        return;
    }
    // The portal gets the bare file name, without the folders of this computer. The content type
    // is derived from that name.
    const QString name = QFileInfo(*picked_path_).fileName();
    // The contents are read into the part here on the GUI thread, so the worker does not need the
    // QFile, which closes when this method returns.
    const http_client::FilePart part{QStringLiteral("file"), name, verification::content_type_for(name), file.readAll()};
    const QString kind = kind_combo->currentData().toString();
    // on_upload_done() sets the button again from the permission, after a failure as well as a
    // success.
    btn_upload->setEnabled(false);
    run_check(new KycWorker(base_url(), token, QStringLiteral("POST"), part, {{QStringLiteral("doc_kind"), kind}},
                       actor_),
         [this](const QVariant& j, const QString& err) { on_upload_done(j, err); });
}

void SoftKycPage::on_upload_done(const QVariant& j, const QString& err)
{
    // Comes before the checks so that a failed upload can be tried again.
    btn_upload->setEnabled(actor_.can(kKycEditMembers));
    if (!err.isEmpty() || !j.isValid() || j.value<QJsonValue>().isNull()) {
        plain_box(this, QMessageBox::Critical, QStringLiteral("Upload failed"), err.isEmpty() ? QStringLiteral("unknown") : err);
        return;
    }
    // The reply to the upload has the same form as a status reply, so the card is updated without
    // a second call.
    apply_status(j.value<QJsonValue>());
    const QJsonObject o = j.value<QJsonValue>().toObject();
    // Recorded after the portal has answered without an error. The kind is taken from the reply,
    // since the user may have changed the combo box while the call ran.
    page_audit(this, actor_, QStringLiteral("upload_verification_document"), QStringLiteral("society"), company_id,
               QStringLiteral("Verification document uploaded (%1)").arg(member_text(o, "kyc_doc_kind")));
    // The box blocks until it is closed, so it comes last, with the card and the audit entry
    // already done.
    plain_box(this, QMessageBox::Information, QStringLiteral("Uploaded"),
         QStringLiteral("Document uploaded. Resident self-sign-up is now open."));
}
