#pragma once
// The facts that head a statement, found in its text and its summary block:
// bank, account number, period and the opening and closing balances.

#include "core/statements/statement_tables.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>

namespace statements {

// Every text detector over one text (no tables, no running balances).
StatementFacts extract_meta_from_text(const QString& text);

// The longest bank name standing as whole words in the text; between names
// of one length, the one listed first. "Central Bank of India" is not "Bank
// of India", "taxis" is not "Axis".
std::optional<QString> detect_bank_name(const QString& text);
// The number after the first account label (A/c, Account No, Acct No),
// mask characters kept, ending at the first blank.
std::optional<QString> detect_account_number(const QString& text);
// From the first "from/period/between <date> to <date>".
// The two date texts of the first period label, as written; empty when
// there is none.
QStringList period_texts(const QString& text);
std::pair<std::optional<QString>, std::optional<QString>>
detect_period(const QString& text, date_order::Order order = date_order::Order::DayFirst);

// The balance labels: group 1 the figure, group 2 an optional Cr or Dr. A
// date between the label and the figure is passed over.
const QRegularExpression& opening_balance_re();
const QRegularExpression& closing_balance_re();
// The first label's figure, negative when marked Dr (an overdrawn balance).
std::optional<double> detect_balance(const QString& text, const QRegularExpression& re);

// A row holding both "opening balance" and "closing balance" labels, with
// its figures on one of the next three rows; Dr or parentheses negative.
std::pair<std::optional<double>, std::optional<double>> detect_summary_balances(const QVector<Table>& tables);

} // namespace statements
