#include "core/statements/statement_metadata.h"

#include "core/platform/number_reader.h"
#include "core/statements/statement_values.h"

#include <QVector>

namespace statements {

namespace {

constexpr auto OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const char* const BANK_NAMES[] = {
    "State Bank of India", "Punjab National Bank", "Bank of Baroda", "Bank of India", "Bank of Maharashtra",
    "Central Bank of India", "Kotak Mahindra Bank", "Standard Chartered", "Deutsche Bank", "South Indian Bank",
    "Karnataka Bank", "Karur Vysya Bank", "Tamilnad Mercantile Bank", "Federal Bank", "Union Bank of India",
    "Indian Bank", "Indian Overseas Bank", "UCO Bank", "IDFC FIRST Bank", "IDFC FIRST", "IDFC", "IDBI Bank", "IDBI",
    "IndusInd Bank", "IndusInd", "Yes Bank", "RBL Bank", "RBL", "DBS Bank", "DBS", "HSBC", "Citibank", "Citi",
    "DCB Bank", "DCB", "HDFC Bank", "HDFC", "ICICI Bank", "ICICI", "Axis Bank", "Axis", "Kotak", "PNB", "SBI", "BOI",
    "BOB"};

struct BankPattern {
    QString name;
    QRegularExpression re;
};

const QVector<BankPattern>& bank_patterns()
{
    static const QVector<BankPattern> patterns = [] {
        QVector<BankPattern> out;
        for (const char* n : BANK_NAMES) {
            const QString name = QString::fromLatin1(n);
            QStringList words = name.split(u' ');
            for (QString& w : words)
                w = QRegularExpression::escape(w);
            out.append({name, QRegularExpression(QStringLiteral("(?<![\\w])") + words.join(QStringLiteral("\\s+"))
                                                     + QStringLiteral("(?![\\w])"),
                                                 OPTIONS)});
        }
        return out;
    }();
    return patterns;
}

const QString DATE = QStringLiteral("(\\d{1,2}[/\\-\\s\\.][A-Za-z0-9]{1,9}[/\\-\\s\\.]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})");

QRegularExpression balance_re(const QString& label)
{
    // A date printed between the label and the figure ("as on" forms aside) is skipped.
    const QString skipped_date =
        QStringLiteral("(?:(?:\\d{1,2}[/\\-\\s\\.][A-Za-z0-9]{1,9}[/\\-\\s\\.]\\d{2,4}|\\d{4}-\\d{2}-\\d{2})(?!\\d)"
                       "\\s*[:\\-]?\\s*)?");
    return QRegularExpression(label + QStringLiteral("\\s*[:\\-]?\\s*") + skipped_date
                                  + QStringLiteral("(?:rs\\.?|inr|₹)?\\s*(\\d[\\d,]*(?:\\.\\d+)?)\\s*(?:(cr|dr)\\b)?"),
                              OPTIONS);
}

} // namespace

const QRegularExpression& opening_balance_re()
{
    static const QRegularExpression re = balance_re(
        QStringLiteral("(?:opening\\s*(?:balance|bal\\.?)|balance\\s*(?:brought\\s*forward|b/?f)|b/?f\\s*balance)"));
    return re;
}

const QRegularExpression& closing_balance_re()
{
    static const QRegularExpression re = balance_re(
        QStringLiteral("(?:closing\\s*(?:balance|bal\\.?)|balance\\s*(?:carried\\s*forward|c/?f)|c/?f\\s*balance)"));
    return re;
}

std::optional<QString> detect_bank_name(const QString& text)
{
    std::optional<QString> best;
    for (const BankPattern& p : bank_patterns()) {
        if ((!best || p.name.size() > best->size()) && p.re.match(text).hasMatch())
            best = p.name;
    }
    return best;
}

std::optional<QString> detect_account_number(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:a/?c\\s*(?:no\\.?|number|num|\\#)?|account\\s*(?:no\\.?|number|num|\\#)|acct\\s*(?:no\\.?|"
                       "number|num|\\#))\\s*[:\\-]?\\s*([Xx*]{0,12}\\d{4,18})"),
        OPTIONS);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).trimmed();
}

std::pair<std::optional<QString>, std::optional<QString>> detect_period(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(?:from|period\\s*[:\\-]?|between)\\s*") + DATE
                                           + QStringLiteral("\\s*(?:\\s+to\\s+|\\s*(?:--|–|—)\\s*|\\s+through\\s+|"
                                                            "\\s+till\\s+)\\s*")
                                           + DATE,
                                       OPTIONS);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return {parse_date(m.captured(1)), parse_date(m.captured(2))};
}

std::optional<double> detect_balance(const QString& text, const QRegularExpression& re)
{
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<double> value = number_reader::read_number(m.captured(1));
    if (!value)
        return std::nullopt;
    return m.captured(2).toLower() == u"dr" ? -*value : *value;
}

StatementFacts extract_meta_from_text(const QString& text)
{
    StatementFacts meta;
    meta.bank_name = detect_bank_name(text);
    meta.account_number = detect_account_number(text);
    std::tie(meta.period_from, meta.period_to) = detect_period(text);
    meta.statement_opening = detect_balance(text, opening_balance_re());
    meta.statement_closing = detect_balance(text, closing_balance_re());
    return meta;
}

std::pair<std::optional<double>, std::optional<double>> detect_summary_balances(const QVector<Table>& tables)
{
    const auto column_with = [](const QStringList& row, const QString& label) -> std::optional<int> {
        for (int i = 0; i < row.size(); ++i) {
            if (row[i].trimmed().toLower().contains(label))
                return i;
        }
        return std::nullopt;
    };
    const auto value_at = [](const QStringList& row, int column) -> std::optional<double> {
        return column < row.size() ? parse_marked_amount(row[column]) : std::nullopt;
    };
    for (const Table& table : tables) {
        for (qsizetype r = 0; r < table.size(); ++r) {
            const auto open = column_with(table[r], QStringLiteral("opening balance"));
            const auto close = column_with(table[r], QStringLiteral("closing balance"));
            if (!open || !close)
                continue;
            for (qsizetype below = r + 1; below < std::min(table.size(), r + 4); ++below) {
                const auto o = value_at(table[below], *open);
                const auto c = value_at(table[below], *close);
                if (o || c)
                    return {o, c};
            }
        }
    }
    return {};
}

} // namespace statements
