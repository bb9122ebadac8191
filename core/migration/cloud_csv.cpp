/*
 * Reads a chart of accounts from a CSV export into groups and ledgers for the migration. The
 * header row is matched to roles first, then each named row gives one ledger and, when its group
 * is new, one group. A parent column names the group directly; otherwise the account type is
 * matched against a list of hints. Doubtful rows are still imported and listed in the payload's
 * notes, while a missing file or missing columns stop the import with a UserError.
 */
#include "core/migration/cloud_csv.h"

#include "core/books/account_tree.h"
#include "core/formats/csv_reader.h"
#include "core/migration/migrator.h"
#include "core/migration/source_cells.h"
#include "core/platform/errors.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace migration {

namespace {

const formats::ReadFor CLOUD_CSV_READ{QStringLiteral("a chart of accounts"), QStringLiteral("a CSV file")};

// The values index CSV_HEADERS and later `col`, so both lists must keep the same order. A new role
// needs its header names at the same position.
enum CsvRole { C_NAME, C_TYPE, C_PARENT, C_OPENING, C_SIDE, C_GSTIN, C_PAN };
const QVector<QStringList> CSV_HEADERS{
    {"account name", "account", "name"},
    {"account type", "type", "category"},
    {"account group", "parent", "parent account", "group", "sub type", "detail type"},
    {"opening balance", "balance", "opening", "ob"},
    {"opening balance type", "balance type", "dr/cr", "type (dr/cr)"},
    {"gstin", "gst number", "tax id"},
    {"pan"},
};

// The note on unmapped rows spells this name out in its text, so the two must change together.
const QString FALLBACK_GROUP = QStringLiteral("Indirect Expenses");

// One word towards its singular: "liabilities" -> "liability", "sales" ->
// "sale"; "ss" stays.
QString csv_singular_words(const QString& text)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& w : words) {
        // "current liabilities" becomes "current liability" and "assets" becomes "asset", while
        // "gross" stays. The result need not be a proper word, because csv_type_group treats type
        // and hint alike.
        if (w.size() > 3 && w.endsWith(QLatin1String("ies")))
            w = w.chopped(3) + QLatin1Char('y');
        else if (w.size() > 1 && w.endsWith(QLatin1Char('s')) && !w.endsWith(QLatin1String("ss")))
            w.chop(1);
    }
    return words.join(QLatin1Char(' '));
}

// Account-type hints, first match wins, each with the group it means. Loans
// and cost of sales come before the bank and sales words they hold.
struct CsvTypeHint {
    const char* hint;
    const char* group;
};
// A hint matches anywhere in the type, so a narrow one must stand before a wider one it contains:
// "fixed asset" before "asset", "other income" before "income". "Bank Loan" meets "loan" first and
// becomes a liability, not a bank account. New hints have to be placed with this in mind.
constexpr CsvTypeHint CSV_TYPE_HINTS[] = {
    {"long term liability", "Loans (Liability)"},
    {"loan", "Loans (Liability)"},
    {"credit card", "Sundry Creditors"},
    {"accounts payable", "Sundry Creditors"},
    {"accounts receivable", "Sundry Debtors"},
    {"bank", "Bank Accounts"},
    {"cash", "Cash-in-Hand"},
    {"stock", "Stock-in-Trade"},
    {"inventory", "Stock-in-Trade"},
    {"fixed asset", "Fixed Assets"},
    {"other current asset", "Current Assets"},
    {"other asset", "Investments"},
    {"current liability", "Current Liabilities"},
    {"equity", "Capital Account"},
    {"capital", "Capital Account"},
    {"cost of goods sold", "Direct Expenses"},
    {"cost of sales", "Direct Expenses"},
    {"cost of revenue", "Direct Expenses"},
    {"cogs", "Direct Expenses"},
    {"other income", "Other Income"},
    {"income", "Direct Income"},
    {"revenue", "Direct Income"},
    {"sales", "Sales Accounts"},
    {"expense", "Indirect Expenses"},
    {"depreciation", "Indirect Expenses"},
    {"asset", "Current Assets"},
    {"deposit", "Current Assets"},
    {"liability", "Current Liabilities"},
};

// The nature of a group a type maps to: the default chart's, else the
// standard names'.
QString csv_group_nature(const QString& group)
{
    for (const DefaultGroup& g : AccountTree::DEFAULT_GROUPS)
        if (group == QLatin1String(g.name))
            return QString::fromLatin1(g.nature);
    return nature_for_group_name(group);
}

// The group an account type means, or empty text when it tells none.
QString csv_type_group(const QString& raw_type)
{
    // "Accounts Receivable (A/R)" turns into "account receivable (a/r)", which contains the
    // equally shortened hint "account receivable" and gives "Sundry Debtors".
    const QString t = csv_singular_words(raw_type.trimmed().toLower());
    if (t.isEmpty())
        return {};
    for (const CsvTypeHint& h : CSV_TYPE_HINTS)
        if (t.contains(csv_singular_words(QString::fromLatin1(h.hint))))
            return QString::fromLatin1(h.group);
    return {};
}

QString csv_cell(const QStringList& row, int col)
{
    // Covers both a column the file does not have (-1) and a row shorter than the header, so
    // callers can read optional columns without a test.
    return (col < 0 || col >= row.size()) ? QString() : row[col];
}

QString csv_header_list(const QStringList& headers)
{
    QStringList quoted;
    for (const QString& h : headers)
        quoted << QLatin1Char('\'') + h + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::optional<QString> csv_optional(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

MigrationPayload parse_cloud_csv(const QString& file_path, const QString& source_label)
{
    const QFileInfo info(file_path);
    if (!info.exists())
        throw UserError(QStringLiteral("File not found: ") + file_path);
    QString text = formats::decode_utf8_or_latin1(formats::read_capped_file(file_path, CLOUD_CSV_READ, MAX_SOURCE_BYTES));
    // A byte order mark left in place would become part of the first header and keep it from
    // matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A spreadsheet program saves with its locale's list separator: the one
    // that splits the first row into the columns this reader needs.
    const QChar separator = formats::header_separator(text, CLOUD_CSV_READ, [](const QStringList& record) {
        QStringList headers;
        for (const QString& h : record)
            headers << h.trimmed().toLower();
        const HeaderRoles roles(headers, CSV_HEADERS);
        const int name = roles.column(C_NAME);
        // With the wrong separator the row can stay one cell, and that cell may match more than
        // one role. Asking for the name and the type or parent in different columns rejects such a
        // split.
        return name >= 0 && std::max(roles.column(C_TYPE), roles.column(C_PARENT)) >= 0
               && roles.column(C_TYPE) != name && roles.column(C_PARENT) != name;
    });
    const QVector<QStringList> rows = formats::parse_csv(text, CLOUD_CSV_READ, separator);
    if (rows.isEmpty())
        throw UserError(QStringLiteral("CSV is empty."));

    const QStringList& header_row = rows[0];
    QStringList headers;
    for (const QString& h : header_row)
        headers << h.trimmed().toLower();
    const HeaderRoles roles(headers, CSV_HEADERS);
    QVector<int> col;
    for (int r = 0; r < CSV_HEADERS.size(); ++r)
        col << roles.column(r);
    if (col[C_NAME] < 0)
        throw UserError(QStringLiteral("Could not find an 'Account Name' column. Headers detected: ")
                        + csv_header_list(header_row));
    // Either column is enough, because a row's group can come from its parent or from its type.
    if (col[C_TYPE] < 0 && col[C_PARENT] < 0)
        throw UserError(QStringLiteral("Need at least an 'Account Type' or 'Parent Account' column to infer the group "
                                       "hierarchy. Headers detected: ")
                        + csv_header_list(header_row));

    QString label = source_label;
    if (label.isEmpty()) {
        const auto any_holds = [&](const char* what) {
            return std::any_of(headers.cbegin(), headers.cend(),
                               [&](const QString& h) { return h.contains(QLatin1String(what)); });
        };
        // The label is guessed from typical headers, and only when the caller gave none. The Zoho
        // test comes first, so "detail type" counts only without those headers. The label does not
        // change how rows are read.
        label = any_holds("account group") || any_holds("opening balance type") ? QStringLiteral("Zoho Books export")
                : any_holds("detail type")                                      ? QStringLiteral("QuickBooks export")
                                                                                : QStringLiteral("Cloud accounting CSV");
    }
    MigrationPayload p{.source_type = QStringLiteral("CLOUD_CSV"),
                       .source_label = label,
                       .file_name = info.fileName(),
                       .file_hash = Migrator::sha256(file_path)};

    if (const QString note = formats::separator_note(separator); !note.isEmpty())
        p.notes << note;
    QStringList unmapped, unreadable;
    QSet<QString> group_names;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        const QString name = csv_cell(row, col[C_NAME]).trimmed();
        // A row without a name gives neither a group nor a ledger.
        if (name.isEmpty())
            continue;
        const QString raw_type = csv_cell(row, col[C_TYPE]).trimmed();
        const QString parent = csv_cell(row, col[C_PARENT]).trimmed();
        const QString mapped = csv_type_group(raw_type);
        // The parent wins, but the mapped type is still used below. With type "Bank" and parent
        // "Branch Money" the group is "Branch Money", its nature is that of "Bank Accounts", and
        // the ledger is marked as a bank.
        QString group = parent.isEmpty() ? mapped : parent;
        // Reached only when the parent is empty and the type gives no hint. An unknown type with a
        // parent is not reported, as its group is known.
        if (group.isEmpty()) {
            unmapped << QStringLiteral("%1 (type='%2')").arg(name, raw_type);
            group = FALLBACK_GROUP;
        }
        // The first row that names a group settles its nature; later rows with other types do not
        // change it. The nature stays empty when that first type was not recognised.
        if (!group_names.contains(group)) {
            group_names.insert(group);
            p.groups << GroupSpec{.name = group, .nature = mapped.isEmpty() ? QString() : csv_group_nature(mapped)};
        }

        const QString amount_cell = csv_cell(row, col[C_OPENING]);
        const AmountText amount = read_amount_text(amount_cell);
        // The row is not dropped: its ledger is still added, and the note lets the user find the
        // amount.
        if (!amount.readable)
            unreadable << QStringLiteral("%1 (amount='%2')").arg(name, amount_cell.trimmed());
        QString side;
        if (col[C_SIDE] >= 0 && col[C_SIDE] < row.size()) {
            // The side column decides; an empty one leaves it to a Dr/Cr word after the figure.
            const QString side_cell = row[col[C_SIDE]].trimmed();
            side = !side_cell.isEmpty()      ? read_side(side_cell)
                   : !amount.side.isEmpty() ? amount.side
                                            : QStringLiteral("Dr");
        } else {
            // Used without a side column, or when the row ends before it. A Dr/Cr word goes before
            // the sign: a value of -500 with no word becomes 500 Cr, and a positive or zero value
            // becomes Dr.
            side = !amount.side.isEmpty() ? amount.side : amount.value < 0 ? QStringLiteral("Cr") : QStringLiteral("Dr");
        }

        // The balance is stored without a sign; `opening_type` alone carries the direction.
        LedgerSpec l{.name = name, .group_name = group, .opening_balance = std::abs(amount.value), .opening_type = side};
        const QString group_key = group.toLower();
        // Type or group name is enough. A group called "Our Bank Accounts" marks its ledgers as
        // banks even when the type column is missing, and the cash test works the same way.
        l.is_bank = mapped == QLatin1String("Bank Accounts") || group_key.contains(QLatin1String("bank accounts"));
        l.is_cash = mapped == QLatin1String("Cash-in-Hand") || group_key.contains(QLatin1String("cash-in-hand"));
        l.gstin = csv_optional(csv_cell(row, col[C_GSTIN]));
        l.pan = csv_optional(csv_cell(row, col[C_PAN]));
        p.ledgers << l;
    }
    // Each problem is gathered over all rows and gives one note, not one per row.
    if (!unmapped.isEmpty())
        p.notes << rows_note(QStringLiteral("Could not auto-map account type for these rows — they were placed under "
                                            "'Indirect Expenses' as a fallback. Edit them via F3 after import:"),
                             unmapped);
    if (!unreadable.isEmpty())
        p.notes << unreadable_amounts_note(unreadable);
    return p;
}

} // namespace migration
