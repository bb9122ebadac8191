// The snapshot push: the society's own data goes to the portal, flats and
// residents only when their row hash changed since the last confirmed push.

#include "app/services/portal/cloud_sync_push.h"

#include "app/services/billing/invoice_bills.h"
#include "app/services/community/notices.h"
#include "app/services/register/flat_dues.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/portal/cloud_sync_images.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloudSync)

using namespace settings_keys;

namespace cloud_sync {

QString canonical_hash(const QVariant& value)
{
    json_text::Options o;
    o.ascii = true;
    o.non_finite = json_text::NonFinite::Null;
    const QByteArray text = json_text::dumps(value, o).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString _row_hash(const QVariantMap& row) { return canonical_hash(row); }

QString _content_hash(const QVariantMap& collections)
{
    QVariantMap covered;
    for (const char* key : {"complaint_updates", "flats", "invoices", "notices", "polls", "profile_resolutions",
                            "residents"})
        covered.insert(QString::fromLatin1(key), collections.value(QString::fromLatin1(key)));
    return canonical_hash(covered);
}

std::pair<QVariantList, QVariantMap> _delta_filter(const QVariantList& rows, const QVariantMap& baseline)
{
    QVariantList changed;
    QVariantMap hashes;
    for (const QVariant& v : rows) {
        const QVariantMap row = v.toMap();
        const QString key = QString::number(row.value(QStringLiteral("desktop_id")).toLongLong());
        const QString hash = _row_hash(row);
        hashes.insert(key, hash);
        if (baseline.value(key).toString() != hash)
            changed << row;
    }
    return {changed, hashes};
}

double _outstanding_inr(const Database& db, qint64 flat_id, qint64 ledger_id, qint64 company_id)
{
    // What the desktop's own screens say the flat owes; a flat without a
    // ledger owes nothing it can be asked for.
    if (ledger_id == 0)
        return 0.0;
    return FlatDuesService(db, company_id).for_flat(flat_id).owed;
}

QString payment_status(const QVariant& amount, const QVariant& settled_amount, const QVariant& paid_amount)
{
    const double payable = round2(!settled_amount.isNull() ? settled_amount.toDouble()
                                  : !amount.isNull()       ? amount.toDouble()
                                                           : 0.0);
    const double paid = round2(paid_amount.isNull() ? 0.0 : paid_amount.toDouble());
    if (payable > 0 && paid >= payable)
        return QStringLiteral("PAID");
    if (paid > 0)
        return QStringLiteral("PARTIAL");
    return QStringLiteral("OUTSTANDING");
}

} // namespace cloud_sync

namespace {

QString push_latin(const char* s) { return QString::fromLatin1(s); }

QVariant text_or(const Row& r, QStringView column, const QString& fallback = QString(""))
{
    const QString t = r.text(column);
    return t.isEmpty() ? fallback : t;
}

QVariant as_stored(const Row& r, QStringView column) { return r.is_null(column) ? QVariant() : r[column]; }

QVariant real_or_null(const Row& r, QStringView column)
{
    return r.is_null(column) ? QVariant() : QVariant(r.real(column));
}

QVariant id_or_null(const Row& r, QStringView column)
{
    return r.is_null(column) ? QVariant() : QVariant(r.integer(column));
}

// A tax invoice billed directly is paid through its bill, whatever set the
// bill off; a demand, converted or not, through its own paid part.
QString push_invoice_status(const InvoiceBills& bills, const Row& r)
{
    if (r.text(u"doc_type") != QLatin1String("PROFORMA") && !r.is_null(u"voucher_id"))
        if (const std::optional<BillPaid> paid = bills.paid(r.integer(u"voucher_id")))
            return *paid == BillPaid::FULL   ? QStringLiteral("PAID")
                   : *paid == BillPaid::PART ? QStringLiteral("PARTIAL")
                                             : QStringLiteral("OUTSTANDING");
    return cloud_sync::payment_status(r[u"amount"], r[u"settled_amount"], r[u"paid_amount"]);
}

QVariantList ids_of(const QVariantList& rows)
{
    QVariantList ids;
    for (const QVariant& v : rows)
        ids << v.toMap().value(QStringLiteral("desktop_id"));
    return ids;
}

QVariantMap society_meta_of(const Database& db, qint64 company_id, const SettingsService& settings)
{
    const auto row =
        db.execute(QStringLiteral("SELECT name, state_code FROM companies WHERE id=?"), {company_id}).fetchone();
    const auto setting = [&settings](const char* key) {
        return settings.get(push_latin(key)).value_or(QString()).trimmed();
    };
    QString unit = settings.get(push_latin(SOCIETY_UNIT_TYPE)).value_or(QString());
    if (unit.isEmpty())
        unit = QStringLiteral("FLAT");
    QVariantMap meta;
    meta.insert(QStringLiteral("name"), row ? row->text(u"name") : QString(""));
    meta.insert(QStringLiteral("state_code"), row ? row->text(u"state_code") : QString(""));
    meta.insert(QStringLiteral("pin_code"), setting(SOCIETY_PINCODE));
    meta.insert(QStringLiteral("unit_type"), unit.trimmed().toUpper());
    meta.insert(QStringLiteral("pay_upi"), setting(SOCIETY_PAY_UPI));
    meta.insert(QStringLiteral("pay_links"), setting(SOCIETY_PAY_LINKS));
    return meta;
}

QVariantMap stored_row_hashes(const SettingsService& settings)
{
    const QString text = settings.get(push_latin(CLOUD_ROW_HASHES)).value_or(QString());
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

// One push's snapshot, and what a confirmed push records of it.
struct PushSnapshot {
    QVariantMap body;
    QVariantMap row_hashes;     // the new baseline, saved once the portal took it
    QList<qint64> resolutions;  // cloud_ids of the verdicts the snapshot carried
};

PushSnapshot push_snapshot_of(const Database& db, qint64 company_id, const SettingsService& settings)
{
    using namespace cloud_sync;
    PushSnapshot out;
    const QVariantList cid{company_id};

    QVariantList residents;
    for (const Row& r : db.execute(QStringLiteral("SELECT id, name, primary_phone, email, active FROM rwa_owners "
                                                  "WHERE company_id = ?"),
                                   cid)
                            .rows())
        residents << QVariantMap{{QStringLiteral("desktop_id"), r.integer(u"id")},
                                 {QStringLiteral("name"), text_or(r, u"name")},
                                 {QStringLiteral("primary_phone"), text_or(r, u"primary_phone")},
                                 {QStringLiteral("email"), text_or(r, u"email")},
                                 {QStringLiteral("share_phone"), false},
                                 {QStringLiteral("share_email"), false},
                                 {QStringLiteral("active"), r.integer(u"active") != 0}};

    QVariantList flats;
    for (const Row& r : db.execute(QStringLiteral("SELECT id, flat_no, block, tower, floor, flat_type, area_sqft, "
                                                  "bill_payer, ledger_id, active, primary_owner_id, primary_tenant_id "
                                                  "FROM rwa_flats WHERE company_id = ?"),
                                   cid)
                            .rows()) {
        const qint64 id = r.integer(u"id");
        flats << QVariantMap{{QStringLiteral("desktop_id"), id},
                             {QStringLiteral("flat_no"), text_or(r, u"flat_no")},
                             {QStringLiteral("block"), text_or(r, u"block")},
                             {QStringLiteral("tower"), text_or(r, u"tower")},
                             {QStringLiteral("floor"), text_or(r, u"floor")},
                             {QStringLiteral("flat_type"), text_or(r, u"flat_type")},
                             {QStringLiteral("area_sqft"), real_or_null(r, u"area_sqft")},
                             {QStringLiteral("bill_payer"), text_or(r, u"bill_payer", QStringLiteral("OWNER"))},
                             {QStringLiteral("outstanding_inr"),
                              _outstanding_inr(db, id, r.integer(u"ledger_id"), company_id)},
                             {QStringLiteral("primary_owner_desktop_id"), id_or_null(r, u"primary_owner_id")},
                             {QStringLiteral("primary_tenant_desktop_id"), id_or_null(r, u"primary_tenant_id")},
                             {QStringLiteral("active"), r.integer(u"active") != 0}};
    }

    QVariantList invoices;
    const InvoiceBills bills = InvoiceBills::of_company(db, company_id);
    for (const Row& r : db.execute(QStringLiteral("SELECT id, flat_id, invoice_number, invoice_date, period_from, "
                                                  "period_to, amount, settled_amount, paid_amount, doc_type, narration, "
                                                  "voucher_id "
                                                  "FROM rwa_invoices WHERE company_id = ? AND (lifecycle IS NULL OR "
                                                  "lifecycle NOT IN ('CANCELLED', 'WRITTEN_OFF'))"),
                                   cid)
                            .rows())
        invoices << QVariantMap{
            {QStringLiteral("desktop_id"), r.integer(u"id")},
            {QStringLiteral("flat_desktop_id"), r.integer(u"flat_id")},
            {QStringLiteral("invoice_number"), text_or(r, u"invoice_number")},
            {QStringLiteral("invoice_date"), text_or(r, u"invoice_date")},
            {QStringLiteral("period_from"), text_or(r, u"period_from")},
            {QStringLiteral("period_to"), text_or(r, u"period_to")},
            {QStringLiteral("amount"), r.real(u"amount")},
            {QStringLiteral("settled_amount"), real_or_null(r, u"settled_amount")},
            {QStringLiteral("paid_amount"), r.real(u"paid_amount")},
            {QStringLiteral("status"), push_invoice_status(bills, r)},
            {QStringLiteral("doc_type"), text_or(r, u"doc_type", QStringLiteral("TAX_INVOICE"))},
            {QStringLiteral("narration"), text_or(r, u"narration")},
            {QStringLiteral("active"), true}};

    const QString today = NoticesService::today();
    QVariantList notices;
    for (const Row& r : db.execute(QStringLiteral("SELECT id, title, body, posted_by, pinned, expires_on, created_at "
                                                  "FROM rwa_notices WHERE company_id = ? AND (expires_on IS NULL OR "
                                                  "expires_on = '' OR expires_on >= ?)"),
                                   {company_id, today})
                            .rows())
        notices << QVariantMap{{QStringLiteral("desktop_id"), r.integer(u"id")},
                               {QStringLiteral("title"), text_or(r, u"title")},
                               {QStringLiteral("body"), text_or(r, u"body")},
                               {QStringLiteral("posted_by"), text_or(r, u"posted_by")},
                               {QStringLiteral("pinned"), r.integer(u"pinned") != 0},
                               {QStringLiteral("expires_on"), as_stored(r, u"expires_on")},
                               {QStringLiteral("created_at"), as_stored(r, u"created_at")}};

    QVariantList polls;
    for (const Row& r : db.execute(QStringLiteral("SELECT id, title, description, options_json, one_vote_per, status, "
                                                  "opens_at, closes_at FROM rwa_polls WHERE company_id = ?"),
                                   cid)
                            .rows())
        polls << QVariantMap{{QStringLiteral("desktop_id"), r.integer(u"id")},
                             {QStringLiteral("title"), text_or(r, u"title")},
                             {QStringLiteral("description"), text_or(r, u"description")},
                             {QStringLiteral("options_json"), text_or(r, u"options_json", QStringLiteral("[]"))},
                             {QStringLiteral("one_vote_per"), text_or(r, u"one_vote_per", QStringLiteral("FLAT"))},
                             {QStringLiteral("status"), text_or(r, u"status", QStringLiteral("OPEN"))},
                             {QStringLiteral("opens_at"), as_stored(r, u"opens_at")},
                             {QStringLiteral("closes_at"), as_stored(r, u"closes_at")}};

    QVariantList complaint_updates;
    for (const Row& r : db.execute(QStringLiteral("SELECT cloud_id, status, resolution_notes, resolved_at "
                                                  "FROM rwa_complaints WHERE company_id = ? AND cloud_id IS NOT NULL"),
                                   cid)
                            .rows())
        complaint_updates << QVariantMap{{QStringLiteral("cloud_id"), r.integer(u"cloud_id")},
                                         {QStringLiteral("status"), text_or(r, u"status", QStringLiteral("OPEN"))},
                                         {QStringLiteral("resolution_notes"), text_or(r, u"resolution_notes")},
                                         {QStringLiteral("resolved_at"), as_stored(r, u"resolved_at")}};

    QVariantList profile_resolutions;
    for (const Row& r : db.execute(QStringLiteral("SELECT cloud_id, status, resolved_at FROM rwa_profile_change_requests "
                                                  "WHERE company_id = ? AND status IN ('APPLIED', 'REJECTED') AND "
                                                  "(pushed_at IS NULL OR pushed_at = '')"),
                                   cid)
                            .rows()) {
        out.resolutions << r.integer(u"cloud_id");
        profile_resolutions << QVariantMap{{QStringLiteral("cloud_id"), r.integer(u"cloud_id")},
                                           {QStringLiteral("status"), r.text(u"status")},
                                           {QStringLiteral("resolved_at"), as_stored(r, u"resolved_at")}};
    }

    const QString content_hash = _content_hash({{QStringLiteral("complaint_updates"), complaint_updates},
                                                {QStringLiteral("flats"), flats},
                                                {QStringLiteral("invoices"), invoices},
                                                {QStringLiteral("notices"), notices},
                                                {QStringLiteral("polls"), polls},
                                                {QStringLiteral("profile_resolutions"), profile_resolutions},
                                                {QStringLiteral("residents"), residents}});

    const QVariantMap baseline = stored_row_hashes(settings);
    auto [changed_flats, flat_hashes] = _delta_filter(flats, baseline.value(QStringLiteral("flats")).toMap());
    auto [changed_residents, resident_hashes] =
        _delta_filter(residents, baseline.value(QStringLiteral("residents")).toMap());
    out.row_hashes =
        QVariantMap{{QStringLiteral("flats"), flat_hashes}, {QStringLiteral("residents"), resident_hashes}};

    QVariantMap& snapshot = out.body;
    snapshot.insert(QStringLiteral("flats"), changed_flats);
    snapshot.insert(QStringLiteral("invoices"), invoices);
    snapshot.insert(QStringLiteral("residents"), changed_residents);
    snapshot.insert(QStringLiteral("flat_ids"), ids_of(flats));
    snapshot.insert(QStringLiteral("resident_ids"), ids_of(residents));
    snapshot.insert(QStringLiteral("notices"), notices);
    snapshot.insert(QStringLiteral("polls"), polls);
    snapshot.insert(QStringLiteral("complaint_updates"), complaint_updates);
    snapshot.insert(QStringLiteral("profile_resolutions"), profile_resolutions);
    snapshot.insert(QStringLiteral("society_meta"), society_meta_of(db, company_id, settings));
    snapshot.insert(QStringLiteral("content_hash"), content_hash);
    return out;
}

} // namespace

QJsonObject CloudSyncService::push()
{
    const PushSnapshot built = push_snapshot_of(db_, company_id_, settings_);
    const QVariantMap& snapshot = built.body;
    http_client::Request req;
    req.method = http_client::Request::Method::Post;
    req.url = QStringLiteral("/api/v1/sync/snapshot");
    req.headers = auth_headers();
    // The members in the documented order; json_text keeps it.
    json_text::Members ordered;
    for (const char* key : {"flats", "invoices", "residents", "flat_ids", "resident_ids", "notices", "polls",
                            "complaint_updates", "profile_resolutions", "society_meta", "content_hash"})
        ordered.append({push_latin(key), snapshot.value(push_latin(key))});
    req.body = json_text::dumps(ordered).toUtf8();
    req.content_type = QStringLiteral("application/json");
    req.timeout_seconds = cloud_sync::SYNC_TIMEOUT_S;

    const http_client::Response res = send_or_fail(req, QStringLiteral("Push failed (network): "));
    const std::optional<QJsonValue> reply = cloud_sync::parse_json(res.body);
    if (!reply)
        throw CloudSyncError(QStringLiteral("Push: non-JSON response %1").arg(res.status));
    if (res.status == 401)
        throw NotBootstrapped(QString::fromUtf8(cloud_sync::TOKEN_REJECTED_TEXT));
    const QJsonObject o = reply->toObject();
    if (res.status >= 400 || !reply->isObject() || !o.value(QStringLiteral("ok")).toBool()) {
        const QString text = reply->isObject() ? QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))
                                               : QString::fromUtf8(res.body).trimmed();
        throw CloudSyncError(QStringLiteral("Push failed: ") + text);
    }

    const QString now = cloud_sync::utc_stamp();
    settings_.set(push_latin(CLOUD_LAST_PUSHED_AT), now);
    for (const auto& [member, key] : {std::pair{"join_code", CLOUD_JOIN_CODE}, std::pair{"join_token", CLOUD_JOIN_TOKEN}}) {
        const QString value = o.value(push_latin(member)).toString();
        if (!value.isEmpty())
            settings_.set(push_latin(key), value);
    }
    if (!built.resolutions.isEmpty()) {
        // Only the verdicts this snapshot carried; one resolved meanwhile goes next time.
        QStringList ids;
        for (qint64 id : built.resolutions)
            ids << QString::number(id);
        Transaction tx(db_);
        tx.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET pushed_at = ? WHERE company_id = ? AND "
                                  "status IN ('APPLIED', 'REJECTED') AND (pushed_at IS NULL OR pushed_at = '') AND "
                                  "cloud_id IN (SELECT value FROM json_each(?))"),
                   {now, company_id_, QString(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'))});
        tx.commit();
    }
    settings_.set(push_latin(CLOUD_ROW_HASHES), json_text::dumps(QVariant(built.row_hashes)));
    cloud_sync::upload_logo_if_changed(*this);
    cloud_sync::upload_payqr_if_changed(*this);
    return o;
}
