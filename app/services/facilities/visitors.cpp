/*
 * Keeps one society's visitor passes, with every read and write limited to that society. The
 * writing methods check the permission first, then the input, and only then change a row. A new
 * pass gets its code inside the transaction that inserts it, and an edited code is tested in a
 * callback given to the shared row update. Two static functions at the end turn stored date texts
 * into local calendar days and touch no database.
 */
#include "app/services/facilities/visitors.h"

#include "app/services/users/auth.h"
#include "app/services/common/record_fields.h"

#include <QDateTime>
#include <QTimeZone>
#include <QRandomGenerator>

namespace {

using record_fields::id_value;
using record_fields::null_if_empty;
using record_fields::text_of;

const QString PASS_GONE = QStringLiteral("Pass not found.");
const QString VISITOR_NAME_REQUIRED = QStringLiteral("Visitor name is required.");

const QString PASS_COLUMNS = rwa_tables::visitor_passes().select_list(u"p");

VisitorPassRecord read_pass(const Row& r)
{
    VisitorPassRecord p = rwa_tables::visitor_passes().read(r);
    // Only list joins the flats and selects flat_no. The query in get asks for the pass columns
    // alone, so the column is tested for before it is read.
    if (r.has(u"flat_no"))
        p.flat_no = text_of(r, u"flat_no");
    return p;
}

QString clean_purpose(const QString& given)
{
    // Upper-casing comes before the list test, so "delivery" is kept as DELIVERY while "courier"
    // ends as OTHER.
    const QString p = given.isEmpty() ? QStringLiteral("GUEST") : given.toUpper();
    return VisitorPassesService::VALID_PURPOSES.contains(p) ? p : QStringLiteral("OTHER");
}

QString code_taken(const QString& code)
{
    return QStringLiteral("Pass code %1 is already in use by another pass.").arg(code);
}

// An ISO date-time with "T" or a blank between date and time; seconds,
// fractions and a zone optional.
QDateTime read_iso(const QString& text)
{
    QString s = text.trimmed();
    // Index 10 is the place right after "yyyy-MM-dd": "2024-05-01 18:30" becomes
    // "2024-05-01T18:30". A bare date has exactly 10 characters and is left alone.
    if (s.size() > 10 && s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODate);
    return t;
}

bool has_zone(const QString& text)
{
    const QString s = text.trimmed();
    if (s.endsWith(QLatin1Char('Z')))
        return true;
    // An offset follows the time: "+05:30" or "-0400" after "HH:MM".
    const int plus = s.lastIndexOf(QLatin1Char('+'));
    const int minus = s.lastIndexOf(QLatin1Char('-'));
    // The date's own hyphens sit at 4 and 7, so only a sign past index 10 can belong to an offset.
    // In "2024-05-01T18:30-0400" the last minus is at 16, which counts; without the offset it is
    // at 7, which does not. A text with no sign gives -1.
    return qMax(plus, minus) > 10;
}

} // namespace

void VisitorPassesService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_VISITORS), QStringLiteral("change visitor passes"));
}

QString VisitorPassesService::generate_pass_code()
{
    QString code;
    code.reserve(PASS_CODE_LENGTH);
    QRandomGenerator* source = QRandomGenerator::system();
    // The limit given to bounded is exclusive, so the index runs from 0 to 31 over the 32 symbols
    // and each is equally likely.
    for (int i = 0; i < PASS_CODE_LENGTH; ++i)
        code += PASS_ALPHABET.at(int(source->bounded(quint32(PASS_ALPHABET.size()))));
    return code;
}

bool VisitorPassesService::code_in_use(Transaction& tx, const QString& code, qint64 except_id) const
{
    // Codes need to be unique within one society only. except_id lets a pass keep its own code in
    // an update; add has no row yet and passes 0. The test runs on the caller's transaction, so
    // its answer still holds when that transaction writes.
    return tx.execute(QStringLiteral("SELECT 1 FROM rwa_visitor_passes WHERE company_id=? AND pass_code=? AND id<>?"),
                      {company_id_, code, except_id})
        .fetchone()
        .has_value();
}

QVector<VisitorPassRecord> VisitorPassesService::list(bool active_only) const
{
    // The left join keeps passes without a flat. Matching company_id in the join as well stops a
    // flat of another society from lending its number.
    QString sql = QStringLiteral("SELECT %1, f.flat_no AS flat_no FROM rwa_visitor_passes p "
                                 "LEFT JOIN rwa_flats f ON f.id = p.flat_id AND f.company_id = p.company_id "
                                 "WHERE p.company_id=? ")
                      .arg(PASS_COLUMNS);
    // A missing exit is either NULL or an empty text. Passing exit_time through datetime() brings
    // "T" and blank forms to one format before the comparison.
    if (active_only)
        sql += QStringLiteral("AND (p.exit_time IS NULL OR p.exit_time = '' "
                              "OR datetime(p.exit_time) > datetime('now', '-7 days')) ");
    // NULLIF makes an empty text fall through to the next date just as NULL does. The id settles
    // ties, so the order stays the same between calls.
    sql += QStringLiteral("ORDER BY COALESCE(NULLIF(p.entry_time, ''), NULLIF(p.expected_at, ''), p.created_at) DESC, "
                          "p.id DESC");
    return record_fields::records_of(db_.execute(sql, {company_id_}), read_pass);
}

std::optional<VisitorPassRecord> VisitorPassesService::get(qint64 pass_id) const
{
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_visitor_passes p WHERE p.id=? AND p.company_id=?").arg(PASS_COLUMNS),
        pass_id, read_pass);
}

VisitorPassRecord VisitorPassesService::add(const VisitorPassFields& f) const
{
    require_can_edit();
    const QString name = record_fields::required_text(f.visitor_name, VISITOR_NAME_REQUIRED);
    const QString purpose = clean_purpose(f.purpose);
    require_own_flat(f.flat_id);
    // BEGIN IMMEDIATE: no other writer can take a code between the test and
    // the insert.
    Transaction tx(db_);
    QString code;
    // A free candidate fills code and ends the loop; a taken one is dropped and another drawn, up
    // to PASS_CODE_ATTEMPTS times.
    for (int i = 0; i < PASS_CODE_ATTEMPTS && code.isEmpty(); ++i) {
        const QString candidate = code_source_ ? code_source_() : generate_pass_code();
        if (!code_in_use(tx, candidate, 0))
            code = candidate;
    }
    if (code.isEmpty())
        throw PassCodeExhausted();
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, flat_id, visitor_name, visitor_phone, "
                                  "vehicle_no, purpose, expected_at, valid_until, pass_code, issued_by) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                   {company_id_, id_value(f.flat_id), name, null_if_empty(f.visitor_phone),
                    null_if_empty(f.vehicle_no), purpose, null_if_empty(f.expected_at), null_if_empty(f.valid_until),
                    code, null_if_empty(f.issued_by)})
            .lastrowid();
    tx.commit();
    // Read back so that the caller also gets the columns the database filled in. The row was just
    // inserted under this society, so get finds it.
    return *get(id);
}

int VisitorPassesService::update(qint64 pass_id, const VisitorPassEdit& e) const
{
    require_can_edit();
    const std::optional<VisitorPassRecord> stored = get(pass_id);
    if (!stored)
        throw UserError(PASS_GONE);

    record_fields::ColumnSets c;
    if (e.visitor_name)
        c.set("visitor_name", record_fields::required_text(*e.visitor_name, VISITOR_NAME_REQUIRED));
    if (e.flat_id) {
        require_own_flat(*e.flat_id);
        c.set("flat_id", id_value(*e.flat_id));
    }
    // A purpose left as stored (a portal pass's own word) is kept as it is.
    if (e.purpose && *e.purpose != stored->purpose)
        c.set("purpose", clean_purpose(*e.purpose));
    c.text("visitor_phone", e.visitor_phone);
    c.text("vehicle_no", e.vehicle_no);
    c.text("expected_at", e.expected_at);
    c.text("valid_until", e.valid_until);
    c.text("entry_time", e.entry_time);
    c.text("exit_time", e.exit_time);
    c.text("issued_by", e.issued_by);
    QString code;
    // Only a code that differs from the stored one is trimmed, upper-cased and written: " ab2cd3 "
    // becomes "AB2CD3". A code edited to blank is stored as NULL, and since code is then empty the
    // uniqueness test below is passed over.
    if (e.pass_code && *e.pass_code != stored->pass_code) {
        code = e.pass_code->trimmed().toUpper();
        c.set("pass_code", null_if_empty(code));
    }

    return record_fields::update_row(db_, "rwa_visitor_passes", c, pass_id, company_id_, PASS_GONE,
                                     [&](Transaction& tx) {
                                         if (!code.isEmpty() && code_in_use(tx, code, pass_id))
                                             throw UserError(code_taken(code));
                                     });
}

void VisitorPassesService::stamp(qint64 pass_id, const char* column) const
{
    require_can_edit();
    Transaction tx(db_);
    // A column name cannot be a bound parameter, so it is put into the SQL text. It must stay a
    // fixed literal, as in the two callers below.
    const int rows = tx.execute(QStringLiteral("UPDATE rwa_visitor_passes SET %1 = datetime('now') "
                                               "WHERE id=? AND company_id=?")
                                    .arg(QLatin1String(column)),
                                {pass_id, company_id_})
                         .rowcount();
    if (rows == 0)
        throw UserError(PASS_GONE);
    tx.commit();
}

void VisitorPassesService::mark_entered(qint64 pass_id) const { stamp(pass_id, "entry_time"); }

void VisitorPassesService::mark_exited(qint64 pass_id) const { stamp(pass_id, "exit_time"); }

int VisitorPassesService::delete_pass(qint64 pass_id) const
{
    require_can_edit();
    return record_fields::delete_row(db_, "rwa_visitor_passes", pass_id, company_id_);
}

// "2024-05-01T23:30" gives 1 May wherever it is read. "2024-05-01T23:30Z" on a machine at +05:30
// is 05:00 the next morning and gives 2 May.
std::optional<QDate> VisitorPassesService::expected_day(const QString& expected_at)
{
    const QDateTime t = read_iso(expected_at);
    if (!t.isValid())
        return std::nullopt;
    // Without a zone the text is already local wall-clock time.
    return has_zone(expected_at) ? t.toLocalTime().date() : t.date();
}

std::optional<QDate> VisitorPassesService::local_day_of_stamp(const QString& utc_stamp)
{
    QDateTime t = read_iso(utc_stamp);
    if (!t.isValid())
        return std::nullopt;
    // The parser takes a text without a zone as local time, so the same clock reading is rebuilt
    // as UTC before converting. At +05:30 "2024-05-01 20:00:00" is then 01:30 on 2 May; without
    // this step it would count as 1 May.
    if (!has_zone(utc_stamp))
        t = QDateTime(t.date(), t.time(), QTimeZone::utc());
    return t.toLocalTime().date();
}
