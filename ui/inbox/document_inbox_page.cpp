#include "ui/inbox/document_inbox_page.h"

#include "ai/doc_classifier.h"
#include "core/books/tax_rates.h"
#include "core/inbox/draft_posting.h"
#include "core/inbox/mailbox_settings.h"
#include "core/platform/money.h"
#include "ui/document_review/document_preview.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace inbox_page {

const QList<QPair<QString, QString>>& DOC_TYPE_LABELS()
{
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("purchase_invoice"), QStringLiteral("Purchase Invoice")},
        {QStringLiteral("sales_invoice"), QStringLiteral("Sales Invoice")},
        {QStringLiteral("debit_note"), QStringLiteral("Debit Note")},
        {QStringLiteral("credit_note"), QStringLiteral("Credit Note")},
        {QStringLiteral("bank_statement"), QStringLiteral("Bank Statement")},
        {QStringLiteral("ledger_statement"), QStringLiteral("Ledger Statement")},
        {QStringLiteral("other"), QStringLiteral("Other / Hold")},
    };
    return labels;
}

QString doc_type_label(const QString& key, const QString& fallback)
{
    for (const auto& [k, label] : DOC_TYPE_LABELS())
        if (k == key)
            return label;
    return fallback;
}

const QStringList& CLS_TYPES()
{
    static const QStringList types = ai::DOC_TYPES;
    return types;
}

const QStringList& VOUCHER_TYPES()
{
    static const QStringList types{QStringLiteral("PAYMENT"),    QStringLiteral("RECEIPT"),
                                   QStringLiteral("JOURNAL"),    QStringLiteral("CONTRA"),
                                   QStringLiteral("PURCHASE"),   QStringLiteral("SALES"),
                                   QStringLiteral("DEBIT_NOTE"), QStringLiteral("CREDIT_NOTE")};
    return types;
}

const QHash<QString, QString>& STATUS_COLOURS()
{
    static const QHash<QString, QString> colours{
        {QLatin1String(inbox::ST_PENDING), theme::at(QStringLiteral("text_secondary"))},
        {QLatin1String(inbox::ST_CLASSIFIED), theme::at(QStringLiteral("warning"))},
        {QLatin1String(inbox::ST_APPROVED), theme::at(QStringLiteral("accent"))},
        {QLatin1String(inbox::ST_POSTED), theme::at(QStringLiteral("success"))},
        {QLatin1String(inbox::ST_REJECTED), theme::at(QStringLiteral("text_dim"))},
        {QLatin1String(inbox::ST_ERROR), theme::at(QStringLiteral("danger"))},
    };
    return colours;
}

QString percent_text(double fraction)
{
    if (!std::isfinite(fraction))
        return QStringLiteral("0");
    // round2 rounds the exact binary value with ties to even, as the
    // whole percentage should: a hundredth of the percentage's hundredths.
    const double pct = std::nearbyint(fraction * 100.0);
    return QString::number(pct == 0 ? 0.0 : pct, 'f', 0);
}

QString amount_text(const QVariant& amount)
{
    if (!amount.isValid() || amount.isNull())
        return QStringLiteral("0.00");
    bool ok = false;
    double v = 0;
    if (amount.typeId() == QMetaType::QString) {
        const QString t = amount.toString().trimmed();
        if (t.isEmpty())
            return QStringLiteral("0.00");
        v = t.toDouble(&ok);
    } else if (amount.canConvert<double>()) {
        v = amount.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return QStringLiteral("0.00");
    return QString::number(round2(v), 'f', 2);
}

} // namespace inbox_page

using namespace inbox_page;

namespace {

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

QLabel* warning_caption(const QString& text)
{
    QLabel* l = widgets::make_label(text);
    l->setStyleSheet(QStringLiteral("color:") + theme::at("warning") + QStringLiteral(";font-size:11px;"));
    return l;
}

} // namespace

DocumentInboxPage::DocumentInboxPage(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor,
                                     QWidget* parent, Seams seams)
    : ScreenPage(parent), _engine(engine), _tree(tree), actor_(actor), seams_(std::move(seams))
{
    (void)_engine.db().connect();
    _company_name = company_name_of(_engine);
    _inbox = std::make_unique<inbox::DocInbox>(_engine.db(), _engine.company_id(), actor_);
    _build_ui();
    refresh();
    _update_email_button();
    _email_timer = new QTimer(this);
    _email_timer->setInterval(EMAIL_POLL_MS);
    guarded_connect(_email_timer, &QTimer::timeout, this, &DocumentInboxPage::_auto_poll_email);
    _email_timer->start();
    _rescan_timer = new QTimer(this);
    _rescan_timer->setObjectName(QStringLiteral("inbox_settle_rescan"));
    _rescan_timer->setSingleShot(true);
    _rescan_timer->setInterval((inbox::SCAN_SETTLE_SECONDS + 1) * 1000);
    guarded_connect(_rescan_timer, &QTimer::timeout, this, &DocumentInboxPage::_scan_folder);
    apply_permissions();
}

// The jobs belong to the window's runner, which stops them; their outcomes
// are dropped once the page has gone.
void DocumentInboxPage::_build_ui()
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
    _scan_btn = bar_button(QString::fromUtf8("\u27F3  Scan Folder"),
                           QStringLiteral("Pick up new files dropped/scanned into the inbox folder"));
    _add_btn = bar_button(QString::fromUtf8("+  Add Files"));
    _open_btn = bar_button(QString::fromUtf8("\U0001F4C2  Open Inbox Folder"));
    _email_btn = bar_button(QString::fromUtf8("\U0001F4E7  Check Email"),
                            QStringLiteral("Pull new invoice attachments from your mailbox"));
    _email_setup_btn = bar_button(QString::fromUtf8("\u2699"), QStringLiteral("Email connection settings"));
    _email_setup_btn->setFixedWidth(34);
    for (QPushButton* b : {_scan_btn, _add_btn, _open_btn, _email_btn, _email_setup_btn})
        bar->addWidget(b);
    bar->addStretch();
    _count_lbl = new QLabel;
    _count_lbl->setTextFormat(Qt::PlainText); // may quote a mailed subject
    _count_lbl->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") + QStringLiteral(";font-size:11px;"));
    bar->addWidget(_count_lbl);
    layout->addLayout(bar);

    _queue = new record_table::RecordTable(
        {QStringLiteral("Document"), QStringLiteral("Type"), QStringLiteral("Status"), QStringLiteral("Conf")});
    QHeaderView* h = _queue->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    // Wide enough for "Purchase Invoice" and "CLASSIFIED" in the body font.
    const int widths[] = {132, 100, 56};
    for (int c = 1; c <= 3; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        _queue->setColumnWidth(c, widths[c - 1]);
    }
    _queue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _queue->setSelectionBehavior(QAbstractItemView::SelectRows);
    _queue->setSelectionMode(QAbstractItemView::SingleSelection);
    _queue->verticalHeader()->setVisible(false);
    _queue->setShowGrid(false);
    _queue->setAlternatingRowColors(true);

    _preview = new DocumentPreview;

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

    _name_lbl = new QLabel(QStringLiteral("Select a document"));
    theme_follow::follow_theme(_name_lbl, []() -> QString {
        return QStringLiteral("font-size:14px;font-weight:bold;color:") + theme::at("text_primary") + QLatin1Char(';');
    });
    _name_lbl->setWordWrap(true);
    _name_lbl->setTextFormat(Qt::PlainText);
    dl->addWidget(_name_lbl);
    _orig_lbl = new QLabel;
    _orig_lbl->setObjectName(QStringLiteral("inbox_orig_name"));
    _orig_lbl->setWordWrap(true);
    _orig_lbl->setTextFormat(Qt::PlainText);
    _orig_lbl->setStyleSheet(QStringLiteral("color:") + theme::at("text_dim") + QStringLiteral(";font-size:11px;"));
    _orig_lbl->hide();
    dl->addWidget(_orig_lbl);
    _ai_lbl = new QLabel;
    _ai_lbl->setWordWrap(true);
    _ai_lbl->setTextFormat(Qt::PlainText);
    _ai_lbl->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") + QStringLiteral(";font-size:11px;"));
    dl->addWidget(_ai_lbl);

    auto* type_row = new QHBoxLayout;
    type_row->addWidget(widgets::make_label(QStringLiteral("Document type")));
    _type_combo = new QComboBox;
    _type_combo->setFixedHeight(28);
    _type_combo->addItem(QString::fromUtf8("Auto \u2014 let AI decide"));
    for (const QString& key : CLS_TYPES())
        _type_combo->addItem(doc_type_label(key, key), key);
    type_row->addWidget(_type_combo, 1);
    dl->addLayout(type_row);

    auto* act_row = new QHBoxLayout;
    _process_btn = bar_button(QString::fromUtf8("\u26A1  Process with AI"),
                              QString::fromUtf8("One AI pass on your own key \u2014 reads this document, decides its "
                                                "type, and drafts the voucher(s) for you to review and approve."));
    _process_btn->setObjectName(QStringLiteral("btn_primary"));
    _process_all_btn = bar_button(QString::fromUtf8("\u26A1\u26A1  Process All"),
                                  QStringLiteral("Read every pending document in the background, so the drafts are "
                                                 "ready and you just review & approve down the queue."));
    _reject_btn = bar_button(QString::fromUtf8("\u2715  Reject"));
    for (QPushButton* b : {_process_btn, _process_all_btn, _reject_btn})
        act_row->addWidget(b);
    dl->addLayout(act_row);

    _auto_post_chk = new QCheckBox(QStringLiteral("Auto-post (no review)"));
    _auto_post_chk->setToolTip(QString::fromUtf8(
        "When ticked, processed documents are posted to the books automatically \u2014 no review step. A wrong AI "
        "read posts a wrong voucher. Low-confidence or incomplete drafts are still held back."));
    dl->addWidget(_auto_post_chk);
    _detail_status = new QLabel;
    _detail_status->setWordWrap(true);
    _detail_status->setTextFormat(Qt::PlainText);
    _detail_status->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                                  QStringLiteral(";font-size:11px;"));
    dl->addWidget(_detail_status);
    _send_reco_btn = new QPushButton(QString::fromUtf8("\u27A1  Send to Reconciliation"));
    _send_reco_btn->hide();
    dl->addWidget(_send_reco_btn);

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:") + theme::at("border") + QStringLiteral(";"));
    dl->addWidget(rule);

    auto* nav = new QHBoxLayout;
    auto* vh = new QLabel(QStringLiteral("Proposed voucher"));
    theme_follow::follow_theme(vh, []() -> QString {
        return QStringLiteral("font-size:12px;font-weight:bold;color:") + theme::at("text_primary") + QLatin1Char(';');
    });
    nav->addWidget(vh);
    nav->addStretch();
    _prev_btn = new QPushButton(QString::fromUtf8("\u2039"));
    _prev_btn->setFixedSize(28, 24);
    _draft_counter = new QLabel;
    _draft_counter->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                                  QStringLiteral(";font-size:11px;"));
    _next_btn = new QPushButton(QString::fromUtf8("\u203A"));
    _next_btn->setFixedSize(28, 24);
    nav->addWidget(_prev_btn);
    nav->addWidget(_draft_counter);
    nav->addWidget(_next_btn);
    dl->addLayout(nav);

    _voucher_box = new QFrame;
    auto* form = new QFormLayout(_voucher_box);
    form->setContentsMargins(0, 4, 0, 4);
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignRight);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto sized = [](auto* w, int height) {
        w->setFixedHeight(height);
        return w;
    };
    _f_type = sized(new QComboBox, 28);
    _f_type->addItems(VOUCHER_TYPES());
    _f_date = sized(new QLineEdit, 28);
    _f_date->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    _f_dr = sized(new QComboBox, 28);
    _f_dr->setEditable(true);
    _f_dr_group = sized(new QComboBox, 26);
    _dr_new_row = warning_caption(QString::fromUtf8("\u26A0 create Dr under"));
    _f_cr = sized(new QComboBox, 28);
    _f_cr->setEditable(true);
    _f_cr_group = sized(new QComboBox, 26);
    _cr_new_row = warning_caption(QString::fromUtf8("\u26A0 create Cr under"));
    _f_date_note = new QLabel;
    _f_date_note->setWordWrap(true);
    theme_follow::follow_theme(_f_date_note, []() -> QString {
        return QStringLiteral("font-size:11px;color:") + theme::at("warning") + QLatin1Char(';');
    });
    _f_date_note->hide();
    _f_amount = sized(new QLineEdit, 28);
    _f_tax_label = widgets::make_label(QStringLiteral("Tax"));
    _f_tax = sized(new QComboBox, 28);
    {
        const tax_rates::Offer offer = tax_rates::offered(_tree);
        for (const tax_rates::Choice& c : offer.choices)
            _f_tax->addItem(c.label, c.rate);
        _f_tax->setCurrentIndex(offer.chosen);
    }
    _f_tax_note = new QLabel;
    theme_follow::follow_theme(_f_tax_note, []() -> QString {
        return QStringLiteral("font-size:11px;color:") + theme::at("text_secondary") + QLatin1Char(';');
    });
    _f_narration = sized(new QLineEdit, 28);
    _f_reference = sized(new QLineEdit, 28);
    _f_conf = new QLabel;
    // The confidence's colour key is the draft's; its colour the theme's.
    theme_follow::follow_theme(_f_conf, [this] { return _conf_sheet(); });
    form->addRow(widgets::make_label(QStringLiteral("Type")), _f_type);
    form->addRow(widgets::make_label(QStringLiteral("Date")), _f_date);
    form->addRow(widgets::make_label(QStringLiteral("Debit (Dr)")), _f_dr);
    form->addRow(_dr_new_row, _f_dr_group);
    form->addRow(widgets::make_label(QStringLiteral("Credit (Cr)")), _f_cr);
    form->addRow(_cr_new_row, _f_cr_group);
    form->addRow(widgets::make_label(QStringLiteral("Amount")), _f_amount);
    form->addRow(_f_tax_label, _f_tax);
    form->addRow(QString(), _f_tax_note);
    form->addRow(widgets::make_label(QStringLiteral("Narration")), _f_narration);
    form->addRow(widgets::make_label(QStringLiteral("Reference")), _f_reference);
    form->addRow(widgets::make_label(QStringLiteral("AI confidence")), _f_conf);
    dl->addWidget(_voucher_box);
    // Under the form, not in it: a wrapped line in a form row is squeezed.
    dl->addWidget(_f_date_note);

    dl->addWidget(widgets::make_label(QStringLiteral("Source line the AI read")));
    _f_source = new QPlainTextEdit;
    _f_source->setReadOnly(true);
    _f_source->setFixedHeight(54);
    _f_source->setStyleSheet(QStringLiteral("QPlainTextEdit { background:") + theme::at("bg_input") +
                             QStringLiteral("; border:1px solid ") + theme::at("border") +
                             QStringLiteral("; border-radius:6px; color:") + theme::at("text_secondary") +
                             QStringLiteral("; font-size:11px; }"));
    dl->addWidget(_f_source);

    auto* appr = new QHBoxLayout;
    _approve_btn = new QPushButton(QString::fromUtf8(APPROVE_CAPTION));
    _approve_btn->setObjectName(QStringLiteral("btn_primary"));
    _approve_btn->setFixedHeight(34);
    _skip_btn = new QPushButton(QString::fromUtf8("Skip \u25B8"));
    _skip_btn->setFixedHeight(34);
    appr->addWidget(_approve_btn, 1);
    appr->addWidget(_skip_btn);
    dl->addLayout(appr);
    dl->addStretch();

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(_queue);
    split->addWidget(_preview);
    split->addWidget(detail_scroll);
    // Wide enough for the three fixed columns and some of the name.
    _queue->setMinimumWidth(340);
    split->setSizes({460, 430, 560});
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);

    guarded_connect(_scan_btn, &QPushButton::clicked, this, &DocumentInboxPage::_scan_folder);
    guarded_connect(_add_btn, &QPushButton::clicked, this, &DocumentInboxPage::_add_files);
    guarded_connect(_open_btn, &QPushButton::clicked, this, &DocumentInboxPage::_open_folder);
    guarded_connect(_queue->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    &DocumentInboxPage::_on_select);
    guarded_connect(_email_btn, &QPushButton::clicked, this, &DocumentInboxPage::_email_clicked);
    guarded_connect(_email_setup_btn, &QPushButton::clicked, this, &DocumentInboxPage::_open_email_setup);
    guarded_connect(_process_btn, &QPushButton::clicked, this, &DocumentInboxPage::_process);
    guarded_connect(_process_all_btn, &QPushButton::clicked, this, &DocumentInboxPage::_process_all);
    guarded_connect(_send_reco_btn, &QPushButton::clicked, this, &DocumentInboxPage::_send_to_reconciliation);
    guarded_connect(_prev_btn, &QPushButton::clicked, this, [this] { _step_draft(-1); });
    guarded_connect(_next_btn, &QPushButton::clicked, this, [this] { _step_draft(1); });
    guarded_connect(_skip_btn, &QPushButton::clicked, this, [this] { _step_draft(1); });
    guarded_connect(_f_dr, &QComboBox::currentTextChanged, this, [this] { _refresh_new_flags(); });
    guarded_connect(_f_cr, &QComboBox::currentTextChanged, this, [this] { _refresh_new_flags(); });
    for (QLineEdit* e : {_f_date, _f_amount})
        guarded_connect(e, &QLineEdit::textChanged, this, [this] { _refresh_form_notes(); });
    for (QComboBox* c : {_f_type, _f_tax})
        guarded_connect(c, &QComboBox::currentIndexChanged, this, [this] { _refresh_form_notes(); });
    guarded_connect(_approve_btn, &QPushButton::clicked, this, &DocumentInboxPage::_approve_current);
    guarded_connect(_reject_btn, &QPushButton::clicked, this, &DocumentInboxPage::_reject);
    guarded_connect(_auto_post_chk, &QCheckBox::toggled, this, &DocumentInboxPage::_on_auto_post_toggled);

    _set_detail_enabled(false);
    _show_voucher_panel(false);
}

void DocumentInboxPage::_set_detail_enabled(bool on)
{
    _type_combo->setEnabled(on);
    _process_btn->setEnabled(on);
    _process_all_btn->setEnabled(on);
    _reject_btn->setEnabled(on);
    if (on)
        _update_process_buttons();
    apply_permissions();
}

void DocumentInboxPage::act_for(const Actor& actor)
{
    actor_ = actor;
    _inbox = std::make_unique<inbox::DocInbox>(_engine.db(), _engine.company_id(), actor_);
    apply_permissions();
    if (_current_id)
        _on_select(); // the panel's controls follow the new user
}

void DocumentInboxPage::apply_permissions()
{
    const bool edit = actor_.can(QLatin1String(inbox::EDIT_PERMISSION));
    const QString why = edit ? QString() : QStringLiteral("Your role may not change the books.");
    for (QPushButton* b : {_scan_btn, _add_btn, _email_btn}) {
        b->setEnabled(edit && (b != _email_btn || !_email_checking));
    }
    _email_setup_btn->setEnabled(actor_.can(QLatin1String(inbox::SETTINGS_PERMISSION)));
    _auto_post_chk->setEnabled(edit);
    if (!edit) {
        for (QPushButton* b : {_process_btn, _process_all_btn, _reject_btn, _approve_btn})
            b->setEnabled(false);
    }
}

bool DocumentInboxPage::may_edit(const QString& what)
{
    if (actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to %1.").arg(what));
    return false;
}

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
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool DocumentInboxPage::reading(qint64 doc_id) const
{
    // Its entry goes when its outcome has been applied; a run cancelled
    // with its window never reports.
    const auto it = _reading.constFind(doc_id);
    return it != _reading.constEnd() && !it->cancelled();
}

std::optional<Row> DocumentInboxPage::_shown_doc() const
{
    if (!_current_id)
        return std::nullopt;
    return _inbox->get(*_current_id);
}

bool DocumentInboxPage::_still_open(qint64 doc_id) const
{
    const std::optional<Row> row = _inbox->get(doc_id);
    return row && inbox::is_open_status(row->text(u"status"));
}
