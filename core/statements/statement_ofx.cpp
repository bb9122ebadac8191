#include "core/statements/statement_ofx.h"

#include "core/formats/read_source.h"
#include "core/platform/errors.h"
#include "core/platform/import_limits.h"
#include "core/platform/money.h"
#include "core/statements/statement_readers.h"
#include "core/statements/statement_values.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace statements {

namespace {

enum class Encoding { Unknown, Utf8, Latin1, Windows1252 };

Encoding named_encoding(const QString& name)
{
    const QString n = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (n == u"utf8")
        return Encoding::Utf8;
    if (n == u"1252" || n == u"windows1252" || n == u"cp1252")
        return Encoding::Windows1252;
    if (n == u"iso88591" || n == u"88591" || n == u"latin1")
        return Encoding::Latin1;
    return Encoding::Unknown;
}

Encoding declared_encoding(const QByteArray& bytes)
{
    // Only the part before the root element can declare it.
    const QString head = QString::fromLatin1(bytes.left(4096));
    const qsizetype root = head.indexOf(QStringLiteral("<ofx"), 0, Qt::CaseInsensitive);
    const QString prolog = root >= 0 ? head.left(root) : head;
    static const QRegularExpression xml(QStringLiteral("<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = xml.match(prolog); m.hasMatch())
        return named_encoding(m.captured(1));
    static const QRegularExpression sgml_encoding(QStringLiteral("^\\s*ENCODING\\s*:\\s*(\\S+)"),
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::MultilineOption);
    static const QRegularExpression sgml_charset(QStringLiteral("^\\s*CHARSET\\s*:\\s*(\\S+)"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::MultilineOption);
    const auto enc = sgml_encoding.match(prolog);
    if (enc.hasMatch() && named_encoding(enc.captured(1)) == Encoding::Utf8)
        return Encoding::Utf8;
    if (const auto cs = sgml_charset.match(prolog); cs.hasMatch())
        return named_encoding(cs.captured(1));
    return Encoding::Unknown;
}

// The text with its comments left out, SGML and XML alike: "<!--" up to
// the next "-->", or to the end when none closes it. What a comment holds is
// no data, however like an element it looks.
QString ofx_without_comments(const QString& text)
{
    static const QString open = QStringLiteral("<!--");
    static const QString close = QStringLiteral("-->");
    qsizetype at = text.indexOf(open);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        out += QStringView(text).sliced(from, at - from);
        const qsizetype end = text.indexOf(close, at + open.size());
        if (end < 0)
            return out;
        from = end + close.size();
        at = text.indexOf(open, from);
    }
    out += QStringView(text).sliced(from);
    return out;
}

bool ends_value(QChar c)
{
    return c == u'<' || c == u'\r' || c == u'\n';
}

// The value after <name>: up to the next tag or line end, trimmed; none when
// the element is absent. A value written on the line after its tag (as some
// SGML files write every value) is the tag's.
std::optional<QString> tag(const QString& block, const QString& name)
{
    const QString open = u'<' + name + u'>';
    const qsizetype at = block.indexOf(open, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    qsizetype from = at + open.size();
    qsizetype end = from;
    while (end < block.size() && !ends_value(block[end]))
        ++end;
    QString value = block.mid(from, end - from).trimmed();
    if (!value.isEmpty() || end >= block.size() || block[end] == u'<')
        return value;
    from = end;
    while (from < block.size() && block[from].isSpace())
        ++from;
    if (from >= block.size() || block[from] == u'<')
        return value;
    end = from;
    while (end < block.size() && !ends_value(block[end]))
        ++end;
    return block.mid(from, end - from).trimmed();
}

enum class OfxKind { Bank, Card, Investment };

// One statement block of the file, up to its end tag or the next block, and
// what follows its end tag up to the next block (where some files set the
// ledger balance).
struct OfxSection {
    OfxKind kind = OfxKind::Bank;
    qsizetype start = 0;
    qsizetype end = 0;
    QString block;
    QString after;
};

// Every statement block of the body; a body without one is one bank
// statement.
QVector<OfxSection> statement_sections(const QString& body)
{
    static const QRegularExpression start(QStringLiteral("<(CC|INV)?STMTRS>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression stop(QStringLiteral("</(?:CC|INV)?STMTRS>|<(?:CC|INV)?STMTRS>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QVector<OfxSection> out;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch s = start.match(body, from);
        if (!s.hasMatch())
            break;
        OfxSection section;
        const QString prefix = s.captured(1).toUpper();
        section.kind = prefix == u"CC" ? OfxKind::Card : prefix == u"INV" ? OfxKind::Investment : OfxKind::Bank;
        section.start = s.capturedStart();
        const QRegularExpressionMatch e = stop.match(body, s.capturedEnd());
        section.end = e.hasMatch() ? e.capturedStart() : body.size();
        section.block = body.mid(section.start, section.end - section.start);
        if (e.hasMatch() && e.captured().startsWith(QStringLiteral("</"))) {
            const QRegularExpressionMatch next = start.match(body, e.capturedEnd());
            section.after =
                body.mid(e.capturedEnd(), next.hasMatch() ? next.capturedStart() - e.capturedEnd() : -1);
        }
        out.append(section);
        if (!e.hasMatch())
            break;
        from = e.captured().startsWith(QStringLiteral("</")) ? e.capturedEnd() : e.capturedStart();
    }
    if (out.isEmpty())
        out.append({OfxKind::Bank, 0, body.size(), body, {}});
    return out;
}

// A transaction block: the text after its <STMTTRN> up to the next one or
// its end tag, numbered from 0 among all blocks of the file.
struct OfxTransaction {
    int number = 0;
    qsizetype at = 0;
    QString block;
};

QVector<OfxTransaction> transactions_of(const QString& body)
{
    static const QString open = QStringLiteral("<STMTTRN>");
    QVector<OfxTransaction> out;
    qsizetype at = body.indexOf(open, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        const qsizetype from = at + open.size();
        const qsizetype next = body.indexOf(open, from, Qt::CaseInsensitive);
        QString block = body.mid(from, next < 0 ? -1 : next - from);
        const qsizetype end = block.indexOf(QStringLiteral("</STMTTRN>"), 0, Qt::CaseInsensitive);
        if (end >= 0)
            block.truncate(end);
        out.append({int(out.size()), at, std::move(block)});
        at = next;
    }
    return out;
}

// The statement's closing, as written: the amount of its ledger balance,
// which an available balance may precede and a file may set after the
// statement's end tag; without a ledger balance, the statement's first
// balance amount.
std::optional<QString> ofx_ledger_balance(const OfxSection& statement)
{
    for (const QString* where : {&statement.block, &statement.after}) {
        const qsizetype at = where->indexOf(QStringLiteral("<LEDGERBAL>"), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const qsizetype end = where->indexOf(QStringLiteral("</LEDGERBAL>"), at, Qt::CaseInsensitive);
        if (const auto amount = tag(where->mid(at, end < 0 ? -1 : end - at), QStringLiteral("BALAMT")))
            return amount;
    }
    return tag(statement.block, QStringLiteral("BALAMT"));
}

std::optional<QString> non_empty(const std::optional<QString>& s)
{
    return s && !s->isEmpty() ? s : std::nullopt;
}

// A decimal-comma amount in the form the number reader takes: the point and
// the comma between digits change places ("1.500,25" is "1,500.25").
QString comma_as_point(const QString& raw)
{
    QString out = raw;
    for (qsizetype i = 1; i + 1 < out.size(); ++i) {
        if ((out[i] != u'.' && out[i] != u',') || !out[i - 1].isDigit() || !out[i + 1].isDigit())
            continue;
        out[i] = out[i] == u'.' ? u',' : u'.';
    }
    return out;
}

// TRNAMT and BALAMT hold a signed figure; parentheses, as some banks write a
// withdrawal, make it negative.
std::optional<double> ofx_amount(const QString& raw, bool decimal_comma)
{
    return parse_marked_amount(decimal_comma ? comma_as_point(raw) : raw);
}

// The first amount that says the file writes its amounts with a decimal
// comma: some amount reads only that way ("-200,00") and none only with a
// decimal point ("-200.00"). Amounts that read either way ("100", "1,500")
// decide nothing. None when the file writes decimal points.
std::optional<QString> decimal_comma_example(const QStringList& amounts)
{
    std::optional<QString> example;
    for (const QString& raw : amounts) {
        const bool as_point = parse_marked_amount(raw).has_value();
        const bool as_comma = parse_marked_amount(comma_as_point(raw)).has_value();
        if (as_point && !as_comma)
            return std::nullopt;
        if (as_comma && !as_point && !example)
            example = raw.trimmed();
    }
    return example;
}

// MEMO joined to NAME only where it adds something: banks that cut NAME
// short repeat it whole, or word for word, in MEMO.
QString ofx_narration(const QString& name_in, const QString& memo_in)
{
    const QString name = name_in.trimmed();
    const QString memo = memo_in.trimmed();
    const QString n = name.simplified();
    const QString m = memo.simplified();
    if (m.isEmpty() || n.contains(m, Qt::CaseInsensitive))
        return name;
    if (n.isEmpty() || m.contains(n, Qt::CaseInsensitive))
        return memo;
    return name + u' ' + memo;
}

// Why a transaction cannot be taken; empty when it can.
QStringList transaction_problems(const std::optional<QString>& date, const std::optional<QString>& posted,
                                 const std::optional<QString>& user, const std::optional<QString>& raw_amount,
                                 const std::optional<double>& amount)
{
    QStringList why;
    if (!date) {
        const QString written = non_empty(posted).value_or(non_empty(user).value_or(QString()));
        why << (written.isEmpty() ? QStringLiteral("it has no date")
                                  : QStringLiteral("the date \"%1\" is not a date (YYYYMMDD)").arg(written.left(40)));
    }
    if (!non_empty(raw_amount))
        why << QStringLiteral("it has no amount");
    else if (!amount)
        why << QStringLiteral("the amount \"%1\" is not a number").arg(raw_amount->left(40));
    else if (const QString range = amount_range_sentence(*amount, QStringLiteral("the amount")); !range.isEmpty())
        why << range;
    return why;
}

QString kind_name(OfxKind kind)
{
    return kind == OfxKind::Card         ? QStringLiteral("credit card")
           : kind == OfxKind::Investment ? QStringLiteral("investment account")
                                         : QStringLiteral("bank account");
}

// What an investment statement holds besides its cash rows (INVBANKTRAN,
// bank lines like any other): trades and the other moves of securities, and
// positions.
struct InvestmentHoldings {
    bool trades = false;
    bool positions = false;
};

InvestmentHoldings investment_holdings(const QString& block)
{
    static const QRegularExpression trade(
        QStringLiteral("<(?:BUY|SELL)(?:DEBT|MF|OPT|OTHER|STOCK)>|<(?:CLOSUREOPT|INCOME|INVEXPENSE|JRNLFUND|JRNLSEC|"
                       "MARGININTEREST|REINVEST|RETOFCAP|SPLIT|TRANSFER)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression position(QStringLiteral("<POS(?:DEBT|MF|OPT|OTHER|STOCK)>"),
                                             QRegularExpression::CaseInsensitiveOption);
    return {trade.match(block).hasMatch(), position.match(block).hasMatch()};
}

// A statement's facts, lines and the transactions it could not take; the
// error of a file it cannot be read from (a field over the cap) in `fatal`.
AccountStatement read_section(const OfxSection& section, const QVector<OfxTransaction>& transactions,
                              bool decimal_comma, std::optional<QString>& fatal)
{
    AccountStatement st;
    st.kind = kind_name(section.kind);
    st.account_number = tag(section.block, QStringLiteral("ACCTID"));
    st.period_from = ofx_date(tag(section.block, QStringLiteral("DTSTART")));
    st.period_to = ofx_date(tag(section.block, QStringLiteral("DTEND")));
    if (const auto bal = ofx_ledger_balance(section))
        st.statement_closing = ofx_amount(*bal, decimal_comma);
    for (const OfxTransaction& t : transactions) {
        if (t.at < section.start || t.at >= section.end)
            continue;
        const QString& block = t.block;
        const auto posted = tag(block, QStringLiteral("DTPOSTED"));
        const auto user = tag(block, QStringLiteral("DTUSER"));
        auto date = ofx_date(posted);
        if (!date)
            date = ofx_date(user);
        const auto raw_amount = tag(block, QStringLiteral("TRNAMT"));
        // TRNAMT holds a number and nothing else: any other text fails the transaction.
        const std::optional<double> amount =
            non_empty(raw_amount) ? ofx_amount(*raw_amount, decimal_comma) : std::nullopt;
        // No money moved: nothing to reconcile.
        if (amount && *amount == 0)
            continue;
        const QString reference = non_empty(tag(block, QStringLiteral("FITID")))
                                      .value_or(non_empty(tag(block, QStringLiteral("CHECKNUM"))).value_or(QString()));
        if (const QStringList why = transaction_problems(date, posted, user, raw_amount, amount); !why.isEmpty()) {
            QStringList about;
            if (date)
                about << *date;
            if (!reference.isEmpty())
                about << reference;
            if (!date && amount)
                about << raw_amount->left(40);
            st.unread_rows << QStringLiteral("Transaction %1%2: %3")
                                  .arg(t.number + 1)
                                  .arg(about.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(about.join(u", ")),
                                       why.join(QStringLiteral("; ")));
            continue;
        }
        StatementLine line;
        line.line_index = t.number;
        line.txn_date = *date;
        line.amount = round2(std::abs(*amount));
        line.sign = *amount < 0 ? QStringLiteral("DR") : QStringLiteral("CR");
        line.narration = ofx_narration(tag(block, QStringLiteral("NAME")).value_or(QString()),
                                       tag(block, QStringLiteral("MEMO")).value_or(QString()));
        line.reference = reference;
        line.raw_row = {block.trimmed().left(300)};
        if (std::max(line.narration.size(), line.reference.size()) > MAX_STATEMENT_CELL_CHARS) {
            fatal = QStringLiteral("Could not read file: Transaction %1 holds a narration or reference of more "
                                   "than %2 characters, too long for a statement.")
                        .arg(t.number + 1)
                        .arg(MAX_STATEMENT_CELL_CHARS);
            return st;
        }
        st.lines.append(std::move(line));
    }
    return st;
}

QString no_transactions_text()
{
    return QStringLiteral("No <STMTTRN> transactions found in the OFX/QFX file.");
}

QString investment_text(const std::optional<QString>& account, const InvestmentHoldings& holds)
{
    const QString of = non_empty(account) ? QStringLiteral(" of account ") + *account : QString();
    const QString what = holds.positions && holds.trades ? QStringLiteral("holdings and trades")
                         : holds.positions               ? QStringLiteral("holdings")
                                                         : QStringLiteral("trades");
    return QStringLiteral("This is an investment statement%1 (%2), which the program does not import. Download the "
                          "statement of the bank account or credit card instead.")
        .arg(of, what);
}

} // namespace

QString decode_ofx_text(const QByteArray& bytes)
{
    switch (declared_encoding(bytes)) {
    case Encoding::Utf8: return QString::fromUtf8(bytes);
    case Encoding::Latin1: return QString::fromLatin1(bytes);
    case Encoding::Windows1252: return formats::decode_windows_1252(bytes);
    case Encoding::Unknown: break;
    }
    if (auto utf8 = formats::decode_utf8(bytes))
        return *utf8;
    return formats::decode_windows_1252(bytes);
}

std::optional<QString> ofx_date(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    QString digits;
    for (const QChar c : *raw) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        if (digits.size() == 8)
            break;
    }
    if (digits.size() < 8)
        return std::nullopt;
    const QDate date(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date.toString(Qt::ISODate);
}

ParseResult parse_ofx(const QString& file_path)
{
    if (!QFileInfo::exists(file_path))
        return failed(QStringLiteral("File not found: ") + file_path);
    QString text;
    try {
        text = decode_ofx_text(formats::read_capped_file(
            file_path, {QStringLiteral("a statement"), QStringLiteral("an OFX statement")},
            import_limits::MAX_FILE_BYTES));
    } catch (const UserError& e) {
        return failed(QStringLiteral("Could not read file: ") + e.message());
    }
    const QString data = ofx_without_comments(text);
    const qsizetype root = data.indexOf(QStringLiteral("<ofx"), 0, Qt::CaseInsensitive);
    const QString body = root >= 0 ? data.mid(root) : data;

    ParseResult r;
    r.bank_name = tag(body, QStringLiteral("ORG"));
    r.file_text = text.left(5000);

    QVector<OfxSection> readable;
    QStringList investments;
    InvestmentHoldings refused_holds;
    for (const OfxSection& section : statement_sections(body)) {
        // An investment statement of cash rows alone is read as a bank
        // statement; one of trades or positions is not: its trades move
        // its cash too.
        const InvestmentHoldings holds = section.kind == OfxKind::Investment ? investment_holdings(section.block)
                                                                             : InvestmentHoldings{};
        if (!holds.trades && !holds.positions) {
            readable.append(section);
            continue;
        }
        const auto account = tag(section.block, QStringLiteral("ACCTID"));
        if (investments.isEmpty())
            refused_holds = holds;
        investments << (non_empty(account) ? QStringLiteral("account ") + *account
                                           : QStringLiteral("no account number"));
        if (!r.account_number)
            r.account_number = account;
    }
    if (readable.isEmpty()) {
        r.error = investment_text(r.account_number, refused_holds);
        return r;
    }
    if (!investments.isEmpty())
        r.notes << QStringLiteral("The file also holds an investment statement (%1), which the program does not "
                                  "import; it was left out.")
                       .arg(investments.join(QStringLiteral(", ")));

    const QVector<OfxTransaction> transactions = transactions_of(body);
    QStringList amounts;
    // The transactions' amounts first: the note quotes the first that tells.
    for (const OfxSection& section : readable) {
        for (const OfxTransaction& t : transactions)
            if (t.at >= section.start && t.at < section.end)
                if (const auto a = non_empty(tag(t.block, QStringLiteral("TRNAMT"))))
                    amounts << *a;
        if (const auto bal = ofx_ledger_balance(section); non_empty(bal))
            amounts << *bal;
    }
    const std::optional<QString> comma_example = decimal_comma_example(amounts);
    const bool decimal_comma = comma_example.has_value();
    if (comma_example) {
        // Quoted as the file writes it, with what it was read as.
        const double value = ofx_amount(*comma_example, true).value_or(0);
        r.notes << QStringLiteral("The file writes its amounts with a decimal comma (\"%1\" for %2 %3); they were "
                                  "read that way.")
                       .arg(comma_example->left(40), QString::number(std::abs(value), 'f', 2),
                            value < 0 ? QStringLiteral("out") : QStringLiteral("in"));
    }

    QVector<AccountStatement> statements;
    for (const OfxSection& section : readable) {
        std::optional<QString> fatal;
        AccountStatement st = read_section(section, transactions, decimal_comma, fatal);
        if (fatal)
            return failed(*fatal);
        if (st.lines.isEmpty())
            st.error = st.unread_rows.isEmpty()
                           ? (readable.size() == 1 ? no_transactions_text()
                                                   : QStringLiteral("The statement of %1 in this file holds no "
                                                                    "transactions.")
                                                         .arg(statement_name(st)))
                           : unread_rows_text(st.unread_rows);
        statements.append(std::move(st));
    }

    if (statements.size() == 1) {
        const AccountStatement& only = statements.first();
        static_cast<StatementFacts&>(r) = only;
        r.bank_name = tag(body, QStringLiteral("ORG"));
        r.lines = only.lines;
        r.unread_rows = only.unread_rows;
        r.success = !r.lines.isEmpty();
        r.error = only.error;
        return r;
    }
    r.statements = std::move(statements);
    int first = 0;
    while (first < r.statements.size() && r.statements[first].lines.isEmpty())
        ++first;
    if (first < r.statements.size())
        return statement_of(r, first);
    // Nothing in any statement: every transaction left out is named.
    ParseResult none = statement_of(r, 0);
    none.unread_rows.clear();
    for (const AccountStatement& st : r.statements)
        none.unread_rows << st.unread_rows;
    none.error = none.unread_rows.isEmpty() ? no_transactions_text() : unread_rows_text(none.unread_rows);
    return none;
}

} // namespace statements
