// The draft review panel of the inbox page: one voucher draft at a time in
// editable fields, with the ledger and group pick lists and the new-ledger
// flags.

#include "ui/inbox/document_inbox_page.h"

#include "core/books/fy_manager.h"
#include "core/books/tax_rates.h"
#include "core/books/voucher_engine.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using namespace inbox_page;

namespace {

QString text_value(const QVariantMap& draft, const char* key)
{
    const QVariant v = draft.value(QLatin1String(key));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

QStringList DocumentInboxPage::_ledger_names() const
{
    try {
        QStringList names;
        for (const LedgerRecord& l : _tree.get_all_ledgers())
            names << l.name;
        return names;
    } catch (...) {
        return {};
    }
}

QStringList DocumentInboxPage::_group_names() const
{
    try {
        return _tree.group_names();
    } catch (...) {
        return {QStringLiteral("Sundry Creditors"), QStringLiteral("Sundry Debtors"),
                QStringLiteral("Indirect Expenses")};
    }
}

void DocumentInboxPage::_present_drafts(const QString& doc_type, const QList<QVariantMap>& vouchers,
                                        std::optional<double> type_confidence)
{
    if (doc_type == QLatin1String("bank_statement") || doc_type == QLatin1String("ledger_statement")) {
        const bool ledger = doc_type == QLatin1String("ledger_statement");
        _detail_status->setText(QString::fromUtf8("Detected a %1 \u2192 import it in %2. Not posted from here.")
                                    .arg(ledger ? QStringLiteral("ledger statement") : QStringLiteral("bank statement"),
                                         ledger ? QStringLiteral("Ledger Reconciliation")
                                                : QStringLiteral("Bank Reconciliation")));
        _show_voucher_panel(false);
        return;
    }
    if (doc_type == QLatin1String("other")) {
        _detail_status->setText(
            QString::fromUtf8("Detected 'Other' \u2014 nothing to post. Held for manual tagging."));
        _show_voucher_panel(false);
        return;
    }
    if (vouchers.isEmpty()) {
        _detail_status->setText(
            QString::fromUtf8("No transactions found \u2014 check the document on the left, or reject it."));
        _show_voucher_panel(false);
        return;
    }
    _drafts = vouchers;
    _drafts_doc_type = doc_type;
    // The figure here is how sure the model was of the type, and only when it
    // chose it; each draft's own confidence shows beside the draft.
    const QString type = doc_type_label(doc_type, doc_type) +
                         (type_confidence ? QStringLiteral(" (type read by AI, %1% sure)").arg(percent_text(*type_confidence))
                                          : QString());
    _detail_status->setText(QString::fromUtf8("%1 \u2014 %2 voucher(s). Review & approve each one.")
                                .arg(type)
                                .arg(vouchers.size()));
    _show_voucher_panel(true);
    _show_draft(0);
}

void DocumentInboxPage::_show_voucher_panel(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{_voucher_box, _f_source, _approve_btn, _skip_btn, _prev_btn,
                                                       _next_btn, _draft_counter})
        w->setVisible(on);
    // Shown again with the draft, when its date calls for it.
    if (!on)
        _f_date_note->hide();
}

void DocumentInboxPage::_populate_ledger_combos()
{
    QStringList names = _ledger_names();
    // Plain character-code order: capitals before small letters.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
    _ledger_set = QSet<QString>(names.begin(), names.end());
    for (QComboBox* c : {_f_dr, _f_cr}) {
        const QString typed = c->currentText();
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(names);
        c->setEditText(typed);
    }
    const QStringList groups = _group_names();
    for (QComboBox* c : {_f_dr_group, _f_cr_group}) {
        const QString chosen = c->currentText();
        c->clear();
        c->addItems(groups);
        if (!chosen.isEmpty())
            select_combo_text(c, chosen);
    }
}

bool DocumentInboxPage::_draft_posted(int idx) const
{
    if (!_current_id || idx < 0 || idx >= _drafts.size())
        return false;
    const QList<inbox::DraftKey> keys = inbox::draft_keys(_drafts);
    return _inbox->posted_drafts(*_current_id).contains(keys[idx]);
}

void DocumentInboxPage::_show_draft(int idx)
{
    if (_drafts.isEmpty()) {
        _show_voucher_panel(false);
        return;
    }
    const int n = int(_drafts.size());
    _draft_idx = std::clamp(idx, 0, n - 1);
    const QVariantMap& d = _drafts[_draft_idx];
    _populate_ledger_combos();
    _draft_counter->setText(QStringLiteral("%1 / %2").arg(_draft_idx + 1).arg(n));
    _prev_btn->setEnabled(_draft_idx > 0);
    _next_btn->setEnabled(_draft_idx < n - 1);

    // A bill posts as the voucher form posts it: a purchase with its tax.
    const QString type = inbox::posting_type(_drafts_doc_type, d);
    if (!select_combo_text(_f_type, VOUCHER_TYPES().contains(type) ? type : QStringLiteral("JOURNAL")))
        select_combo_text(_f_type, QStringLiteral("JOURNAL"));
    _f_tax->setCurrentIndex(tax_rates::offered(_tree).chosen);
    _f_date->setText(text_value(d, "date"));
    _f_dr->setEditText(inbox::ledger_name_without_new(text_value(d, "dr_ledger")));
    _f_cr->setEditText(inbox::ledger_name_without_new(text_value(d, "cr_ledger")));
    _f_amount->setText(amount_text(d.value(QStringLiteral("amount"))));
    _f_narration->setText(text_value(d, "narration"));
    _f_reference->setText(text_value(d, "reference"));

    bool ok = false;
    double c = d.value(QStringLiteral("confidence")).toDouble(&ok);
    if (!ok || !std::isfinite(c))
        c = 0;
    _conf_key = c >= 0.9 ? "success" : (c >= 0.7 ? "warning" : "danger");
    _f_conf->setText(percent_text(c) + QLatin1Char('%'));
    _f_conf->setStyleSheet(_conf_sheet());
    const QString raw = text_value(d, "raw_line");
    _f_source->setPlainText(!raw.isEmpty() ? raw : text_value(d, "narration"));

    const bool posted = _draft_posted(_draft_idx);
    _approve_btn->setEnabled(!posted && actor_.can(QLatin1String(inbox::EDIT_PERMISSION)));
    _approve_btn->setText(posted ? QString::fromUtf8("\u2713 Posted") : QString::fromUtf8(APPROVE_CAPTION));

    _refresh_new_flags();
    if (_dr_new)
        _guess_group(_f_dr_group, QStringLiteral("Indirect Expenses"));
    if (_cr_new)
        _guess_group(_f_cr_group, QStringLiteral("Sundry Creditors"));
    _refresh_form_notes();
}

QString DocumentInboxPage::_conf_sheet() const
{
    return QStringLiteral("font-size:11px;color:") + theme::at(QLatin1String(_conf_key)) + QStringLiteral(";");
}

inbox::DraftForm DocumentInboxPage::_form_shown() const
{
    inbox::DraftForm form;
    form.voucher_type = _f_type->currentText().trimmed();
    if (form.voucher_type.isEmpty())
        form.voucher_type = QStringLiteral("JOURNAL");
    form.date = _f_date->text().trimmed();
    const std::optional<double> amount = number_reader::read_number(_f_amount->text().trimmed());
    form.amount = amount && amount_range_sentence(*amount, QString()).isEmpty() ? *amount : 0.0;
    form.narration = _f_narration->text().trimmed();
    form.reference = _f_reference->text().trimmed();
    if (inbox::is_taxed_type(form.voucher_type))
        form.tax_rate = _f_tax->currentData().toDouble();
    return form;
}

void DocumentInboxPage::_refresh_form_notes()
{
    const inbox::DraftForm form = _form_shown();
    const bool taxed = inbox::is_taxed_type(form.voucher_type);
    _f_tax_label->setVisible(taxed);
    _f_tax->setVisible(taxed);
    _f_tax_note->setVisible(taxed);
    if (taxed) {
        QString note;
        try {
            VoucherEngine engine(_engine.db(), _engine.company_id(), actor_);
            const inbox::FormPreview p =
                inbox::preview_form(engine, _tree, form, {_f_dr->currentText().trimmed(), {}},
                                    {_f_cr->currentText().trimmed(), {}});
            note = QStringLiteral("%1 + tax %2 = %3")
                       .arg(fmt_money(p.base), fmt_money(p.tax), fmt_money(round2(p.base + p.tax)));
        } catch (const std::exception& e) {
            note = error_text(e);
        }
        _f_tax_note->setText(note);
    }
    QString year;
    try {
        year = fy_manager::earlier_year_note(_engine.db(), _engine.company_id(),
                                             QDate::fromString(form.date, Qt::ISODate));
    } catch (const std::exception&) {
        // Unreadable books say nothing of the year; the post checks it.
    }
    _f_date_note->setText(year.isEmpty() ? QString() : QString::fromUtf8("\u26A0 ") + year);
    _f_date_note->setVisible(!year.isEmpty());
}

void DocumentInboxPage::_guess_group(QComboBox* combo, const QString& name) { select_combo_text(combo, name); }

void DocumentInboxPage::_step_draft(int delta)
{
    if (!_drafts.isEmpty())
        _show_draft(_draft_idx + delta);
}

void DocumentInboxPage::_refresh_new_flags()
{
    const QSet<QString> known = _ledger_set.value_or(QSet<QString>());
    const QString dr = _f_dr->currentText().trimmed();
    const QString cr = _f_cr->currentText().trimmed();
    _dr_new = !dr.isEmpty() && !known.contains(dr);
    _cr_new = !cr.isEmpty() && !known.contains(cr);
    _dr_new_row->setVisible(_dr_new);
    _f_dr_group->setVisible(_dr_new);
    _cr_new_row->setVisible(_cr_new);
    _f_cr_group->setVisible(_cr_new);
}

void DocumentInboxPage::_blank_detail()
{
    _f_date->clear();
    _f_amount->clear();
    _f_narration->clear();
    _f_reference->clear();
    _f_dr->setEditText(QString());
    _f_cr->setEditText(QString());
    _f_source->clear();
    _f_conf->setText(QString());
}
