#pragma once
// JSON text in the exact form the program's files and audit snapshots use:
// members in the order given, chosen separators and indentation, integers
// written as integers and floats always with a fraction or an exponent
// ("100.0", "1e-05"). QJsonDocument cannot keep member order or choose the
// layout, so everything that stores JSON text writes it through here.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <limits>
#include <stdexcept>

namespace json_text {

// An object whose members keep the order given. Written as an object when it
// is the value of a QVariant (QVariant::fromValue), at any depth.
using Members = QList<QPair<QString, QVariant>>;

// What a NaN or an infinity becomes.
enum class NonFinite {
    Null,    // null
    Literal, // NaN, Infinity, -Infinity (not strict JSON)
    Fail,    // dumps() throws Unserialisable
};

struct Options {
    int indent = -1; // spaces per level; < 0 keeps everything on one line
    QString item_separator = QStringLiteral(", "); // with an indent, "," avoids trailing spaces
    QString key_separator = QStringLiteral(": ");
    QString newline = QStringLiteral("\n"); // between indented lines
    bool ascii = false;                     // non-ASCII as \u escapes instead of as itself
    NonFinite non_finite = NonFinite::Fail;
    // 3.0 as "3" (QJsonValue already holds whole numbers below 2^63 as integers)
    bool whole_floats_as_integers = false;
    int max_depth = std::numeric_limits<int>::max(); // deeper nesting throws Unserialisable
};

// A value that has no JSON form under the options given.
class Unserialisable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON text of `value`. Null and invalid variants are null; QVariantMap,
// QVariantHash (sorted by key), Members and QJsonObject are objects;
// QVariantList, QStringList and QJsonArray are arrays; any other value is
// written as the string plain_text() gives.
QString dumps(const QVariant& value, const Options& options = {});
QString dumps(const Members& members, const Options& options = {});

// The shortest text that reads back as the same double, fixed from 1e-4 up to
// 1e16 and always with a fractional part ("18.0", "0.0001", "123456.789"),
// scientific outside ("1e+16", "1.5e-07"); "NaN", "Infinity", "-Infinity".
QString float_text(double d);

// The text a value with no JSON form is written as: dates as "yyyy-MM-dd",
// times as "HH:mm:ss", date-times as "yyyy-MM-dd HH:mm:ss", bytes as UTF-8,
// anything else as QVariant converts it (or as it prints for debugging).
QString plain_text(const QVariant& value);

} // namespace json_text
