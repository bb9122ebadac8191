/*
 * Turns a workbook into one MigrationPayload without writing to the books; Migrator later
 * validates and applies what comes out. parse_excel_coa checks the file, opens it, picks one of
 * three layouts and hands rows to a SheetReader built from that sheet's header row. The reader
 * looks up its columns once and then turns each row into a group, a ledger or nothing. Cells pass
 * through coa_text or coa_amount, so names, codes and amounts are read by the same rules in every
 * layout. Amounts that cannot be read are gathered in one list across the rows and end up as a
 * note on the payload.
 */
#include "core/migration/excel_coa.h"

#include "core/formats/workbook.h"
#include "core/migration/migrator.h"
#include "core/migration/source_cells.h"
#include "core/platform/errors.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace migration {

namespace {

const formats::ReadFor EXCEL_COA_READ{QStringLiteral("a chart of accounts"), QStringLiteral("an Excel workbook")};

// The enumerators index both GROUP_HEADERS and group_cols_, so a new role needs its header list at
// the same position. LedgerRole is tied to LEDGER_HEADERS and ledger_cols_ in the same way.
enum GroupRole { G_NAME, G_PARENT, G_NATURE };
const QVector<QStringList> GROUP_HEADERS{
    {"name", "group name", "group"},
    {"parent", "parent group", "under", "under group"},
    {"nature", "type", "category", "kind"},
};

enum LedgerRole {
    L_NAME, L_GROUP, L_OPENING, L_SIDE, L_GSTIN, L_PAN, L_STATE, L_ACCOUNT_NUMBER, L_IFSC, L_BANK, L_TDS_SECTION,
    L_TDS_RATE
};
const QVector<QStringList> LEDGER_HEADERS{
    {"name", "ledger name", "account name", "ledger", "account", "particulars"},
    {"group", "group name", "under group", "parent group", "category", "type", "account type"},
    {"opening balance", "opening", "balance", "opening bal", "ob", "amount"},
    {"dr/cr", "type (dr/cr)", "opening type", "drcr", "balance type", "side"},
    {"gstin", "gst number", "gst no", "gst id"},
    {"pan", "pan number", "pan no"},
    {"state code", "state", "state code (gst)"},
    {"account number", "account no", "account no.", "a/c no", "a/c number", "bank account number", "bank acc no"},
    {"ifsc", "ifsc code", "ifsc no"},
    {"bank name", "bank"},
    {"tds section", "tds", "section"},
    {"tds rate", "tds %", "tds rate %"},
};

const QStringList ROW_TYPE_HEADERS{"type", "row type", "kind"};

// A column that was not found (negative) and a row shorter than the header both give the shared
// empty cell, so callers need no bounds check. The result is a reference, either to that static
// cell or into the row, and is good only as long as the row is.
const formats::SheetCell& coa_cell(const formats::SheetRow& row, int col)
{
    static const formats::SheetCell empty;
    return (col < 0 || col >= row.size()) ? empty : row[col];
}

QString coa_number_text(double d)
{
    // Whole numbers are written as plain digits, so an account number or state code typed as a
    // number does not gain a decimal point or exponent: 27.0 gives "27", 12.5 falls through and
    // gives "12.5". Below 1e15 a double holds whole numbers exactly and the cast to qint64 cannot
    // overflow.
    if (std::floor(d) == d && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Name reading (headers, names, parents, natures, row types) takes an empty
// cell, a zero and a false alike as nothing; value reading keeps them.
QString coa_text(const formats::SheetCell& c, bool name_reading)
{
    using formats::CellKind;
    switch (c.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Text:
        return c.text.trimmed();
    case CellKind::Number:
        return (name_reading && c.number == 0) ? QString() : coa_number_text(c.number);
    case CellKind::Logical:
        return (name_reading && c.number == 0) ? QString()
                                               : (c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    case CellKind::DateTime:
        // A time of exactly midnight is taken as a date alone, so the text has no time part.
        return c.when.time() == QTime(0, 0) ? c.when.date().toString(Qt::ISODate)
                                            : c.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return {};
}

// Empty header cells stay in the list as empty strings, which keeps a position in it equal to the
// column number in the rows below. Lower case is needed because the header lists are written in
// it.
QStringList coa_headers(const formats::SheetRow& header_row)
{
    QStringList out;
    for (const formats::SheetCell& c : header_row)
        out << coa_text(c, true).toLower();
    return out;
}

// An empty cell stays empty here, and that is what makes group() fall back to the group's name.
QString coa_nature(const QString& raw)
{
    const QString s = raw.trimmed().toLower();
    if (s == QLatin1String("asset") || s == QLatin1String("assets"))
        return QStringLiteral("ASSET");
    if (s == QLatin1String("liability") || s == QLatin1String("liabilities"))
        return QStringLiteral("LIABILITY");
    if (s == QLatin1String("income") || s == QLatin1String("revenue"))
        return QStringLiteral("INCOME");
    if (s == QLatin1String("expense") || s == QLatin1String("expenses"))
        return QStringLiteral("EXPENSE");
    return s.toUpper();
}

// A cell's amount as written: a number cell as it is, text read with its
// sign, brackets, currency mark and Dr/Cr word.
AmountText coa_amount(const formats::SheetCell& c)
{
    // A number cell carries no Dr/Cr word, so its side is left empty and only its sign or the side
    // column can decide. NaN and infinity count as unreadable.
    if (c.kind == formats::CellKind::Number)
        return {c.number, std::isfinite(c.number), {}};
    return read_amount_text(coa_text(c, false));
}

// Reads group and ledger rows of one header row's sheet.
class SheetReader {
public:
    // A type_col of -1 means the sheet has no row-type column. Otherwise that column is passed to
    // both lookups as already spoken for, because "type" is also an accepted header for a group's
    // nature and for a ledger's group.
    SheetReader(const formats::SheetRow& header_row, int type_col)
        : groups_(coa_headers(header_row), GROUP_HEADERS, type_col >= 0 ? QSet<int>{type_col} : QSet<int>{}),
          ledgers_(coa_headers(header_row), LEDGER_HEADERS, type_col >= 0 ? QSet<int>{type_col} : QSet<int>{})
    {
        for (int r = 0; r < GROUP_HEADERS.size(); ++r)
            group_cols_ << groups_.column(r);
        for (int r = 0; r < LEDGER_HEADERS.size(); ++r)
            ledger_cols_ << ledgers_.column(r);
    }

    std::optional<GroupSpec> group(const formats::SheetRow& row) const
    {
        const QString name = coa_text(coa_cell(row, group_cols_[G_NAME]), true);
        if (group_cols_[G_NAME] < 0 || name.isEmpty())
            return std::nullopt;
        GroupSpec g{.name = name};
        if (const QString parent = coa_text(coa_cell(row, group_cols_[G_PARENT]), true); !parent.isEmpty())
            g.parent_name = parent;
        g.nature = coa_nature(coa_text(coa_cell(row, group_cols_[G_NATURE]), true));
        // If the name gives no nature either, it stays empty and Migrator::apply works one out,
        // looking at the parent first.
        if (g.nature.isEmpty())
            g.nature = nature_for_group_name(name);
        return g;
    }

    // Gives nothing for a row without a name. An unreadable opening does not drop the ledger: its
    // name and the cell's text are added to `unreadable` and the other columns are still read.
    std::optional<LedgerSpec> ledger(const formats::SheetRow& row, QStringList& unreadable) const
    {
        const QString name = coa_text(coa_cell(row, ledger_cols_[L_NAME]), true);
        if (ledger_cols_[L_NAME] < 0 || name.isEmpty())
            return std::nullopt;
        const auto text = [&](LedgerRole role) { return coa_text(coa_cell(row, ledger_cols_[role]), false); };
        const auto optional_text = [&](LedgerRole role) -> std::optional<QString> {
            const QString t = text(role);
            return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
        };
        // The group may be empty here; Migrator warns about such a ledger and skips it on apply.
        LedgerSpec l{.name = name, .group_name = text(L_GROUP)};

        const AmountText amount = coa_amount(coa_cell(row, ledger_cols_[L_OPENING]));
        if (!amount.readable)
            unreadable << QStringLiteral("%1 (amount='%2')").arg(name, text(L_OPENING));
        const QString side_cell = text(L_SIDE);
        // The side column wins over a Dr/Cr word in the amount, and Dr is the default. The sign is
        // applied afterwards: -500 with no side given starts as Dr and becomes 500 Cr, while -500
        // marked Cr becomes 500 Dr.
        QString side = !side_cell.isEmpty()      ? read_side(side_cell)
                       : !amount.side.isEmpty() ? amount.side
                                                : QStringLiteral("Dr");
        // A negative balance is its magnitude on the other side.
        if (amount.value < 0)
            side = side == QLatin1String("Cr") ? QStringLiteral("Dr") : QStringLiteral("Cr");
        l.opening_balance = std::abs(amount.value);
        l.opening_type = side;

        l.gstin = optional_text(L_GSTIN);
        l.pan = optional_text(L_PAN);
        // A state code kept as a number has lost its leading zero: 07 arrives as "7", hence the
        // padding.
        if (const auto state = optional_text(L_STATE))
            l.state_code = pad_state_code(*state);
        l.account_number = optional_text(L_ACCOUNT_NUMBER);
        l.ifsc = optional_text(L_IFSC);
        l.bank_name = optional_text(L_BANK);
        l.tds_section = optional_text(L_TDS_SECTION);
        l.is_tds_applicable = l.tds_section.has_value();
        const formats::SheetCell& rate_cell = coa_cell(row, ledger_cols_[L_TDS_RATE]);
        AmountText rate = coa_amount(rate_cell);
        // Rates written as text with a percent sign get a second try without it, so "10%" is read
        // from "10".
        if (!rate.readable && text(L_TDS_RATE).endsWith(QLatin1Char('%')))
            rate = read_amount_text(text(L_TDS_RATE).chopped(1));
        // A zero or unreadable rate leaves tds_rate unset, even when a section marks the ledger as
        // liable to TDS.
        if (rate.readable && rate.value != 0)
            l.tds_rate = rate.value;
        return l;
    }

private:
    HeaderRoles groups_;
    HeaderRoles ledgers_;
    // Column numbers by role, negative where the sheet has no such header. They are filled in role
    // order by the constructor.
    QVector<int> group_cols_;
    QVector<int> ledger_cols_;
};

QVector<GroupSpec> coa_group_sheet(const formats::SheetRows& rows)
{
    QVector<GroupSpec> out;
    if (rows.isEmpty())
        return out;
    const SheetReader reader(rows[0], -1);
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (auto g = reader.group(rows[i]))
            out << *g;
    return out;
}

QVector<LedgerSpec> coa_ledger_sheet(const formats::SheetRows& rows, QStringList& unreadable)
{
    QVector<LedgerSpec> out;
    if (rows.isEmpty())
        return out;
    const SheetReader reader(rows[0], -1);
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (auto l = reader.ledger(rows[i], unreadable))
            out << *l;
    return out;
}

} // namespace

MigrationPayload parse_excel_coa(const QString& file_path)
{
    const QFileInfo info(file_path);
    if (!info.exists())
        throw UserError(QStringLiteral("File not found: ") + file_path);
    // The same spreadsheet files as a statement import takes; an OpenDocument
    // spreadsheet is refused by the workbook reader, saying what to save it as.
    if (!formats::is_workbook_file(file_path) && !formats::is_opendocument_spreadsheet(file_path)) {
        const QStringList kinds = formats::workbook_suffixes();
        // The last suffix is set apart for the "and": with a, b and c the text reads ".a, .b and
        // .c".
        formats::refuse(EXCEL_COA_READ, QStringLiteral("only .%1 and .%2 workbooks are read.")
                                            .arg(kinds.mid(0, kinds.size() - 1).join(QStringLiteral(", .")), kinds.last()));
    }

    // `book` is a reference reached through `opened`, which therefore has to stay in scope until
    // the last sheet is read.
    const formats::OpenedWorkbook opened = formats::open_workbook(file_path, EXCEL_COA_READ);
    formats::Workbook& book = *opened.book;
    QHash<QString, int> by_title;
    const QStringList titles = book.sheet_names();
    for (int i = 0; i < titles.size(); ++i)
        by_title.insert(titles[i].trimmed().toLower(), i); // a later sheet of the same title wins

    // Migrator::chart_in_place recognises an earlier import by source type, file name and hash
    // together, so a changed source_type text would no longer match the runs already logged.
    MigrationPayload p{.source_type = QStringLiteral("EXCEL_COA"),
                       .source_label = QStringLiteral("Excel chart of accounts"),
                       .file_name = info.fileName(),
                       .file_hash = Migrator::sha256(file_path)};
    QStringList unreadable;
    // Both sheets are required. With only one of them present, the workbook is read from its first
    // sheet, whatever that is called.
    if (by_title.contains(QStringLiteral("groups")) && by_title.contains(QStringLiteral("ledgers"))) {
        p.groups = coa_group_sheet(book.read_sheet(by_title.value(QStringLiteral("groups"))));
        p.ledgers = coa_ledger_sheet(book.read_sheet(by_title.value(QStringLiteral("ledgers"))), unreadable);
    } else {
        const formats::SheetRows rows = titles.isEmpty() ? formats::SheetRows() : book.read_sheet(0);
        // Covers a workbook without sheets as well as a blank first sheet, and guards rows[0]
        // below. A sheet with just a header row passes and gives an empty payload, which
        // Migrator::validate refuses.
        if (rows.isEmpty())
            throw UserError(QStringLiteral("Workbook is empty."));
        // The row-type column is known by its exact header only.
        const QStringList headers = coa_headers(rows[0]);
        int type_col = -1;
        // The order of the options decides, not the order of the columns: with both "Row Type" and
        // "Type" present, "Type" is used even if it stands further right.
        for (const QString& option : ROW_TYPE_HEADERS)
            if (type_col < 0)
                type_col = int(headers.indexOf(option));
        if (type_col < 0) {
            p.ledgers = coa_ledger_sheet(rows, unreadable);
        } else {
            const SheetReader reader(rows[0], type_col);
            for (qsizetype i = 1; i < rows.size(); ++i) {
                const formats::SheetRow& row = rows[i];
                // A row that ends before the type column cannot be told apart, and indexing it
                // would run past its end.
                if (type_col >= row.size())
                    continue;
                const QString kind = coa_text(row[type_col], true).toLower();
                // Group is tested first, so "Account Group" is a group although it also contains
                // "account". A row whose type has none of the three words, such as "Total" or a
                // blank, is passed over.
                if (kind.contains(QLatin1String("group"))) {
                    if (auto g = reader.group(row))
                        p.groups << *g;
                } else if (kind.contains(QLatin1String("ledger")) || kind.contains(QLatin1String("account"))) {
                    if (auto l = reader.ledger(row, unreadable))
                        p.ledgers << *l;
                }
            }
        }
    }
    if (!unreadable.isEmpty())
        p.notes << unreadable_amounts_note(unreadable);
    return p;
}

} // namespace migration
