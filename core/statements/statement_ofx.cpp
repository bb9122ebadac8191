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

// The value after <name>: up to the next tag or line end, trimmed; none when
// the element is absent.
std::optional<QString> tag(const QString& block, const QString& name)
{
    const QString open = u'<' + name + u'>';
    const qsizetype at = block.indexOf(open, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + open.size();
    while (end < block.size() && block[end] != u'<' && block[end] != u'\r' && block[end] != u'\n')
        ++end;
    return block.mid(at + open.size(), end - at - open.size()).trimmed();
}

// The first statement block, up to its end tag or the next block, and what
// follows its end tag up to the next block (where some files set the ledger
// balance).
struct OfxStatement {
    QString block;
    QString after;
};
OfxStatement first_statement(const QString& body)
{
    static const QRegularExpression start(QStringLiteral("<(?:CC)?STMTRS>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression stop(QStringLiteral("</(?:CC)?STMTRS>|<(?:CC)?STMTRS>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch s = start.match(body);
    if (!s.hasMatch())
        return {body, {}};
    const QRegularExpressionMatch e = stop.match(body, s.capturedEnd());
    if (!e.hasMatch())
        return {body.mid(s.capturedStart()), {}};
    OfxStatement out{body.mid(s.capturedStart(), e.capturedStart() - s.capturedStart()), {}};
    if (e.captured().startsWith(QStringLiteral("</"))) {
        const QRegularExpressionMatch next = start.match(body, e.capturedEnd());
        out.after = body.mid(e.capturedEnd(), next.hasMatch() ? next.capturedStart() - e.capturedEnd() : -1);
    }
    return out;
}

QStringList transaction_blocks(const QString& statement)
{
    QStringList parts = statement.split(QStringLiteral("<STMTTRN>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    parts.removeFirst();
    for (QString& p : parts) {
        const qsizetype end = p.indexOf(QStringLiteral("</STMTTRN>"), 0, Qt::CaseInsensitive);
        if (end >= 0)
            p.truncate(end);
    }
    return parts;
}

// The statement's closing: the amount of its ledger balance, which an
// available balance may precede and a file may set after the statement's end
// tag; without a ledger balance, the statement's first balance amount.
std::optional<QString> ofx_ledger_balance(const OfxStatement& statement)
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
    const qsizetype root = text.indexOf(QStringLiteral("<ofx"), 0, Qt::CaseInsensitive);
    const QString body = root >= 0 ? text.mid(root) : text;
    const OfxStatement first = first_statement(body);
    const QString& statement = first.block;

    ParseResult r;
    r.bank_name = tag(body, QStringLiteral("ORG"));
    r.account_number = tag(statement, QStringLiteral("ACCTID"));
    r.period_from = ofx_date(tag(statement, QStringLiteral("DTSTART")));
    r.period_to = ofx_date(tag(statement, QStringLiteral("DTEND")));
    if (const auto bal = ofx_ledger_balance(first))
        r.statement_closing = parse_amount(*bal);
    r.file_text = text.left(5000);

    const QStringList blocks = transaction_blocks(statement);
    for (int i = 0; i < blocks.size(); ++i) {
        const QString& block = blocks[i];
        auto date = ofx_date(tag(block, QStringLiteral("DTPOSTED")));
        if (!date)
            date = ofx_date(tag(block, QStringLiteral("DTUSER")));
        const auto raw_amount = tag(block, QStringLiteral("TRNAMT"));
        // TRNAMT holds a number and nothing else: any other text fails the transaction.
        const std::optional<double> amount = raw_amount ? parse_amount(*raw_amount) : std::nullopt;
        const double value = amount.value_or(0.0);
        if (date) {
            QString why;
            if (!amount && raw_amount && !raw_amount->isEmpty())
                why = QStringLiteral("the amount \"%1\" is not a number").arg(raw_amount->left(40));
            else
                why = amount_range_sentence(value, QStringLiteral("the amount"));
            if (!why.isEmpty()) {
                const QString id = tag(block, QStringLiteral("FITID")).value_or(QString());
                r.unread_rows << QStringLiteral("Transaction %1 (%2%3): %4")
                                     .arg(i + 1)
                                     .arg(*date, id.isEmpty() ? QString() : QStringLiteral(", ") + id, why);
                continue;
            }
        }
        if (!date || value == 0)
            continue;
        StatementLine line;
        line.line_index = i;
        line.txn_date = *date;
        line.amount = round2(std::abs(value));
        line.sign = value < 0 ? QStringLiteral("DR") : QStringLiteral("CR");
        line.narration = QString(tag(block, QStringLiteral("NAME")).value_or(QString()) + u' '
                                 + tag(block, QStringLiteral("MEMO")).value_or(QString()))
                             .trimmed();
        line.reference = non_empty(tag(block, QStringLiteral("FITID")))
                             .value_or(non_empty(tag(block, QStringLiteral("CHECKNUM"))).value_or(QString()));
        line.raw_row = {block.trimmed().left(300)};
        if (std::max(line.narration.size(), line.reference.size()) > MAX_STATEMENT_CELL_CHARS)
            return failed(QStringLiteral("Could not read file: Transaction %1 holds a narration or reference of more "
                                         "than %2 characters, too long for a statement.")
                              .arg(i + 1)
                              .arg(MAX_STATEMENT_CELL_CHARS));
        r.lines.append(std::move(line));
    }
    r.success = !r.lines.isEmpty();
    if (!r.success)
        r.error = r.unread_rows.isEmpty() ? QStringLiteral("No <STMTTRN> transactions found in the OFX/QFX file.")
                                          : unread_rows_text(r.unread_rows);
    return r;
}

} // namespace statements
