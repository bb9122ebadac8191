#include "ui/inbox/inbox_draft_panel.h"

#include "core/books/fy_manager.h"
#include "core/books/tax_rates.h"
#include "core/books/voucher_engine.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"
#include "ui/inbox/inbox_page_texts.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace inbox_page;

namespace {

// The draft's date as the books store it: shown in the company's format, and
// taken in that format or as ISO; anything else goes on as typed, for the
// posting to refuse.
QString inboxdraft_iso_date(const QString& typed)
{
    const QString text = typed.trimmed();
    for (const QString& fmt : {date_format::qt_format(), QStringLiteral("yyyy-MM-dd")})
        if (const QDate d = QDate::fromString(text, fmt); d.isValid())
            return d.toString(Qt::ISODate);
    return text;
}

QString draft_text_value(const QVariantMap& draft, const char* key)
{
    const QVariant v = draft.value(QLatin1String(key));
    return v.isNull() ? QString() : v.toString();
}

QLabel* new_ledger_caption(const QString& text)
{
    QLabel* l = widgets::make_label(text);
    l->setStyleSheet(QStringLiteral("color:") + theme::at("warning") + QStringLiteral(";font-size:11px;"));
    return l;
}

} // namespace

InboxDraftPanel::InboxDraftPanel(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor,
                                 PostedDrafts posted, QWidget* parent)
    : QWidget(parent), engine_(engine), tree_(tree), actor_(actor), posted_(std::move(posted))
{
    build_ui();
    set_shown(false);
}

void InboxDraftPanel::build_ui()
{
    auto* dl = new QVBoxLayout(this);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(8);

    auto* nav = new QHBoxLayout;
    auto* vh = new QLabel(QStringLiteral("Proposed voucher"));
    theme_follow::follow_theme(vh, []() -> QString {
        return QStringLiteral("font-size:12px;font-weight:bold;color:") + theme::at("text_primary") + QLatin1Char(';');
    });
    nav->addWidget(vh);
    nav->addStretch();
    ui_.prev_button = new QPushButton(QString::fromUtf8("\u2039"));
    ui_.prev_button->setFixedSize(28, 24);
    ui_.counter = new QLabel;
    ui_.counter->setStyleSheet(QStringLiteral("color:") + theme::at("text_secondary") +
                               QStringLiteral(";font-size:11px;"));
    ui_.next_button = new QPushButton(QString::fromUtf8("\u203A"));
    ui_.next_button->setFixedSize(28, 24);
    nav->addWidget(ui_.prev_button);
    nav->addWidget(ui_.counter);
    nav->addWidget(ui_.next_button);
    dl->addLayout(nav);

    ui_.voucher_box = new QFrame;
    auto* form = new QFormLayout(ui_.voucher_box);
    form->setContentsMargins(0, 4, 0, 4);
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignRight);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto sized = [](auto* w, int height) {
        w->setFixedHeight(height);
        return w;
    };
    ui_.type = sized(new QComboBox, 28);
    ui_.type->addItems(VOUCHER_TYPES());
    ui_.date = sized(new QLineEdit, 28);
    ui_.date->setPlaceholderText(date_format::qt_format().toUpper());
    ui_.dr = sized(new QComboBox, 28);
    ui_.dr->setEditable(true);
    ui_.dr_group = sized(new QComboBox, 26);
    ui_.dr_new_row = new_ledger_caption(QString::fromUtf8("\u26A0 create Dr under"));
    ui_.cr = sized(new QComboBox, 28);
    ui_.cr->setEditable(true);
    ui_.cr_group = sized(new QComboBox, 26);
    ui_.cr_new_row = new_ledger_caption(QString::fromUtf8("\u26A0 create Cr under"));
    ui_.date_note = new QLabel;
    ui_.date_note->setWordWrap(true);
    theme_follow::follow_theme(ui_.date_note, []() -> QString {
        return QStringLiteral("font-size:11px;color:") + theme::at("warning") + QLatin1Char(';');
    });
    ui_.date_note->hide();
    ui_.amount = sized(new QLineEdit, 28);
    ui_.tax_label = widgets::make_label(QStringLiteral("Tax"));
    ui_.tax = sized(new QComboBox, 28);
    {
        const tax_rates::Offer offer = tax_rates::offered(tree_);
        for (const tax_rates::Choice& c : offer.choices)
            ui_.tax->addItem(c.label, c.rate);
        ui_.tax->setCurrentIndex(offer.chosen);
    }
    ui_.tax_note = new QLabel;
    theme_follow::follow_theme(ui_.tax_note, []() -> QString {
        return QStringLiteral("font-size:11px;color:") + theme::at("text_secondary") + QLatin1Char(';');
    });
    ui_.narration = sized(new QLineEdit, 28);
    ui_.reference = sized(new QLineEdit, 28);
    ui_.confidence = new QLabel;
    // The confidence's colour key is the draft's; its colour the theme's.
    theme_follow::follow_theme(ui_.confidence, [this] { return confidence_sheet(); });
    form->addRow(widgets::make_label(QStringLiteral("Type")), ui_.type);
    form->addRow(widgets::make_label(QStringLiteral("Date")), ui_.date);
    form->addRow(widgets::make_label(QStringLiteral("Debit (Dr)")), ui_.dr);
    form->addRow(ui_.dr_new_row, ui_.dr_group);
    form->addRow(widgets::make_label(QStringLiteral("Credit (Cr)")), ui_.cr);
    form->addRow(ui_.cr_new_row, ui_.cr_group);
    form->addRow(widgets::make_label(QStringLiteral("Amount")), ui_.amount);
    form->addRow(ui_.tax_label, ui_.tax);
    form->addRow(QString(), ui_.tax_note);
    form->addRow(widgets::make_label(QStringLiteral("Narration")), ui_.narration);
    form->addRow(widgets::make_label(QStringLiteral("Reference")), ui_.reference);
    form->addRow(widgets::make_label(QStringLiteral("AI confidence")), ui_.confidence);
    dl->addWidget(ui_.voucher_box);
    // Under the form, not in it: a wrapped line in a form row is squeezed.
    dl->addWidget(ui_.date_note);

    dl->addWidget(widgets::make_label(QStringLiteral("Source line the AI read")));
    ui_.source = new QPlainTextEdit;
    ui_.source->setReadOnly(true);
    ui_.source->setFixedHeight(54);
    ui_.source->setStyleSheet(QStringLiteral("QPlainTextEdit { background:") + theme::at("bg_input") +
                              QStringLiteral("; border:1px solid ") + theme::at("border") +
                              QStringLiteral("; border-radius:6px; color:") + theme::at("text_secondary") +
                              QStringLiteral("; font-size:11px; }"));
    dl->addWidget(ui_.source);

    auto* appr = new QHBoxLayout;
    ui_.approve_button = new QPushButton(QString::fromUtf8(APPROVE_CAPTION));
    ui_.approve_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.approve_button->setFixedHeight(34);
    ui_.skip_button = new QPushButton(QString::fromUtf8("Skip \u25B8"));
    ui_.skip_button->setFixedHeight(34);
    appr->addWidget(ui_.approve_button, 1);
    appr->addWidget(ui_.skip_button);
    dl->addLayout(appr);

    guarded_connect(ui_.prev_button, &QPushButton::clicked, this, [this] { step(-1); });
    guarded_connect(ui_.next_button, &QPushButton::clicked, this, [this] { step(1); });
    guarded_connect(ui_.skip_button, &QPushButton::clicked, this, [this] { step(1); });
    guarded_connect(ui_.dr, &QComboBox::currentTextChanged, this, [this] { refresh_new_flags(); });
    guarded_connect(ui_.cr, &QComboBox::currentTextChanged, this, [this] { refresh_new_flags(); });
    for (QLineEdit* e : {ui_.date, ui_.amount})
        guarded_connect(e, &QLineEdit::textChanged, this, [this] { refresh_form_notes(); });
    for (QComboBox* c : {ui_.type, ui_.tax})
        guarded_connect(c, &QComboBox::currentIndexChanged, this, [this] { refresh_form_notes(); });
    guarded_connect(ui_.approve_button, &QPushButton::clicked, this, [this] { Q_EMIT approve_requested(); });
}

QStringList InboxDraftPanel::ledger_names() const
{
    try {
        QStringList names;
        for (const LedgerRecord& l : tree_.get_all_ledgers())
            names << l.name;
        return names;
    } catch (...) {
        return {};
    }
}

QStringList InboxDraftPanel::group_names() const
{
    try {
        return tree_.group_names();
    } catch (...) {
        return {QStringLiteral("Sundry Creditors"), QStringLiteral("Sundry Debtors"),
                QStringLiteral("Indirect Expenses")};
    }
}

void InboxDraftPanel::show_drafts(const QString& doc_type, const QList<QVariantMap>& drafts)
{
    drafts_ = drafts;
    doc_type_ = doc_type;
    if (drafts_.isEmpty()) {
        set_shown(false);
        return;
    }
    set_shown(true);
    show_draft(0);
}

void InboxDraftPanel::clear_drafts()
{
    drafts_.clear();
    index_ = 0;
}

void InboxDraftPanel::set_shown(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.voucher_box, ui_.source, ui_.approve_button,
                                                       ui_.skip_button, ui_.prev_button, ui_.next_button,
                                                       ui_.counter})
        w->setVisible(on);
    // Shown again with the draft, when its date calls for it.
    if (!on)
        ui_.date_note->hide();
}

void InboxDraftPanel::populate_ledger_combos()
{
    QStringList names = ledger_names();
    // Plain character-code order: capitals before small letters.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
    ledger_set_ = QSet<QString>(names.begin(), names.end());
    for (QComboBox* c : {ui_.dr, ui_.cr}) {
        const QString typed = c->currentText();
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(names);
        c->setEditText(typed);
    }
    const QStringList groups = group_names();
    for (QComboBox* c : {ui_.dr_group, ui_.cr_group}) {
        const QString chosen = c->currentText();
        c->clear();
        c->addItems(groups);
        if (!chosen.isEmpty())
            select_combo_text(c, chosen);
    }
}

bool InboxDraftPanel::draft_posted(int idx) const
{
    if (idx < 0 || idx >= drafts_.size())
        return false;
    const QList<inbox::DraftKey> keys = inbox::draft_keys(drafts_);
    return posted_().contains(keys[idx]);
}

void InboxDraftPanel::show_draft(int idx)
{
    if (drafts_.isEmpty()) {
        set_shown(false);
        return;
    }
    const int n = int(drafts_.size());
    index_ = std::clamp(idx, 0, n - 1);
    const QVariantMap& d = drafts_[index_];
    populate_ledger_combos();
    ui_.counter->setText(QStringLiteral("%1 / %2").arg(index_ + 1).arg(n));
    ui_.prev_button->setEnabled(index_ > 0);
    ui_.next_button->setEnabled(index_ < n - 1);

    // A bill posts as the voucher form posts it: a purchase with its tax.
    const QString type = inbox::posting_type(doc_type_, d);
    if (!select_combo_text(ui_.type, VOUCHER_TYPES().contains(type) ? type : QStringLiteral("JOURNAL")))
        select_combo_text(ui_.type, QStringLiteral("JOURNAL"));
    ui_.tax->setCurrentIndex(tax_rates::offered(tree_).chosen);
    ui_.date->setText(date_format::format_iso(draft_text_value(d, "date")));
    ui_.dr->setEditText(inbox::ledger_name_without_new(draft_text_value(d, "dr_ledger")));
    ui_.cr->setEditText(inbox::ledger_name_without_new(draft_text_value(d, "cr_ledger")));
    ui_.amount->setText(amount_text(d.value(QStringLiteral("amount"))));
    ui_.narration->setText(draft_text_value(d, "narration"));
    ui_.reference->setText(draft_text_value(d, "reference"));

    bool ok = false;
    double c = d.value(QStringLiteral("confidence")).toDouble(&ok);
    if (!ok || !std::isfinite(c))
        c = 0;
    confidence_key_ = c >= 0.9 ? "success" : (c >= 0.7 ? "warning" : "danger");
    ui_.confidence->setText(percent_text(c) + QLatin1Char('%'));
    ui_.confidence->setStyleSheet(confidence_sheet());
    const QString raw = draft_text_value(d, "raw_line");
    ui_.source->setPlainText(!raw.isEmpty() ? raw : draft_text_value(d, "narration"));

    const bool posted = draft_posted(index_);
    ui_.approve_button->setEnabled(!posted && actor_.can(QLatin1String(inbox::EDIT_PERMISSION)));
    ui_.approve_button->setText(posted ? QString::fromUtf8("\u2713 Posted") : QString::fromUtf8(APPROVE_CAPTION));

    refresh_new_flags();
    if (dr_new_)
        select_combo_text(ui_.dr_group, QStringLiteral("Indirect Expenses"));
    if (cr_new_)
        select_combo_text(ui_.cr_group, QStringLiteral("Sundry Creditors"));
    refresh_form_notes();
}

void InboxDraftPanel::step(int delta)
{
    if (!drafts_.isEmpty())
        show_draft(index_ + delta);
}

void InboxDraftPanel::step_to_next_unposted()
{
    const int n = int(drafts_.size());
    if (n == 0)
        return;
    const QList<inbox::DraftKey> keys = inbox::draft_keys(drafts_);
    const QSet<inbox::DraftKey> posted = posted_();
    for (int offset = 1; offset <= n; ++offset) {
        const int j = (index_ + offset) % n;
        if (!posted.contains(keys[j])) {
            show_draft(j);
            return;
        }
    }
    show_draft(index_);
}

QString InboxDraftPanel::confidence_sheet() const
{
    return QStringLiteral("font-size:11px;color:") + theme::at(QLatin1String(confidence_key_)) + QStringLiteral(";");
}

inbox::DraftForm InboxDraftPanel::form_shown() const
{
    inbox::DraftForm form;
    form.voucher_type = ui_.type->currentText().trimmed();
    if (form.voucher_type.isEmpty())
        form.voucher_type = QStringLiteral("JOURNAL");
    form.date = inboxdraft_iso_date(ui_.date->text());
    const std::optional<double> amount = number_reader::read_number(ui_.amount->text().trimmed());
    form.amount = amount && amount_range_sentence(*amount, QString()).isEmpty() ? *amount : 0.0;
    form.narration = ui_.narration->text().trimmed();
    form.reference = ui_.reference->text().trimmed();
    if (inbox::is_taxed_type(form.voucher_type))
        form.tax_rate = ui_.tax->currentData().toDouble();
    return form;
}

InboxDraftPanel::Filled InboxDraftPanel::filled() const
{
    Filled out;
    QString type = ui_.type->currentText().trimmed();
    if (type.isEmpty())
        type = QStringLiteral("JOURNAL");
    const QString date = inboxdraft_iso_date(ui_.date->text());
    const QString dr = ui_.dr->currentText().trimmed();
    const QString cr = ui_.cr->currentText().trimmed();
    const QString amount_field = ui_.amount->text().trimmed();
    double amount = 0;
    if (!amount_field.isEmpty()) {
        const std::optional<double> typed = number_reader::read_number(amount_field);
        if (!typed) {
            out.refusal_title = QStringLiteral("Check amount");
            out.refusal = QStringLiteral("Amount must be a number.");
            return out;
        }
        amount = *typed;
        // A reading the books cannot hold is refused here, never clamped.
        if (const QString beyond = amount_range_sentence(amount, QStringLiteral("Amount")); !beyond.isEmpty()) {
            out.refusal_title = QStringLiteral("Check amount");
            out.refusal = beyond;
            return out;
        }
    }
    if (date.isEmpty() || dr.isEmpty() || cr.isEmpty() || amount <= 0) {
        out.refusal_title = QStringLiteral("Incomplete");
        out.refusal = QStringLiteral("Date, both ledgers and a positive amount are needed before posting.");
        return out;
    }
    out.form = form_shown();
    out.form.voucher_type = type;
    out.form.date = date;
    out.form.amount = amount;
    out.dr = inbox::FormLedger{dr, dr_new_ ? ui_.dr_group->currentText() : QString()};
    out.cr = inbox::FormLedger{cr, cr_new_ ? ui_.cr_group->currentText() : QString()};
    return out;
}

void InboxDraftPanel::refresh_form_notes()
{
    const inbox::DraftForm form = form_shown();
    const bool taxed = inbox::is_taxed_type(form.voucher_type);
    ui_.tax_label->setVisible(taxed);
    ui_.tax->setVisible(taxed);
    ui_.tax_note->setVisible(taxed);
    if (taxed) {
        QString note;
        try {
            VoucherEngine engine(engine_.db(), engine_.company_id(), actor_);
            const inbox::FormPreview p =
                inbox::preview_form(engine, tree_, form, {ui_.dr->currentText().trimmed(), {}},
                                    {ui_.cr->currentText().trimmed(), {}});
            note = QStringLiteral("%1 + tax %2 = %3")
                       .arg(fmt_money(p.base), fmt_money(p.tax), fmt_money(round2(p.base + p.tax)));
        } catch (const std::exception& e) {
            note = error_text(e);
        }
        ui_.tax_note->setText(note);
    }
    QString year;
    try {
        year = fy_manager::earlier_year_note(engine_.db(), engine_.company_id(),
                                             QDate::fromString(form.date, Qt::ISODate));
    } catch (const std::exception&) {
        // Unreadable books say nothing of the year; the post checks it.
    }
    ui_.date_note->setText(year.isEmpty() ? QString() : QString::fromUtf8("\u26A0 ") + year);
    ui_.date_note->setVisible(!year.isEmpty());
}

void InboxDraftPanel::refresh_new_flags()
{
    const QSet<QString> known = ledger_set_.value_or(QSet<QString>());
    const QString dr = ui_.dr->currentText().trimmed();
    const QString cr = ui_.cr->currentText().trimmed();
    dr_new_ = !dr.isEmpty() && !known.contains(dr);
    cr_new_ = !cr.isEmpty() && !known.contains(cr);
    ui_.dr_new_row->setVisible(dr_new_);
    ui_.dr_group->setVisible(dr_new_);
    ui_.cr_new_row->setVisible(cr_new_);
    ui_.cr_group->setVisible(cr_new_);
}

void InboxDraftPanel::set_posting(bool on)
{
    ui_.approve_button->setEnabled(!on);
    ui_.approve_button->setText(on ? QString::fromUtf8("Posting\u2026") : QString::fromUtf8(APPROVE_CAPTION));
    if (on)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void InboxDraftPanel::show_posted()
{
    ui_.approve_button->setEnabled(false);
    ui_.approve_button->setText(QString::fromUtf8("\u2713 Posted"));
}

void InboxDraftPanel::blank()
{
    ui_.date->clear();
    ui_.amount->clear();
    ui_.narration->clear();
    ui_.reference->clear();
    ui_.dr->setEditText(QString());
    ui_.cr->setEditText(QString());
    ui_.source->clear();
    ui_.confidence->setText(QString());
}
