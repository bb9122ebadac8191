/*
 * Runs the form for one visitor pass, from issuing it to the exit stamp. Without a stored pass,
 * save() goes through add_new(), which stores the pass, turns the dialog into an edit of it and
 * starts the hand-over that reports to on_sent(). With one, it goes through save_changes(), which
 * compares the form with loaded_; stamp() uses the same method before it marks a time. add_new()
 * sets pid_, existing_ and loaded_ together because the later steps read all three. While the
 * hand-over runs, sending() blocks saving, stamping and closing.
 */
#include "app/pages/facilities/visitor_pass_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/services/portal/visitor_pass_send_worker.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/slot_guard.h"
#include "core/platform/date_format.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {

const QString CANNOT_SAVE = QStringLiteral("Cannot save");
// Text of the first entry in the flat list, whose data is a null QVariant. The code tests for that
// null, not for this text.
const QString NO_FLAT = QStringLiteral("(no flat \u2014 common area)");
constexpr int VALIDITY_SECONDS = 8 * 3600;

// Text from the portal or typed by users is never read as markup.
void pass_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // By default QMessageBox guesses the format, so text that looks like HTML would be rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A stored date-time as the editor shows it: the text read as ISO local
// time, or `fallback` when it is empty or unreadable.
QDateTime shown_time(const QString& stored, const QDateTime& fallback)
{
    if (stored.isEmpty())
        return fallback;
    // An unreadable time starts the editor on the fallback. The constructor still ticks the field,
    // because the stored text is not empty, and loaded_ then holds the fallback, so the stored
    // text stays until the user changes the field.
    const QDateTime t = QDateTime::fromString(stored, Qt::ISODate);
    return t.isValid() ? t : fallback;
}

QString stamp_text(const QString& stored) { return date_format::local_time_text(stored); }

} // namespace

// The tick and the editor's enabled state are both set by hand, since the connected signal reports
// only later changes.
PassDateTimeField::PassDateTimeField(QWidget* parent, const QDateTime& shown, bool set) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    check_ = new QCheckBox(this);
    check_->setToolTip(QStringLiteral("Untick to leave this time unset"));
    edit_ = new QDateTimeEdit(shown, this);
    edit_->setDisplayFormat(QStringLiteral("dd-MMM-yyyy hh:mm AP"));
    edit_->setCalendarPopup(true);
    edit_->setFixedHeight(INPUT_HEIGHT);
    row->addWidget(check_);
    row->addWidget(edit_, 1);
    check_->setChecked(set);
    edit_->setEnabled(set);
    QObject::connect(check_, &QCheckBox::toggled, edit_, &QWidget::setEnabled);
    setFixedHeight(INPUT_HEIGHT);
}

bool PassDateTimeField::is_set() const { return check_->isChecked(); }

QString PassDateTimeField::iso() const
{
    if (!is_set())
        return QString();
    // The display stops at minutes but the value keeps its seconds: an editor showing 02:05 PM may
    // give 14:05:37. Milliseconds are dropped, and the text carries no time zone.
    const QDateTime t = edit_->dateTime();
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()))
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// An id of 0 is turned into no id, so later checks need only ask whether pid_ is set.
PassDialog::PassDialog(const VisitorPassesService& service, const FlatsService& flats, const RecordRules& rules,
                       std::optional<qint64> pid, QWidget* parent)
    : QDialog(parent), svc_(service), flats_(flats), rules_(rules), pid_(pid && *pid != 0 ? pid : std::nullopt)
{
    if (pid_)
        existing_ = svc_.get(*pid_);
    setWindowTitle(pid_ ? QStringLiteral("Edit Visitor Pass") : QStringLiteral("New Visitor Pass"));
    setMinimumWidth(540);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);
    header_ = register_ui::dialog_heading(this, existing_ ? QStringLiteral("\u270E Edit Pass")
                                                          : QStringLiteral("+ New Visitor Pass"));
    root->addWidget(header_);

    // A new pass fills the form from a default record, so both cases share the code below.
    const VisitorPassRecord r = existing_.value_or(VisitorPassRecord{});
    flat_ = new QComboBox(this);
    flat_->setFixedHeight(INPUT_HEIGHT);
    flat_->addItem(NO_FLAT, QVariant());
    for (const FlatListRow& f : flats_.list_flats(true))
        flat_->addItem(f.flat_no, f.id);
    // A flat deactivated since stays the pass's flat until the user picks another.
    if (r.flat_id && !select_combo_data(flat_, *r.flat_id)) {
        // Flat 7 without a record reads "#7  (inactive)". addItem() does not move the selection,
        // so the new entry is made current by hand; otherwise the form would show the common area.
        const std::optional<FlatRecord> f = flats_.get_flat(*r.flat_id);
        flat_->addItem((f ? f->flat_no : QStringLiteral("#%1").arg(*r.flat_id)) + QStringLiteral("  (inactive)"),
                       *r.flat_id);
        flat_->setCurrentIndex(flat_->count() - 1);
    }
    visitor_name_ = register_ui::line_edit(this, r.visitor_name, QStringLiteral("Visitor's full name"));
    visitor_phone_ = register_ui::line_edit(this, r.visitor_phone, QStringLiteral("e.g. 98XXX12345"));
    vehicle_no_ = register_ui::line_edit(this, r.vehicle_no, QStringLiteral("e.g. DL-1C-XX-9876"));
    purpose_ = new QComboBox(this);
    purpose_->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : VisitorPassesService::VALID_PURPOSES)
        purpose_->addItem(register_ui::title_case(code), code);
    const QString purpose = r.purpose.isEmpty() ? QStringLiteral("GUEST") : r.purpose;
    // A stored purpose outside VALID_PURPOSES gets an entry of its own, so the form shows it
    // instead of some other purpose.
    select_combo_data_or_add(purpose_, purpose, purpose);
    // Read once, so both defaults start from the same moment: a new pass opened at 10:15 is valid
    // until 18:15.
    const QDateTime now = QDateTime::currentDateTime();
    // A new pass is expected now and valid for 8 hours; a stored pass
    // without a time (portal passes have none) keeps it unset.
    expected_at_ = new PassDateTimeField(this, shown_time(r.expected_at, now), !existing_ || !r.expected_at.isEmpty());
    valid_until_ = new PassDateTimeField(this, shown_time(r.valid_until, now.addSecs(VALIDITY_SECONDS)),
                                         !existing_ || !r.valid_until.isEmpty());
    issued_by_ = register_ui::line_edit(this, r.issued_by, QStringLiteral("Resident / gate / committee member"));
    code_ = new QLabel(this);
    // Rich text is needed for the size and colour that switch_to_edit() sets, which is why the
    // code is escaped there.
    code_->setTextFormat(Qt::RichText);

    // Kept as a member so that switch_to_edit() can show or hide the pass code row.
    auto* form = form_ = new QFormLayout;
    form->setSpacing(8);
    form->addRow(QStringLiteral("Visiting flat"), flat_);
    form->addRow(QStringLiteral("Visitor name *"), visitor_name_);
    form->addRow(QStringLiteral("Phone"), visitor_phone_);
    form->addRow(QStringLiteral("Vehicle no."), vehicle_no_);
    form->addRow(QStringLiteral("Purpose"), purpose_);
    form->addRow(QStringLiteral("Expected at"), expected_at_);
    form->addRow(QStringLiteral("Valid until"), valid_until_);
    form->addRow(QStringLiteral("Issued by"), issued_by_);
    form->addRow(QStringLiteral("Pass code"), code_);
    register_ui::centre_labels(form);
    root->addLayout(form);

    auto* stamps = new QHBoxLayout;
    stamps->setSpacing(6);
    mark_entered_ = new QPushButton(QStringLiteral("Mark entered now"), this);
    guarded_connect(mark_entered_, &QPushButton::clicked, this, &PassDialog::mark_entered);
    entered_ = new QLabel(this);
    entered_->setTextFormat(Qt::PlainText);
    mark_exited_ = new QPushButton(QStringLiteral("Mark exited now"), this);
    guarded_connect(mark_exited_, &QPushButton::clicked, this, &PassDialog::mark_exited);
    exited_ = new QLabel(this);
    exited_->setTextFormat(Qt::PlainText);
    for (QWidget* w : {static_cast<QWidget*>(mark_entered_), static_cast<QWidget*>(entered_),
                       static_cast<QWidget*>(mark_exited_), static_cast<QWidget*>(exited_)})
        stamps->addWidget(w);
    stamps->addStretch();
    root->addLayout(stamps);

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;")
                               .arg(theme::THEME().value(QStringLiteral("text_secondary"), QStringLiteral("#666666"))));
    status_->hide();
    root->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    save_btn_->setObjectName(QStringLiteral("btn_primary"));
    save_btn_->setDefault(true);
    guarded_connect(save_btn_, &QPushButton::clicked, this, &PassDialog::save);
    buttons->addWidget(cancel_btn_);
    buttons->addWidget(save_btn_);
    root->addLayout(buttons);

    // set_busy() asks can_write() again, so the end of a hand-over does not enable these buttons
    // for a role that may not write.
    if (!rules_.can_write()) {
        for (QPushButton* b : {save_btn_, mark_entered_, mark_exited_}) {
            b->setEnabled(false);
            b->setToolTip(QStringLiteral("Your role cannot make this change."));
        }
    }
    switch_to_edit(r);
    // The first reading comes from the widgets, not the record. A stored vehicle number in small
    // letters is upper-cased in both readings, so it does not count as a change.
    loaded_ = current_values();
}

PassDialog::~PassDialog()
{
    // Nothing of the hand-over may outlive the dialog.
    if (job_.running()) {
        job_.stop();
        // The override cursor belongs to the whole application, so the one pushed by set_busy()
        // would otherwise stay after the dialog is gone.
        QApplication::restoreOverrideCursor();
    }
}

// Shows the stored pass's code and stamps; nothing of them for a new pass.
void PassDialog::switch_to_edit(const VisitorPassRecord& stored)
{
    // existing_ decides what is shown, so add_new() sets it before calling here. The buttons
    // follow the stamps: with no stamp "Mark entered now" is offered, with an entry alone "Mark
    // exited now", and with both stamps neither.
    const bool shown = existing_.has_value();
    if (shown) {
        setWindowTitle(QStringLiteral("Edit Visitor Pass"));
        header_->setText(QStringLiteral("\u270E Edit Pass"));
    }
    code_->setText(QStringLiteral("<b style='font-size:18px; color:%1;'>%2</b>")
                       .arg(theme::THEME().value(QStringLiteral("accent")), stored.pass_code.toHtmlEscaped()));
    // Hiding the row takes its "Pass code" caption away together with the label.
    form_->setRowVisible(code_, shown && !stored.pass_code.isEmpty());
    const bool entered = !stored.entry_time.isEmpty();
    const bool exited = !stored.exit_time.isEmpty();
    mark_entered_->setVisible(shown && !entered);
    entered_->setVisible(shown && entered);
    entered_->setText(QStringLiteral("Entered: ") + stamp_text(stored.entry_time));
    mark_exited_->setVisible(shown && entered && !exited);
    exited_->setVisible(shown && exited);
    exited_->setText(QStringLiteral("Exited: ") + stamp_text(stored.exit_time));
}

PassDialog::Values PassDialog::current_values() const
{
    Values v;
    // The entry's data, not its text: null for the common area, otherwise the flat's id.
    v.flat_id = flat_->currentData();
    v.visitor_name = visitor_name_->text().trimmed();
    v.visitor_phone = visitor_phone_->text().trimmed();
    v.vehicle_no = vehicle_no_->text().trimmed().toUpper();
    v.purpose = purpose_->currentData().toString();
    v.expected_at = expected_at_->iso();
    v.valid_until = valid_until_->iso();
    v.issued_by = issued_by_->text().trimmed();
    return v;
}

void PassDialog::audit(const QString& action) const
{
    // An audit entry needs a stored id, so add_new() sets pid_ before it calls this.
    if (!pid_)
        return;
    rules_.record(this, action, *pid_,
               (existing_ ? existing_->pass_code + QStringLiteral(" \u00B7 ") : QString()) +
                   visitor_name_->text().trimmed());
}

bool PassDialog::save_changes()
{
    const Values v = current_values();
    if (!rules_.require_write(this))
        return false;
    return run_reported(this, CANNOT_SAVE, [&] {
        VisitorPassEdit e;
        // The name is always checked, as on an add.
        e.visitor_name = v.visitor_name;
        // The common area's null becomes an empty optional; toLongLong() alone would turn it into
        // flat 0.
        if (v.flat_id != loaded_.flat_id)
            e.flat_id = v.flat_id.isNull() ? std::nullopt : std::optional<qint64>(v.flat_id.toLongLong());
        register_ui::set_if_changed(e.visitor_phone, v.visitor_phone, loaded_.visitor_phone);
        register_ui::set_if_changed(e.vehicle_no, v.vehicle_no, loaded_.vehicle_no);
        register_ui::set_if_changed(e.purpose, v.purpose, loaded_.purpose);
        register_ui::set_if_changed(e.expected_at, v.expected_at, loaded_.expected_at);
        register_ui::set_if_changed(e.valid_until, v.valid_until, loaded_.valid_until);
        register_ui::set_if_changed(e.issued_by, v.issued_by, loaded_.issued_by);
        // An update that returns 0 leaves no audit entry.
        if (acting().update(*pid_, e) > 0)
            audit(QStringLiteral("update_visitor_pass"));
        // Moved on only after update() has returned. If that call throws, loaded_ keeps the old
        // reading and the next Save sends the same changes again.
        loaded_ = v;
    });
}

void PassDialog::save()
{
    // pid_ is already set while the hand-over runs, so without this check a second Save would take
    // the edit path and close the dialog in the middle of it.
    if (sending())
        return;
    // Typing still in progress counts (editingFinished handlers run first).
    for (QWidget* w : {static_cast<QWidget*>(visitor_name_), static_cast<QWidget*>(visitor_phone_),
                       static_cast<QWidget*>(vehicle_no_), static_cast<QWidget*>(issued_by_)})
        w->clearFocus();
    if (pid_) {
        if (!save_changes())
            return;
        // Emitted before accept(), so listeners hear of the change while the dialog is still open.
        Q_EMIT saved();
        accept();
        return;
    }
    // Read after the focus was cleared, so late changes to the text are included. The result of
    // run_reported() is not needed here: closing is left to on_sent(), and a refused add leaves
    // pid_ empty, so the user can correct the form and save again.
    const Values v = current_values();
    if (rules_.require_write(this))
        run_reported(this, CANNOT_SAVE, [&] { add_new(v); });
}

// Takes the number from the flat's bill payer: the primary phone, or the alternate one when the
// primary is empty. No flat, no payer or no number gives an empty string.
QString PassDialog::resident_phone(const QVariant& flat_id) const
{
    if (flat_id.isNull())
        return QString();
    const std::optional<OwnerRecord> payer = flats_.bill_payer_for_flat(flat_id.toLongLong());
    if (!payer)
        return QString();
    const QString phone = !payer->primary_phone.isEmpty() ? payer->primary_phone : payer->alternate_phone;
    return phone.trimmed();
}

void PassDialog::add_new(const Values& v)
{
    VisitorPassFields f;
    f.visitor_name = v.visitor_name;
    if (!v.flat_id.isNull())
        f.flat_id = v.flat_id.toLongLong();
    f.visitor_phone = v.visitor_phone;
    f.vehicle_no = v.vehicle_no;
    f.purpose = v.purpose;
    f.expected_at = v.expected_at;
    f.valid_until = v.valid_until;
    f.issued_by = v.issued_by;
    // If this throws, nothing below runs: no id is kept, no audit entry is made and nothing is
    // sent.
    const VisitorPassRecord created = acting().add(f);
    // From here on this dialog edits the stored pass: Save again never
    // issues a second one, whatever happens to the hand-over.
    pid_ = created.id;
    existing_ = created;
    loaded_ = v;
    audit(QStringLiteral("add_visitor_pass"));
    switch_to_edit(created);

    // The common area's caption must not travel as a flat number. On a new pass the other entries
    // come straight from list_flats(), so their text is the bare flat number without "(inactive)".
    const QString flat_no = v.flat_id.isNull() ? QString() : flat_->currentText();
    start_send(created, flat_no, resident_phone(v.flat_id));
}

void PassDialog::start_send(const VisitorPassRecord& created, const QString& flat_no, const QString& phone)
{
    // The time limit is read here, so set_send_timeout() has to be called before the pass is saved
    // to have an effect on it.
    auto* worker = new VisitorPassSendWorker(svc_.session(), created, flat_no, phone, send_timeout_s_);
    job_ = JobRunner::of(this)->place(worker, QStringLiteral("the visitor pass hand-over"),
                                      &VisitorPassSendWorker::run, &VisitorPassSendWorker::done);
    // Both handlers are in place and the dialog is busy before start(), so even a very quick end
    // finds them ready.
    JobRunner::deliver(job_, worker, &VisitorPassSendWorker::done, this,
                       [this](const QVariant& result, const QString& error) { on_sent(result, error); });
    // A hand-over stopped by the window reports nothing; the dialog only
    // leaves its busy state.
    JobRunner::when_over(job_, this, [this] {
        // A hand-over that ends by itself is cleared up in on_sent(). Doing it here as well would
        // take a second cursor off the stack.
        if (job_.cancelled()) {
            job_ = Job();
            set_busy(false);
        }
    });
    set_busy(true);
    job_.start();
}

// Calls must come in pairs: Qt keeps override cursors on a stack, so true pushes one and false
// takes one off.
void PassDialog::set_busy(bool busy)
{
    status_->setText(busy ? QStringLiteral("Sending the pass to the resident\u2026") : QString());
    status_->setVisible(busy);
    const bool may = rules_.can_write();
    for (QPushButton* b : {save_btn_, mark_entered_, mark_exited_})
        b->setEnabled(!busy && may);
    cancel_btn_->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void PassDialog::on_sent(const QVariant& result, const QString& error_text)
{
    // Dropping the job makes sending() false, so reject() and closeEvent() let the dialog go
    // again.
    job_ = Job();
    set_busy(false);
    // An invalid result means the hand-over failed, and error_text then gives the reason.
    if (!result.isValid()) {
        // The pass is stored; the dialog stays on it, so Save only edits it.
        pass_plain_box(this, QMessageBox::Warning, QStringLiteral("Pass not sent"),
                  QStringLiteral("The pass was saved with code %1, but it could not be handed to the residents' "
                                 "portal:\n\n%2")
                      .arg(existing_ ? existing_->pass_code : QString(), error_text));
        return;
    }
    send_result_ = result.value<visitor_pass_send::SendResult>();
    // existing_ is filled because add_new() sets it before starting the hand-over. The box waits
    // for the user, so the dialog closes only after the code has been shown and dismissed.
    show_pass_created(*existing_, *send_result_);
    Q_EMIT saved();
    accept();
}

// Builds the text line by line, where an empty string makes a blank line. If the portal is
// connected but neither sms nor whatsapp is set, the text ends with the instruction about the
// code.
void PassDialog::show_pass_created(const VisitorPassRecord& created, const visitor_pass_send::SendResult& result)
{
    QStringList lines = {QStringLiteral("Visitor pass for ") + created.visitor_name, QString(),
                         QStringLiteral("Pass code:  ") + created.pass_code, QString(),
                         QStringLiteral("Give this code to the visitor. The gate will check it on arrival.")};
    // No portal yet: one calm line, not a channel failure.
    if (result.portal_not_connected())
        lines << QString()
              << QStringLiteral("Pass saved. Not sent: %1.")
                     .arg(QLatin1String(visitor_pass_send::PORTAL_NOT_CONNECTED));
    else if (result.sms || result.whatsapp)
        lines << QString() << QString(30, QChar(0x2500)) << result.summary_lines();
    pass_plain_box(this, QMessageBox::Information, QStringLiteral("Pass created"), lines.join(QLatin1Char('\n')));
}

// Marks the entry (true) or the exit (false) of a stored pass. The steps run in order, and a
// failed one ends the method with the dialog still open: check the role, save typed changes,
// stamp, then audit and close.
void PassDialog::stamp(bool entry)
{
    if (!pid_ || sending())
        return;
    if (!rules_.require_write(this))
        return;
    // Whatever was typed is kept before the stamp.
    if (current_values() != loaded_ && !save_changes())
        return;
    // If the stamp is refused, the changes saved above stay stored and loaded_ already matches
    // them, so another try only stamps.
    const bool done = run_reported(this, CANNOT_SAVE, [&] {
        const VisitorPassesService s = acting();
        entry ? s.mark_entered(*pid_) : s.mark_exited(*pid_);
    });
    if (!done)
        return;
    // Separate from the update entry that save_changes() may have written, and made only once the
    // stamp has gone through.
    audit(entry ? QStringLiteral("mark_visitor_entered") : QStringLiteral("mark_visitor_exited"));
    Q_EMIT saved();
    accept();
}

void PassDialog::mark_entered() { stamp(true); }

void PassDialog::mark_exited() { stamp(false); }

// The Escape key arrives here too, even while the Cancel button is disabled, so the check cannot
// be left to the button.
void PassDialog::reject()
{
    // The hand-over runs to its end (30 seconds at most) before the dialog goes.
    if (sending())
        return;
    QDialog::reject();
}

void PassDialog::closeEvent(QCloseEvent* event)
{
    // The window's own close button sends this event; ignoring it keeps the dialog open until
    // on_sent() has run or the job was cancelled.
    if (sending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
