/*
 * Takes documents in by folder scan, file picker or mail, has them read, and then posts the drafts
 * to the books or hands a statement to a reconciliation page. The document shown is held in
 * `current_id_`, apart from the table's selection, so a refresh can rebuild the rows without
 * changing what the user works on. Readings end later through callbacks, which first check that
 * their document is still open and then whether it is still the one shown. Drafts awaiting
 * approval are kept per document in `drafts_by_doc_`, while status, type and summary go through
 * `inbox_`. Rights are checked when buttons are drawn and again when an action runs.
 */
#include "ui/inbox/document_inbox_page.h"

#include "ai/doc_processor.h"
#include "core/books/voucher_engine.h"
#include "core/inbox/draft_posting.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/ai_routing.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/document_review/document_preview.h"
#include "ui/inbox/inbox_draft_panel.h"
#include "ui/inbox/inbox_mail_check.h"
#include "ui/inbox/inbox_readings.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/wheel_guard.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace inbox_page;

namespace {

// A missing, null or empty name and a failed lookup all give "company", so the result is never
// empty and a failure here does not stop the page from opening. The constructor calls it once and
// the readings reuse the stored text.
QString company_name_of(const ReportsEngine& engine)
{
    try {
        const QVariant name = engine.get_company().value(QStringLiteral("name"));
        const QString text = name.isNull() ? QString() : name.toString();
        return text.isEmpty() ? QStringLiteral("company") : text;
    } catch (...) {
        return QStringLiteral("company");
    }
}

QPushButton* bar_button(const QString& text, const QString& tip = {})
{
    auto* b = new QPushButton(text);
    b->setFixedHeight(30);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// A summary value as text: numbers in their shortest exact form.
QString summary_value(const QJsonValue& v)
{
    // Only numbers need this, because QJsonValue::toString() gives an empty string for anything
    // that is not a string. 12.50 comes out as "12.5".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Decides which parts render_ai_summary() leaves out. The number 0 counts as empty, so an amount
// of 0 gives no "Amount: 0" piece; the string "0" does not.
bool summary_value_empty(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return true;
    if (v.isDouble())
        return v.toDouble() == 0;
    if (v.isString())
        return v.toString().isEmpty();
    return false;
}

// The AI feature the inbox's readings are routed as.
const char* const kInboxFeature = "document_inbox";

// The four keys are the ones render_ai_summary() looks up, so a key renamed here must be renamed
// there too. An amount that was not read gets no key at all, which keeps it distinct from a read
// value of 0.
QVariantMap summary_map(const ai::DocumentSummary& s)
{
    QVariantMap m;
    m.insert(QStringLiteral("party"), s.party);
    m.insert(QStringLiteral("doc_number"), s.doc_number);
    m.insert(QStringLiteral("doc_date"), s.doc_date);
    if (s.amount)
        m.insert(QStringLiteral("amount"), *s.amount);
    return m;
}

// From here on drafts travel as variant maps: the draft panel, `drafts_by_doc_` and the posting
// calls all take this form.
QList<QVariantMap> draft_maps(const QList<ai::ExtractedVoucher>& vouchers)
{
    QList<QVariantMap> out;
    out.reserve(vouchers.size());
    for (const ai::ExtractedVoucher& v : vouchers)
        out << v.toVariantMap();
    return out;
}

// These two routes yield statement lines to reconcile, not vouchers, so their results go to
// show_statement_result() and skip the drafts and auto-post.
bool is_statement_route(const QString& route)
{
    return route == QLatin1String("bank_statement") || route == QLatin1String("ledger_statement");
}

// The text is more than a caption: send_to_reconciliation() passes it to the navigator to find the
// page, so it must stay equal to that page's label. Anything other than "ledger_statement" counts
// as a bank statement.
QString reconciliation_label(const QString& route)
{
    return route == QLatin1String("ledger_statement") ? QStringLiteral("Ledger Reconciliation")
                                                      : QStringLiteral("Bank Reconciliation");
}

} // namespace

// The session's tree is dereferenced at once, so it must not be null.
DocumentInboxPage::DocumentInboxPage(const CompanySession& session, QWidget* parent, Seams seams)
    : ScreenPage(parent), engine_(session), tree_(*session.tree), actor_(session.actor), seams_(std::move(seams))
{
    (void)engine_.db().connect();
    company_name_ = company_name_of(engine_);
    // Comes before build_ui() and refresh(): the widgets made there reach it through lambdas, and
    // refresh() lists the queue from it.
    inbox_ = std::make_unique<inbox::DocInbox>(engine_.db(), engine_.company_id(), actor_);
    readings_ = new InboxReadings(this);
    build_ui();
    refresh();
    mail_->update_button();
    mail_->timer()->start();
    rescan_timer_ = new QTimer(this);
    rescan_timer_->setObjectName(QStringLiteral("inbox_settle_rescan"));
    rescan_timer_->setSingleShot(true);
    // One second more than the settle time, so that a file which was still being written at the
    // last scan has had time to settle. A settle time of 5 would give 6000 ms. The timer fires
    // once; scan_folder() starts it again if files are still unfinished.
    rescan_timer_->setInterval((inbox::SCAN_SETTLE_SECONDS + 1) * 1000);
    guarded_connect(rescan_timer_, &QTimer::timeout, this, &DocumentInboxPage::scan_folder);
    // Runs after the mail button has been updated, so the user's rights have the last word on
    // whether it is enabled.
    apply_permissions();
}

// The jobs belong to the window's runner, which stops them; their outcomes
// are dropped once the page has gone.
void DocumentInboxPage::build_ui()
{
    QLabel* sub = nullptr;
    QVBoxLayout* layout = page_parts::titled_column(
        this, QStringLiteral("AI Documents Inbox"),
        QString::fromUtf8(
            "Drop a file or let invoices, notes and statements arrive from email & scanner \u2014 the AI reads each (or "
            "you name the type for a local read), you review and post. Optional auto-post for the confident ones."),
        8, &sub);
    sub->setWordWrap(true);

    auto* bar = new QHBoxLayout;
    ui_.scan_button = bar_button(QString::fromUtf8("\u27F3  Scan Folder"),
                           QStringLiteral("Pick up new files dropped/scanned into the inbox folder"));
    ui_.add_button = bar_button(QString::fromUtf8("+  Add Files"));
    ui_.open_button = bar_button(QString::fromUtf8("\U0001F4C2  Open Inbox Folder"));
    ui_.email_button = bar_button(QString::fromUtf8("\U0001F4E7  Check Email"),
                            QStringLiteral("Pull new invoice attachments from your mailbox"));
    ui_.email_setup_button = bar_button(QString::fromUtf8("\u2699"), QStringLiteral("Email connection settings"));
    ui_.email_setup_button->setFixedWidth(34);
    for (QPushButton* b : {ui_.scan_button, ui_.add_button, ui_.open_button, ui_.email_button, ui_.email_setup_button})
        bar->addWidget(b);
    bar->addStretch();
    ui_.count_label = new QLabel;
    ui_.count_label->setTextFormat(Qt::PlainText); // may quote a mailed subject
    ui_.count_label->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") + QStringLiteral(";font-size:11px;"));
    bar->addWidget(ui_.count_label);
    layout->addLayout(bar);

    ui_.queue = new record_table::RecordTable(
        {QStringLiteral("Document"), QStringLiteral("Type"), QStringLiteral("Status"), QStringLiteral("Conf")});
    QHeaderView* h = ui_.queue->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    // Wide enough for "Purchase Invoice" and "CLASSIFIED" in the body font.
    const int widths[] = {132, 100, 56};
    // `widths` starts at column 1, hence the c - 1: Type gets 132, Status 100 and Conf 56, and
    // Document stretches over what is left.
    for (int c = 1; c <= 3; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        ui_.queue->setColumnWidth(c, widths[c - 1]);
    }
    ui_.queue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.queue->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selected_doc() looks at the first selected row alone, so the page relies on there being at
    // most one.
    ui_.queue->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.queue->verticalHeader()->setVisible(false);
    ui_.queue->setShowGrid(false);
    ui_.queue->setAlternatingRowColors(true);

    ui_.preview = new DocumentPreview;

    auto* detail = new QFrame;
    detail->setObjectName(QStringLiteral("card"));
    auto* detail_scroll = new QScrollArea;
    wheel_guard::guard_wheel(detail_scroll);
    detail_scroll->setWidgetResizable(true);
    detail_scroll->setFrameShape(QFrame::NoFrame);
    detail_scroll->setMinimumWidth(360);
    detail_scroll->setWidget(detail);
    auto* dl = new QVBoxLayout(detail);
    dl->setContentsMargins(16, 14, 16, 14);
    dl->setSpacing(8);

    ui_.name_label = new QLabel(QStringLiteral("Select a document"));
    theme_follow::follow_theme(ui_.name_label, []() -> QString {
        return QStringLiteral("font-size:14px;font-weight:bold;color:") + theme::at("text_primary") + QLatin1Char(';');
    });
    ui_.name_label->setWordWrap(true);
    // The name belongs to a received file; as plain text, any markup in it is shown literally.
    ui_.name_label->setTextFormat(Qt::PlainText);
    dl->addWidget(ui_.name_label);
    ui_.orig_label = new QLabel;
    ui_.orig_label->setObjectName(QStringLiteral("inbox_orig_name"));
    ui_.orig_label->setWordWrap(true);
    ui_.orig_label->setTextFormat(Qt::PlainText);
    ui_.orig_label->setStyleSheet(QStringLiteral("color:") + theme::at("text_dim") + QStringLiteral(";font-size:11px;"));
    ui_.orig_label->hide();
    dl->addWidget(ui_.orig_label);
    ui_.ai_label = new QLabel;
    ui_.ai_label->setWordWrap(true);
    ui_.ai_label->setTextFormat(Qt::PlainText);
    ui_.ai_label->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") + QStringLiteral(";font-size:11px;"));
    dl->addWidget(ui_.ai_label);

    auto* type_row = new QHBoxLayout;
    type_row->addWidget(widgets::make_label(QStringLiteral("Document type")));
    ui_.type_combo = new QComboBox;
    ui_.type_combo->setFixedHeight(28);
    // This entry carries no data, so currentData() turns into an empty string, which process()
    // takes as "no type chosen". The entries added below carry their type key.
    ui_.type_combo->addItem(QString::fromUtf8("Auto \u2014 let AI decide"));
    for (const QString& key : CLS_TYPES())
        ui_.type_combo->addItem(doc_type_label(key, key), key);
    type_row->addWidget(ui_.type_combo, 1);
    dl->addLayout(type_row);

    auto* act_row = new QHBoxLayout;
    ui_.process_button = bar_button(QString::fromUtf8("\u26A1  Process with AI"),
                              QString::fromUtf8("One AI pass on your own key \u2014 reads this document, decides its "
                                                "type, and drafts the voucher(s) for you to review and approve."));
    ui_.process_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.process_all_button = bar_button(QString::fromUtf8("\u26A1\u26A1  Process All"),
                                  QStringLiteral("Read every pending document in the background, so the drafts are "
                                                 "ready and you just review & approve down the queue."));
    ui_.reject_button = bar_button(QString::fromUtf8("\u2715  Reject"));
    for (QPushButton* b : {ui_.process_button, ui_.process_all_button, ui_.reject_button})
        act_row->addWidget(b);
    dl->addLayout(act_row);

    ui_.auto_post_check = new QCheckBox(QStringLiteral("Auto-post (no review)"));
    ui_.auto_post_check->setToolTip(QString::fromUtf8(
        "When ticked, processed documents are posted to the books automatically \u2014 no review step. A wrong AI "
        "read posts a wrong voucher. Low-confidence or incomplete drafts are still held back."));
    dl->addWidget(ui_.auto_post_check);
    ui_.detail_status = new QLabel;
    ui_.detail_status->setWordWrap(true);
    ui_.detail_status->setTextFormat(Qt::PlainText);
    ui_.detail_status->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                                  QStringLiteral(";font-size:11px;"));
    dl->addWidget(ui_.detail_status);
    ui_.send_reco_button = new QPushButton(QString::fromUtf8("\u27A1  Send to Reconciliation"));
    ui_.send_reco_button->hide();
    dl->addWidget(ui_.send_reco_button);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:") + theme::at("border") + QStringLiteral(";"));
    dl->addWidget(rule);

    // The id is looked up at each call, so the answer follows the document shown. on_select()
    // therefore sets `current_id_` before it fills the panel, or the new drafts would be matched
    // with the posted ones of the previous document.
    panel_ = new InboxDraftPanel(engine_, tree_, actor_, [this] {
        return current_id_ ? inbox_->posted_drafts(*current_id_) : QSet<inbox::DraftKey>();
    });
    dl->addWidget(panel_);
    dl->addStretch();

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(ui_.queue);
    split->addWidget(ui_.preview);
    split->addWidget(detail_scroll);
    // Wide enough for the three fixed columns and some of the name.
    ui_.queue->setMinimumWidth(340);
    split->setSizes({460, 430, 560});
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);

    // The host passes lambdas instead of references because act_for() replaces both the inbox
    // object and the actor; a reference to the old inbox would dangle after a change of user.
    InboxMailCheck::Host mail_host;
    mail_host.inbox = [this]() -> inbox::DocInbox& { return *inbox_; };
    mail_host.actor = [this]() -> const Actor& { return actor_; };
    mail_host.may_edit = [this](const QString& what) { return may_edit(what); };
    mail_host.tell = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        tell(icon, title, text);
    };
    mail_host.run_setup = seams_.run_setup;
    // The email button's state depends on checking(), so it is worked out again when a check ends.
    // The queue is reloaded only if `took` is set.
    mail_host.ended = [this](bool took) {
        apply_permissions();
        if (took)
            refresh();
    };
    mail_ = new InboxMailCheck(this, ui_.email_button, ui_.count_label, std::move(mail_host));

    guarded_connect(ui_.scan_button, &QPushButton::clicked, this, &DocumentInboxPage::scan_folder);
    guarded_connect(ui_.add_button, &QPushButton::clicked, this, &DocumentInboxPage::add_files);
    guarded_connect(ui_.open_button, &QPushButton::clicked, this, &DocumentInboxPage::open_folder);
    // This binds to the selection model the table has now. Giving the table another model later
    // would create a new selection model and silently cut this connection.
    guarded_connect(ui_.queue->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &DocumentInboxPage::on_select);
    guarded_connect(ui_.email_button, &QPushButton::clicked, mail_, &InboxMailCheck::clicked);
    guarded_connect(ui_.email_setup_button, &QPushButton::clicked, mail_, &InboxMailCheck::open_setup);
    guarded_connect(ui_.process_button, &QPushButton::clicked, this, &DocumentInboxPage::process);
    guarded_connect(ui_.process_all_button, &QPushButton::clicked, this, &DocumentInboxPage::process_all);
    guarded_connect(ui_.send_reco_button, &QPushButton::clicked, this, &DocumentInboxPage::send_to_reconciliation);
    guarded_connect(panel_, &InboxDraftPanel::approve_requested, this, &DocumentInboxPage::approve_current);
    guarded_connect(ui_.reject_button, &QPushButton::clicked, this, &DocumentInboxPage::reject);
    guarded_connect(ui_.auto_post_check, &QCheckBox::toggled, this, &DocumentInboxPage::on_auto_post_toggled);

    // Must stay last: it runs apply_permissions(), which asks `mail_` whether a check is running
    // and, for a user without the edit right, reaches the approve button inside `panel_`.
    set_detail_enabled(false);
}

// Works from wide to narrow: all four controls are switched first, then update_process_buttons()
// turns off what a running reading blocks, and apply_permissions() takes away what the user may
// not do. Reversing the order would give a user without the edit right working buttons.
void DocumentInboxPage::set_detail_enabled(bool on)
{
    ui_.type_combo->setEnabled(on);
    ui_.process_button->setEnabled(on);
    ui_.process_all_button->setEnabled(on);
    ui_.reject_button->setEnabled(on);
    if (on)
        update_process_buttons();
    apply_permissions();
}

// The inbox takes its actor when it is built, so a change of user needs a new one. Callbacks of
// readings still running go through the `inbox_` member and so write through the new object.
void DocumentInboxPage::act_for(const Actor& actor)
{
    actor_ = actor;
    inbox_ = std::make_unique<inbox::DocInbox>(engine_.db(), engine_.company_id(), actor_);
    panel_->act_for(actor_);
    apply_permissions();
    if (current_id_)
        on_select(); // the panel's controls follow the new user
}

// For the process, reject and approve buttons this only takes away: it disables them without the
// edit right but never enables them. A user who gains the right gets them back through
// set_detail_enabled(), which is why act_for() runs on_select() afterwards.
void DocumentInboxPage::apply_permissions()
{
    const bool edit = actor_.can(QLatin1String(inbox::EDIT_PERMISSION));
    const QString why = edit ? QString() : QStringLiteral("Your role may not change the books.");
    for (QPushButton* b : {ui_.scan_button, ui_.add_button, ui_.email_button}) {
        // The email button needs the edit right and also no check under way; during a check the
        // other two stay usable.
        b->setEnabled(edit && (b != ui_.email_button || !mail_->checking()));
    }
    ui_.email_setup_button->setEnabled(actor_.can(QLatin1String(inbox::SETTINGS_PERMISSION)));
    ui_.auto_post_check->setEnabled(edit);
    if (!edit) {
        for (QPushButton* b :
             {ui_.process_button, ui_.process_all_button, ui_.reject_button, panel_->parts().approve_button})
            b->setEnabled(false);
    }
}

// Asked at the moment of action as well as when the buttons are drawn, because the rescan timer
// calls scan_folder() without any button. `what` completes the sentence, as in "You do not have
// permission to post vouchers."
bool DocumentInboxPage::may_edit(const QString& what)
{
    if (actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to %1.").arg(what));
    return false;
}

// Callers compare the returned pointer with one of the box's own buttons, so a replacement `ask`
// has to return a button of this very box. exec() runs a nested event loop: timers and finished
// readings can run while the question is open.
QAbstractButton* DocumentInboxPage::ask(QMessageBox& box)
{
    if (seams_.ask)
        return seams_.ask(box);
    box.exec();
    return box.clickedButton();
}

void DocumentInboxPage::tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    // Messages here can carry error texts and file names, which must not be interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool DocumentInboxPage::reading(qint64 doc_id) const { return readings_->reading(doc_id); }

bool DocumentInboxPage::batch_running() const { return readings_->batch_running(); }

bool DocumentInboxPage::email_checking() const { return mail_->checking(); }

// Reads the record anew at each call, so callers see the present status and not the one from when
// the row was clicked. Empty if nothing is shown or the document can no longer be found.
std::optional<inbox::InboxDocument> DocumentInboxPage::shown_doc() const
{
    if (!current_id_)
        return std::nullopt;
    return inbox_->get(*current_id_);
}

// False both for a document that is gone and for one already closed, such as posted or rejected.
// Late outcomes ask this first, so a reading that ends after a rejection cannot reopen the
// document.
bool DocumentInboxPage::still_open(qint64 doc_id) const
{
    const std::optional<inbox::InboxDocument> doc = inbox_->get(doc_id);
    return doc && inbox::is_open_status(doc->status);
}

void DocumentInboxPage::refresh()
{
    using inbox::InboxDocument;
    const QList<InboxDocument> docs = inbox_->list();
    // Clearing, refilling and reselecting all change the selection. While this flag is up
    // on_select() returns at once; otherwise each refresh would drop the drafts on the panel and
    // whatever the user had typed there.
    restoring_selection_ = true;
    ui_.queue->clearSelection();
    const QString fallback = theme::at(QStringLiteral("text_primary"));
    const auto colours = STATUS_COLOURS();
    ui_.queue->show_rows(
        record_table::RowsOf<InboxDocument>(QVector<InboxDocument>(docs))
            .text([](const InboxDocument& d) { return d.stored_name; },
                  [](const InboxDocument& d) {
                      record_table::Look look;
                      look.tooltip = inbox_queue_orig_text(d);
                      return look;
                  })
            .text([](const InboxDocument& d) { return doc_type_label(d.doc_type, QString::fromUtf8("\u2014")); })
            .text([](const InboxDocument& d) { return d.status; },
                  [colours, fallback](const InboxDocument& d) {
                      record_table::Look look;
                      look.colour = colours.value(d.status, fallback);
                      return look;
                  })
            .text([](const InboxDocument& d) {
                // A confidence of 0 leaves the cell blank instead of claiming a reading with no
                // certainty.
                return d.ai_confidence == 0 ? QString() : percent_text(d.ai_confidence) + QLatin1Char('%');
            })
            .key([](const InboxDocument& d) { return d.id; }));
    // The document shown keeps its row selected wherever the refresh put it.
    const int current_row = current_id_ ? ui_.queue->records()->view_row_of_key(QVariant::fromValue(*current_id_)) : -1;
    // The row is found by document id and not by its old position, as new documents or another
    // sort order may have moved it. -1 stands for nothing shown or no longer listed.
    if (current_row >= 0)
        ui_.queue->selectRow(current_row);
    // Has to come down before the on_select() call below, which would otherwise do nothing. The
    // selection is empty in that case, so on_select() clears the detail side.
    restoring_selection_ = false;
    ui_.count_label->setText(QStringLiteral("%1 awaiting review  \u00B7  %2 total")
                            .arg(inbox_->pending_count())
                            .arg(docs.size()));
    if (current_id_ && current_row < 0) {
        // The document shown is no longer in the queue.
        on_select();
    }
}

std::optional<inbox::InboxDocument> DocumentInboxPage::selected_doc() const
{
    // The document's id is read from the UserRole data of the row's first column, so the answer
    // does not depend on the sort order. This is the row selected in the table; shown_doc() is the
    // document on the detail side.
    const QModelIndexList rows = ui_.queue->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return inbox_->get(rows.first().data(Qt::UserRole).toLongLong());
}

// Refills the whole detail side from the selected row. Besides row changes it is called directly
// to reload the same document, after a change of user or a finished batch, so it must be
// repeatable.
void DocumentInboxPage::on_select()
{
    if (restoring_selection_)
        return;
    const std::optional<inbox::InboxDocument> doc = selected_doc();
    panel_->clear_drafts();
    ui_.send_reco_button->hide();
    // The hand-off belongs to the previous document; keeping it would send the wrong file to
    // reconciliation.
    handoff_.reset();
    if (!doc) {
        current_id_.reset();
        set_detail_enabled(false);
        panel_->set_shown(false);
        ui_.preview->clear();
        ui_.name_label->setText(QStringLiteral("Select a document"));
        ui_.orig_label->clear();
        ui_.orig_label->hide();
        ui_.ai_label->clear();
        return;
    }
    const qint64 id = doc->id;
    // An empty `current_id_` differs from any id, so the first selection clears the line too. A
    // reload of the same document keeps it, and with it a message such as "Posted voucher 1 of 2".
    if (current_id_ != id) {
        // What the line said was about the document shown before.
        ui_.detail_status->clear();
        ui_.detail_status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                         QStringLiteral(";font-size:11px;"));
    }
    // Set before set_detail_enabled(), because that reaches update_process_buttons(), which looks
    // up the shown document by this id.
    current_id_ = id;
    set_detail_enabled(inbox::is_open_status(doc->status));
    ui_.name_label->setText(doc->stored_name);
    const QString orig = inbox_queue_orig_text(*doc);
    ui_.orig_label->setText(orig);
    ui_.orig_label->setVisible(!orig.isEmpty());
    ui_.preview->show_file(doc->stored_path);
    // A document not read yet is offered to the automatic reading; "other"
    // here would read it as a document with nothing to post.
    select_combo_data_or_first(ui_.type_combo, doc->doc_type);
    render_ai_summary(*doc);
    // A document with no drafts in memory gives an empty list here; the drafts come from
    // `drafts_by_doc_`, not from the stored record.
    panel_->show_drafts(doc->doc_type, drafts_by_doc_.value(id));
    const QString type = doc->doc_type;
    if (type == QLatin1String("bank_statement") || type == QLatin1String("ledger_statement")) {
        const QString label = type == QLatin1String("ledger_statement") ? QStringLiteral("Ledger Reconciliation")
                                                                        : QStringLiteral("Bank Reconciliation");
        // Here only the file and its type are known, so bank name and account stay empty. A
        // statement just read gets them from show_statement_result(), and selecting its row anew
        // returns to this shorter form.
        handoff_ = std::make_tuple(doc->stored_path, type, QString(), QString());
        ui_.send_reco_button->setText(QString::fromUtf8("\u27A1  Send to ") + label);
        ui_.send_reco_button->show();
    }
}

// The status decides first, and the stored summary is read only if no fixed sentence applies. An
// error status without a message falls through to the summary as well.
void DocumentInboxPage::render_ai_summary(const inbox::InboxDocument& doc)
{
    const QString& status = doc.status;
    QString text;
    if (status == QLatin1String(inbox::ST_POSTED)) {
        text = QString::fromUtf8("\u2713 Posted to the books.");
    } else if (status == QLatin1String(inbox::ST_REJECTED)) {
        text = QString::fromUtf8("Rejected \u2014 not posted.");
    } else if (status == QLatin1String(inbox::ST_ERROR) && doc.error && !doc.error->isEmpty()) {
        text = QString::fromUtf8("\u26A0 ") + *doc.error;
    } else if (status == QLatin1String(inbox::ST_PENDING)) {
        text = QString::fromUtf8("It's shown on the left. Click \u201CProcess with AI\u201D to draft the voucher(s) "
                                 "for review.");
    } else {
        const QString& raw = doc.ai_meta;
        // Text that is not a JSON object gives an empty object, so no field is found and the
        // general "Processed" sentence is shown instead of an error.
        const QJsonObject meta = QJsonDocument::fromJson(raw.isEmpty() ? QByteArray("{}") : raw.toUtf8()).object();
        QStringList pieces;
        // The order here is the order on screen. A summary with party "North Mills", an empty
        // number and amount 1250 reads "Party: North Mills   ·   Amount: 1250".
        const std::pair<const char*, const char*> fields[] = {
            {"party", "Party"}, {"doc_number", "No"}, {"doc_date", "Date"}, {"amount", "Amount"}};
        for (const auto& [key, label] : fields) {
            const QJsonValue v = meta.value(QLatin1String(key));
            if (summary_value_empty(v))
                continue;
            // The document's date reads as every date on screen does.
            const QString shown = qstrcmp(key, "doc_date") == 0 && v.isString() ? date_format::format_iso(v.toString())
                                                                               : summary_value(v);
            pieces << QLatin1String(label) + QStringLiteral(": ") + shown;
        }
        text = pieces.isEmpty() ? QString::fromUtf8("Processed \u2014 review and approve each voucher.")
                                : pieces.join(QString::fromUtf8("   \u00B7   "));
    }
    ui_.ai_label->setText(text);
}

void DocumentInboxPage::scan_folder()
{
    if (!may_edit(QStringLiteral("take documents into the inbox")))
        return;
    // A scan by hand does the work of the pending rescan, so the timer is dropped and started
    // again below only if files are still being written.
    rescan_timer_->stop();
    const inbox::DocInbox::ScanResult scan = inbox_->scan_incoming_files();
    refresh();
    // Written to the label after refresh(), which puts its own counts there and would overwrite
    // this sentence.
    QString said = inbox_scan_text(scan.taken, scan.still_written);
    if (!scan.repeats.isEmpty())
        said += QStringLiteral(" %1 file(s) repeat a document already in the inbox.").arg(scan.repeats.size());
    ui_.count_label->setText(said);
    // The files still being written are taken by a scan of their own once settled.
    if (scan.still_written > 0)
        rescan_timer_->start();
    // The dialog comes last because it holds this method until it is closed; by then the queue,
    // the sentence and the rescan timer are all set.
    if (!scan.repeats.isEmpty())
        tell(QMessageBox::Information, QStringLiteral("Already in the inbox"), inbox_repeats_text(scan.repeats));
}

void DocumentInboxPage::add_files()
{
    if (!may_edit(QStringLiteral("take documents into the inbox")))
        return;
    const QStringList paths =
        seams_.pick_files ? seams_.pick_files(this)
                          : QFileDialog::getOpenFileNames(
                                this, QStringLiteral("Add documents to the inbox"), QString(),
                                QStringLiteral("Documents (*.pdf *.jpg *.jpeg *.png *.xlsx *.xls *.csv *.docx *.txt)"));
    int added = 0;
    for (const QString& p : paths)
        if (inbox_->ingest_file(p, QLatin1String(inbox::SOURCE_MANUAL)))
            ++added;
    refresh();
    // A cancelled picker returns no paths, and the counts from refresh() then stay. Otherwise the
    // message shows how many were taken: if one of three files is not accepted, "Added 2 of 3
    // file(s)."
    if (!paths.isEmpty())
        ui_.count_label->setText(QStringLiteral("Added %1 of %2 file(s).").arg(added).arg(paths.size()));
}

void DocumentInboxPage::open_folder()
{
    // The watched folder: what is dropped there is what "Scan Folder" takes in.
    const QUrl url = QUrl::fromLocalFile(inbox_->incoming_dir());
    if (seams_.open_url)
        seams_.open_url(url);
    else
        QDesktopServices::openUrl(url);
}

bool DocumentInboxPage::ai_ready()
{
    // Only the locked route stops a reading; any other answer counts as ready.
    if (routing().resolve(QLatin1String(kInboxFeature)) != QLatin1String(ROUTE_LOCKED))
        return true;
    tell(QMessageBox::Information, QStringLiteral("AI key needed"),
         QString::fromUtf8("You chose to use your own AI key, but none is saved yet.\n\nAdd your Anthropic key under "
                           "Settings \u2192 AI, then try again."));
    return false;
}

void DocumentInboxPage::update_process_buttons()
{
    const std::optional<inbox::InboxDocument> doc = shown_doc();
    const bool open = doc && inbox::is_open_status(doc->status);
    const bool edit = actor_.can(QLatin1String(inbox::EDIT_PERMISSION));
    // `*current_id_` is read only once `open` is true, which requires a shown document, so the
    // order of the && terms matters. A single reading blocks its own document and a batch blocks
    // "Process All"; neither test looks at the other.
    ui_.process_button->setEnabled(open && edit && !reading(*current_id_));
    ui_.process_all_button->setEnabled(open && edit && !readings_->batch_running());
}

void DocumentInboxPage::process()
{
    // Acts on the document shown, whatever row a refresh left selected.
    const std::optional<inbox::InboxDocument> doc = shown_doc();
    if (!doc || !may_edit(QStringLiteral("read inbox documents")))
        return;
    const qint64 id = doc->id;
    if (reading(id)) {
        ui_.detail_status->setText(QString::fromUtf8("This document is being read already \u2014 wait for that run."));
        return;
    }
    if (!inbox::is_open_status(doc->status))
        return;
    // Empty means the automatic choice, which needs the AI. A type picked by hand that has a local
    // parser goes ahead without a key, so ai_ready() is not asked for it.
    const QString type = ui_.type_combo->currentData().toString();
    const bool needs_ai = type.isEmpty() || !ai::has_local_parser(type);
    if (needs_ai && !ai_ready())
        return;
    ui_.detail_status->setText(QString::fromUtf8("Reading the document\u2026"));
    // The old drafts go before the new reading starts, so they cannot be approved while their
    // replacement is on its way.
    panel_->set_shown(false);
    panel_->clear_drafts();
    // The callbacks work with the id they are handed and not with `current_id_`, since the user
    // may have moved to another document by the time the reading ends.
    readings_->read(
        *doc, type, panel_->ledger_names(), company_name_,
        [this](qint64 d, const ai::ProcessResult& pr) { on_processed(d, pr); },
        [this](qint64 d, const QString& msg) { on_process_error(d, msg); });
    // Comes after read(), so that the buttons reflect the reading now under way.
    update_process_buttons();
}

// Returns true only if the document was posted without review; otherwise its drafts are kept for
// the panel. A result without a type is filed as "other".
bool DocumentInboxPage::apply_reading(qint64 doc_id, const ai::ProcessResult& pr)
{
    const QString type = pr.doc_type.isEmpty() ? QStringLiteral("other") : pr.doc_type;
    const QList<QVariantMap> drafts = draft_maps(pr.vouchers);
    // Recorded before the auto-post, because in the other order the classification would be
    // written over a document already posted.
    inbox_->set_classified(doc_id, type, pr.confidence, summary_map(pr.summary));
    // The box is looked at when the outcome arrives, not when the reading began, so ticking it
    // during a batch affects the documents that finish afterwards.
    if (ui_.auto_post_check->isChecked() && auto_post_doc(doc_id, drafts, pr.confidence)) {
        drafts_by_doc_.remove(doc_id);
        return true;
    }
    drafts_by_doc_.insert(doc_id, drafts);
    return false;
}

// Takes the outcomes in a fixed order: closed meanwhile, statement, auto-posted, drafts to review.
// The detail side is written only if the document is still the one shown; otherwise its drafts
// wait in `drafts_by_doc_` until it is selected.
void DocumentInboxPage::on_processed(qint64 doc_id, const ai::ProcessResult& pr)
{
    const bool shown = current_id_ == doc_id;
    if (!still_open(doc_id)) {
        // Rejected or posted while it was read: the reading no longer counts.
        refresh();
        update_process_buttons();
        return;
    }
    if (is_statement_route(pr.route)) {
        show_statement_result(doc_id, pr, shown);
        update_process_buttons();
        return;
    }
    if (apply_reading(doc_id, pr)) {
        if (shown) {
            ui_.detail_status->setText(QString::fromUtf8("\u2713 Auto-posted to the books (no review)."));
            if (const std::optional<inbox::InboxDocument> doc = inbox_->get(doc_id))
                render_ai_summary(*doc);
            set_detail_enabled(false);
        }
        refresh();
        return;
    }
    if (shown) {
        const QString type = pr.doc_type.isEmpty() ? QStringLiteral("other") : pr.doc_type;
        if (const std::optional<inbox::InboxDocument> doc = inbox_->get(doc_id)) {
            select_combo_data_or_first(ui_.type_combo, type);
            render_ai_summary(*doc);
        }
        present_drafts(type, drafts_by_doc_.value(doc_id),
                       pr.type_from_model ? std::optional<double>(pr.confidence) : std::nullopt);
    }
    // refresh() restores the selection without running on_select(), so the drafts just presented
    // stay on the panel.
    refresh();
    update_process_buttons();
}

void DocumentInboxPage::on_process_error(qint64 doc_id, const QString& msg)
{
    // A document closed during the reading keeps its status; the late error is dropped.
    if (still_open(doc_id)) {
        ui_.detail_status->setText(QString::fromUtf8("\u26A0 ") + msg);
        inbox_->mark_error(doc_id, msg);
    }
    refresh();
    update_process_buttons();
}

void DocumentInboxPage::process_all()
{
    if (!may_edit(QStringLiteral("read inbox documents")))
        return;
    if (readings_->batch_running()) {
        ui_.detail_status->setText(QString::fromUtf8("Documents are being read already \u2014 wait for that batch."));
        return;
    }
    if (!ai_ready())
        return;
    QList<inbox::InboxDocument> docs;
    // Documents already classified are left out, so a batch does not replace drafts that wait for
    // review. Those that ended in an error get another try.
    for (const inbox::InboxDocument& d : inbox_->list()) {
        if (d.status == QLatin1String(inbox::ST_PENDING) || d.status == QLatin1String(inbox::ST_ERROR))
            docs << d;
    }
    if (docs.isEmpty()) {
        ui_.detail_status->setText(QStringLiteral("Nothing pending to process."));
        return;
    }
    InboxReadings::Batch batch;
    // The list handed over is a snapshot from the start of the batch; this lets the runner look up
    // a document's present state by id.
    batch.fresh = [this](qint64 id) { return inbox_->get(id); };
    batch.ledger_names = [this] { return panel_->ledger_names(); };
    batch.company = company_name_;
    // `i` counts from 0: the first of five documents shows "Processing 1 of 5…".
    batch.started = [this](int i, int n) {
        ui_.count_label->setText(QString::fromUtf8("Processing %1 of %2\u2026").arg(i + 1).arg(n));
        if (current_id_)
            update_process_buttons();
    };
    // An outcome applies only while its document is still open.
    batch.done = [this](qint64 doc_id, const ai::ProcessResult& pr) {
        if (!still_open(doc_id))
            return;
        // Passing false keeps a statement read in the batch off the detail side;
        // on_batch_finished() loads a document there once all is done.
        if (is_statement_route(pr.route))
            show_statement_result(doc_id, pr, false);
        else
            apply_reading(doc_id, pr);
    };
    batch.failed = [this](qint64 doc_id, const QString& msg) {
        if (still_open(doc_id))
            inbox_->mark_error(doc_id, msg);
    };
    batch.finished = [this](int count) { on_batch_finished(count); };
    ui_.process_all_button->setEnabled(false);
    readings_->read_batch(docs, std::move(batch));
}

void DocumentInboxPage::on_batch_finished(int count)
{
    refresh();
    if (current_id_)
        update_process_buttons();
    advance_to_next_doc_from_top();
    // Set after the move to the next document, because on_select() clears this line when the
    // document changes.
    ui_.detail_status->setText(
        QStringLiteral("Processed %1 document(s). Review & approve down the queue.").arg(count));
}

void DocumentInboxPage::advance_to_next_doc_from_top()
{
    // Starts at the top and not at the current row, unlike advance_to_next_doc(). If no document
    // is open, the selection stays as it is.
    for (int r = 0; r < ui_.queue->row_count(); ++r) {
        const std::optional<inbox::InboxDocument> doc =
            inbox_->get(ui_.queue->records()->index(r, 0).data(Qt::UserRole).toLongLong());
        if (!doc || !inbox::is_open_status(doc->status))
            continue;
        // selectRow() on the row already selected changes nothing and sends no signal, so that
        // case has to call on_select() itself.
        const QModelIndexList sel = ui_.queue->selectionModel()->selectedRows();
        if (!sel.isEmpty() && sel.first().row() == r)
            on_select(); // the same row: load what the batch read for it
        else
            ui_.queue->selectRow(r);
        return;
    }
}

void DocumentInboxPage::show_statement_result(qint64 doc_id, const ai::ProcessResult& pr, bool detail)
{
    const bool is_ledger = pr.route == QLatin1String("ledger_statement");
    const QString kind = is_ledger ? QStringLiteral("ledger statement") : QStringLiteral("bank statement");
    const QString label = reconciliation_label(pr.route);
    const qsizetype n = pr.bank_parse ? pr.bank_parse->lines.size() : 0;
    QVariantMap note;
    note.insert(QStringLiteral("note"),
                QString::fromUtf8("Parsed locally \u2014 %1 transaction(s). Import from %2.").arg(n).arg(label));
    // A statement is recorded with confidence 1.0 whatever the result itself carries, and without
    // drafts.
    inbox_->set_classified(doc_id, pr.route, 1.0, note);
    refresh();
    // The id is compared again although `detail` was true on entry, because refresh() may have
    // found the document gone from the queue and cleared the detail side.
    if (!detail || current_id_ != doc_id)
        return;
    const std::optional<inbox::InboxDocument> doc = inbox_->get(doc_id);
    const auto text_or_empty = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    // Replaces a hand-off that on_select() made from the record with one that also names bank and
    // account; values the parser did not find become empty strings.
    handoff_ = std::make_tuple(doc ? doc->stored_path : QString(), pr.route,
                               pr.bank_parse ? text_or_empty(pr.bank_parse->bank_name) : QString(),
                               pr.bank_parse ? text_or_empty(pr.bank_parse->account_number) : QString());
    panel_->set_shown(false);
    ui_.detail_status->setText(
        QString::fromUtf8("\u2713  Read %1 transaction(s) from this %2 locally \u2014 no AI used.").arg(n).arg(kind));
    ui_.send_reco_button->setText(QString::fromUtf8("\u27A1  Send to ") + label);
    ui_.send_reco_button->show();
}

void DocumentInboxPage::send_to_reconciliation()
{
    if (!handoff_)
        return;
    // The tuple is copied, so the values outlast a reset of `handoff_` while the window changes
    // pages.
    const auto [path, route, name, account] = *handoff_;
    const QString label = reconciliation_label(route);
    Navigator* mw = navigator_of(this);
    if (!mw || !mw->select_page_by_label(label)) {
        tell(QMessageBox::Information, QStringLiteral("Reconciliation"),
             QString::fromUtf8("Open \u201C%1\u201D from the menu, then import the file yourself.").arg(label));
        return;
    }
    QWidget* page = mw->page_widget(label);
    // The page's actual class decides which preload runs. If it is neither, the page has been
    // opened but nothing is filled in.
    if (auto* bank = dynamic_cast<BankReconciliationPage*>(page))
        bank->preload_statement(path, name, account);
    else if (auto* ledger = dynamic_cast<LedgerReconciliationPage*>(page))
        ledger->preload_statement(path, name, account);
}

void DocumentInboxPage::present_drafts(const QString& doc_type, const QList<QVariantMap>& vouchers,
                                       std::optional<double> type_confidence)
{
    // A result can carry a statement type without having come by a statement route, so the type is
    // tested here too. It comes before the empty-list test, which would report the statement as
    // having no transactions.
    if (doc_type == QLatin1String("bank_statement") || doc_type == QLatin1String("ledger_statement")) {
        const bool ledger = doc_type == QLatin1String("ledger_statement");
        ui_.detail_status->setText(QString::fromUtf8("Detected a %1 \u2192 import it in %2. Not posted from here.")
                                       .arg(ledger ? QStringLiteral("ledger statement") : QStringLiteral("bank statement"),
                                            ledger ? QStringLiteral("Ledger Reconciliation")
                                                   : QStringLiteral("Bank Reconciliation")));
        panel_->set_shown(false);
        return;
    }
    if (doc_type == QLatin1String("other")) {
        ui_.detail_status->setText(
            QString::fromUtf8("Detected 'Other' \u2014 nothing to post. Held for manual tagging."));
        panel_->set_shown(false);
        return;
    }
    if (vouchers.isEmpty()) {
        ui_.detail_status->setText(
            QString::fromUtf8("No transactions found \u2014 check the document on the left, or reject it."));
        panel_->set_shown(false);
        return;
    }
    // The figure here is how sure the model was of the type, and only when it
    // chose it; each draft's own confidence shows beside the draft.
    const QString type = doc_type_label(doc_type, doc_type) +
                         (type_confidence ? QStringLiteral(" (type read by AI, %1% sure)").arg(percent_text(*type_confidence))
                                          : QString());
    ui_.detail_status->setText(QString::fromUtf8("%1 \u2014 %2 voucher(s). Review & approve each one.")
                                   .arg(type)
                                   .arg(vouchers.size()));
    panel_->show_drafts(doc_type, vouchers);
}

// Posts the one draft on the panel, not the whole document. The id, the index and the draft list
// are copied first, since the panel may show something else by the time the posting returns.
void DocumentInboxPage::approve_current()
{
    if (panel_->drafts().isEmpty() || !current_id_)
        return;
    if (!may_edit(QStringLiteral("post vouchers")))
        return;
    const int i = panel_->index();
    // A draft already posted is not posted twice; the button then just moves on to the next one
    // that is not.
    if (panel_->draft_posted(i)) {
        panel_->step_to_next_unposted();
        return;
    }
    const qint64 doc_id = *current_id_;
    // The drafts the form was filled from: while the caption repaints, a
    // queued reading or batch end may put another document on the panel.
    const QList<QVariantMap> drafts = panel_->drafts();
    InboxDraftPanel::Filled filled = panel_->filled();
    // The panel refuses a form it cannot turn into a voucher, and this stops before any engine is
    // made.
    if (!filled.refusal.isEmpty()) {
        tell(QMessageBox::Warning, filled.refusal_title, filled.refusal);
        return;
    }
    inbox::ApprovedDraft done;
    try {
        // The signed-in user posts, and is recorded on the voucher.
        VoucherEngine engine(engine_.db(), engine_.company_id(), actor_);
        // A supplier bill the books hold already is named; the user chooses.
        if (const std::optional<SameBill> same =
                inbox::preview_form(engine, tree_, filled.form, filled.dr, filled.cr).same_bill) {
            if (!page_parts::confirm_same_bill(this, *same, [this](QMessageBox& box) { return ask(box); }))
                return;
            // The acceptance names the one voucher the user was shown, not a general yes to
            // duplicates. Declining returns before set_posting(true), so the panel has nothing to
            // undo.
            filled.form.same_bill_accepted = same->voucher_id;
        }
        // From here on a failure must turn the posting state off again, as each handler below does
        // first. The std::exception handler stays last, since handlers are tried in order and it
        // would take any more specific type derived from it.
        panel_->set_posting(true);
        done = inbox::approve_form(*inbox_, engine, tree_, doc_id, drafts, i, filled.form, filled.dr, filled.cr);
    } catch (const inbox::FormLedgerError& e) {
        panel_->set_posting(false);
        tell(QMessageBox::Warning, QStringLiteral("Ledger problem"), e.message());
        return;
    } catch (const VoucherValidationError& e) {
        panel_->set_posting(false);
        tell(QMessageBox::Warning, QStringLiteral("Could not post"), e.errors().join(QStringLiteral("; ")));
        return;
    } catch (const std::exception& e) {
        panel_->set_posting(false);
        tell(QMessageBox::Warning, QStringLiteral("Could not post"), error_text(e));
        return;
    }
    if (current_id_ != doc_id) {
        // Another document is shown now: its panel is left as it is.
        refresh();
        return;
    }
    // With three drafts, approving the first two leaves the document open and its buttons active;
    // only the last one closes it and reloads its row.
    if (done.fully_posted) {
        refresh();
        if (const std::optional<inbox::InboxDocument> doc = inbox_->get(doc_id))
            render_ai_summary(*doc);
        set_detail_enabled(false);
    }
    panel_->blank();
    panel_->show_posted();
    // `i` counts from 0, so the first of three drafts reads "Posted voucher 1 of 3".
    ui_.detail_status->setText(QString::fromUtf8("\u2713 Posted voucher %1 of %2  \u2014  pick the next document.")
                                   .arg(i + 1)
                                   .arg(drafts.size()));
    // The bold success style stays until another document is selected, when on_select() puts the
    // ordinary one back.
    ui_.detail_status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("success")) +
                                     QStringLiteral("; font-weight:bold;"));
}

// Returns true only if the selection moved. False means either that the current row is the last
// open one, with no message, or that nothing is open, with the "All caught up" line.
bool DocumentInboxPage::advance_to_next_doc()
{
    const QModelIndexList sel = ui_.queue->selectionModel()->selectedRows();
    const int cur = sel.isEmpty() ? -1 : sel.first().row();
    const int n = ui_.queue->row_count();
    for (int offset = 1; offset <= n; ++offset) {
        // Walks once round the table and ends at the current row. With 4 rows and row 2 selected
        // it visits 3, 0, 1, 2; with none selected `cur` is -1 and it visits 0 to 3. An empty
        // table never enters the loop, so there is no division by zero.
        const int r = ((cur + offset) % n + n) % n;
        const std::optional<inbox::InboxDocument> doc =
            inbox_->get(ui_.queue->records()->index(r, 0).data(Qt::UserRole).toLongLong());
        if (doc && inbox::is_open_status(doc->status)) {
            if (r == cur)
                return false;
            ui_.queue->selectRow(r);
            return true;
        }
    }
    ui_.detail_status->setText(QString::fromUtf8("All caught up \u2014 no more documents to review. \u2713"));
    return false;
}

void DocumentInboxPage::reject()
{
    // Acts on the document shown, whatever row a refresh left selected.
    const std::optional<inbox::InboxDocument> doc = shown_doc();
    if (!doc || !may_edit(QStringLiteral("reject inbox documents")))
        return;
    inbox_->mark_rejected(doc->id);
    refresh();
    render_ai_summary(*inbox_->get(doc->id));
    set_detail_enabled(false);
    panel_->set_shown(false);
    ui_.detail_status->setText(QStringLiteral("Rejected."));
    // Moving on runs on_select(), which clears the line for the new document, so the word is
    // written again. If there was no move, the line stays as advance_to_next_doc() left it.
    if (advance_to_next_doc())
        ui_.detail_status->setText(QStringLiteral("Rejected."));
}

void DocumentInboxPage::on_auto_post_toggled(bool on)
{
    // Switching off needs no question; only switching on is confirmed.
    if (!on)
        return;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8("Auto-post \u2014 no review"),
                    QStringLiteral("Every document the AI processes will be posted to your books automatically, "
                                   "with no review step. A misread will post a wrong voucher.\n\nLow-confidence or "
                                   "incomplete drafts are still held back for you to check. Turn this on?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // The right is tested after the answer, so a yes from a user who may not edit still unticks
    // the box. Closing the question without a yes does the same.
    if (ask(box) != box.button(QMessageBox::Yes) || !actor_.can(QLatin1String(inbox::EDIT_PERMISSION))) {
        // Without the blocker, unticking would send toggled() again from inside its own handler.
        const QSignalBlocker block(ui_.auto_post_check);
        ui_.auto_post_check->setChecked(false);
    }
}

// False stands for held back, whatever the cause: no right to post, no result from the auto-post,
// or an error. apply_reading() then keeps the drafts for review.
bool DocumentInboxPage::auto_post_doc(qint64 doc_id, const QList<QVariantMap>& drafts, double confidence)
{
    // Tested without may_edit(), whose message box would otherwise come up for each document of a
    // batch.
    if (!actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        return false;
    try {
        VoucherEngine engine(engine_.db(), engine_.company_id(), actor_);
        return inbox::auto_post_document(*inbox_, engine, tree_, doc_id, drafts, confidence).has_value();
    } catch (const std::exception& e) {
        // Held back for review like any other draft it would not post.
        qWarning().noquote() << "Auto-post held a document back:" << error_text(e);
        return false;
    }
}
