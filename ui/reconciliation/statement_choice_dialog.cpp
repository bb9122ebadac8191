/*
 * Lists the statements it is given in a table of single selection and accepts only while one of
 * them is chosen. The constructor fills the table from its own copy of the choices, then ties the
 * button and a double click to chosen(), which reads the selection afresh at each call. The caller
 * reads chosen() for the result, since accepting stores nothing.
 */
#include "ui/reconciliation/statement_choice_dialog.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/table_utils.h"
#include "ui/reconciliation/candidate_table.h"
#include "ui/reconciliation/review_support.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A dash stands for a period with neither end known; with one end missing, a question mark takes
// its place, so an absent start and an end of 2024-03-31 give "? → " and that date in the display
// format.
QString choice_period(const bank_reco::StatementChoice& c)
{
    if (!c.period_from && !c.period_to)
        return QStringLiteral("\u2014");
    const auto shown = [](const std::optional<QString>& d) {
        return d ? date_format::format_iso(*d) : QStringLiteral("?");
    };
    return shown(c.period_from) + QStringLiteral(" \u2192 ") + shown(c.period_to);
}

} // namespace

StatementChoiceDialog::StatementChoiceDialog(const QString& message,
                                             const QVector<bank_reco::StatementChoice>& choices, QWidget* parent)
    : QDialog(parent), choices_(choices)
{
    setWindowTitle(QStringLiteral("Choose a statement"));
    setMinimumSize(760, 300);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    auto* head = new QLabel(message);
    // Plain text shows characters such as < in the message literally instead of reading them as
    // markup.
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    v->addWidget(head);

    table = new RecordTable({QStringLiteral("Account"), QStringLiteral("Period"), QStringLiteral("Transactions"),
                             QStringLiteral("Closing balance")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    record_table::RowsOf<bank_reco::StatementChoice> rows(choices_);
    rows.text([](const bank_reco::StatementChoice& c) { return c.name; })
        .text([](const bank_reco::StatementChoice& c) { return choice_period(c); })
        .count([](const bank_reco::StatementChoice& c) { return c.transactions; })
        .number([](const bank_reco::StatementChoice& c) { return c.closing.value_or(0.0); },
                [](const bank_reco::StatementChoice& c) {
                    // A missing balance reads as a dash but carries the number 0.0, so only the
                    // text tells it from a true zero.
                    return c.closing ? fmt_money(*c.closing) : QStringLiteral("\u2014");
                })
        .key([](const bank_reco::StatementChoice& c) { return qint64(c.index); });
    table->show_rows(std::move(rows));
    // The account names stay whole; the period takes the spare width.
    table_utils::fit_columns(table, {0, 2, 3});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    v->addWidget(table);

    ok_btn = bank_review::add_dialog_buttons(this, v, QStringLiteral("Import this statement"));
    // Nothing enables the button until the selection changes to one that chosen() accepts.
    ok_btn->setEnabled(false);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ok_btn->setEnabled(chosen().has_value()); });
    connect(ok_btn, &QPushButton::clicked, this, [this] {
        if (chosen())
            accept();
    });
    // A double click bypasses the button and its enabled state, so the choice is checked here as
    // well.
    connect(table, &QAbstractItemView::doubleClicked, this, [this] {
        if (chosen())
            accept();
    });
}

std::optional<int> StatementChoiceDialog::chosen() const
{
    const QList<int> rows = reco_candidates::selected_candidates(table);
    if (rows.isEmpty())
        return std::nullopt;
    // The selection gives a position in choices_; the result is that entry's own index field,
    // which need not equal the position.
    return choices_.at(rows.first()).index;
}
