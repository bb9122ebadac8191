#include "ui/reconciliation/review_support.h"

#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/theme.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace bank_review {

std::optional<QString> failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return error_text(e);
    }
    return std::nullopt;
}

void tell(QWidget* parent, const AskFn& ask, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (ask)
        ask(box);
    else
        box.exec();
}

bool attempt(QWidget* parent, const AskFn& ask, const QString& failed, const std::function<void()>& call)
{
    if (const auto error = failure_of(call)) {
        tell(parent, ask, QMessageBox::Critical, failed, *error);
        return false;
    }
    return true;
}

QPushButton* add_dialog_buttons(QDialog* dialog, QVBoxLayout* into, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(confirm);
    ok->setObjectName(QStringLiteral("btn_primary"));
    row->addWidget(cancel);
    row->addWidget(ok);
    into->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

QString style(const char* theme_key, const char* rest)
{
    return QStringLiteral("color:") + theme::at(QString::fromLatin1(theme_key)) + QStringLiteral("; ") +
           QString::fromLatin1(rest);
}

QLabel* styled_label(const QString& text, const char* theme_key, const char* rest)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(style(theme_key, rest));
    return l;
}

QString tolerance_text() { return QStringLiteral("\u00B1") + money_symbol().trimmed() + fmt_amount(1.0); }

FilteredLedgerSearchEdit* counter_picker(AccountTree& tree, qint64 bank_ledger_id, const QString& placeholder,
                                         const QString& new_group)
{
    QVector<LedgerRecord> ledgers;
    for (const LedgerRecord& r : tree.get_all_ledgers(true))
        if (r.id != bank_ledger_id)
            ledgers.append(r);
    auto* picker = new FilteredLedgerSearchEdit(tree, nullptr, ledgers, {}, placeholder);
    picker->set_new_ledger_group(new_group);
    return picker;
}

QString counter_new_group(const QVector<StatementLineRecord>& lines)
{
    if (lines.isEmpty())
        return {};
    for (const StatementLineRecord& line : lines)
        if (line.sign.toUpper() != QLatin1String("CR"))
            return {};
    return QStringLiteral("Sundry Debtors");
}

std::optional<qint64> picked_counter(QWidget* parent, const AskFn& ask, FilteredLedgerSearchEdit* picker,
                                     const QString& missing)
{
    const std::optional<qint64> counter = picker->selected_id();
    if (counter && *counter != 0)
        return counter;
    tell(parent, ask, QMessageBox::Warning, QStringLiteral("Missing"), missing);
    return std::nullopt;
}

void offer_suggestion(bank_reco::BankReconciler& reco, qint64 bank_ledger_id, const QString& narration,
                      const QString& reference, FilteredLedgerSearchEdit* picker, QFormLayout* form)
{
    std::optional<bank_reco::ContraSuggestion> s;
    if (failure_of([&] { s = reco.suggest_contra_ledger(bank_ledger_id, narration, reference); }) || !s)
        return;
    // The text first: a text change forgets a remembered id.
    picker->search()->setText(s->ledger_name);
    picker->set_selected_id(s->ledger_id);
    auto* hint = styled_label(QStringLiteral("\U0001F4A1 Suggested from history: matched '") + s->matched_on +
                                  QStringLiteral("' in %1 prior voucher").arg(s->hits) +
                                  (s->hits > 1 ? QStringLiteral("s") : QString()) +
                                  QStringLiteral(". Change if not correct."),
                              "success", "font-size:10px;");
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    form->addRow(QString(), hint);
}

} // namespace bank_review
