#pragma once
// How the chart readers (Excel workbook, cloud CSV) read a cell: amounts with
// their sign and side as written, Dr/Cr words, state codes, columns found by
// their headers, and the notes that list rows a reader had to guess at.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace migration {

// An amount cell as written, read by the shared number reader: "1,25,000.50",
// "(500)", "500-", "Rs. 500", "₹ 12,500.50 Cr", "-$20", "1.5E05". `side` is
// "Dr" or "Cr" when a Dr/Cr word follows the figure, else empty. A cell
// holding anything else is not readable and reads as 0; an empty cell is 0
// and readable.
struct AmountText {
    double value = 0.0;
    bool readable = true;
    QString side{};
};
AmountText read_amount_text(const QString& cell);

// "Cr" for a credit ("Cr", "Cr.", "Credit", "C", any case), "Dr" for
// anything else.
QString read_side(const QString& cell);

// A one-digit state code gets its leading zero ("7" -> "07").
QString pad_state_code(const QString& code);

// Column choice by header: `headers` normalised (trimmed, lower-cased), one
// option list a role, earlier options first. A header equal to an option wins
// (leftmost); failing that, the leftmost header holding an option as whole
// words, unless that header is exactly another role's option. Columns in
// `excluded` are never chosen.
class HeaderRoles {
public:
    HeaderRoles(QStringList normalised_headers, QVector<QStringList> roles, QSet<int> excluded = {});
    // The column of role `role` (its index in the roles given), or -1.
    int column(int role) const;

private:
    QStringList headers_;
    QVector<QStringList> roles_;
    QSet<int> excluded_;
};

// True when `option` stands in `text` as whole words.
bool holds_words(const QString& text, const QString& option);

// One note listing rows: the head, then each of the first ten entries on a
// line of its own (two blanks in), then "... and <n> more" for the rest.
QString rows_note(const QString& head, const QStringList& entries);

// The note of the rows whose amount could not be read.
QString unreadable_amounts_note(const QStringList& entries);
// The note of the openings whose side, debit or credit, could not be told.
QString unknown_sides_note(const QStringList& entries);

} // namespace migration
