#pragma once
// The society's broadcasts (rwa_broadcasts): one message with the channel it
// goes out on and the audience it is meant for, and the rule that turns an
// audience into a number of members. The delivery itself and its log belong
// to BroadcastSendService (broadcast_send.h).

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What add takes. Channel and audience are compared in capitals and not
// trimmed; empty ones become "NONE" and "ALL".
struct BroadcastFields {
    QString subject;
    QString body = {};
    QString channel = {};
    QString audience = {};
    QString selected_flats = {}; // empty: none
};

// What update changes; absent fields stay. Nothing here is checked or
// trimmed: an edit may store an empty subject.
struct BroadcastEdit {
    std::optional<QString> subject = std::nullopt;
    std::optional<QString> body = std::nullopt;
    std::optional<QString> channel = std::nullopt;
    std::optional<QString> audience = std::nullopt;
    std::optional<QString> selected_flats = std::nullopt; // empty text: stored as NULL
    std::optional<QString> sent_at = std::nullopt;
    std::optional<qint64> sent_count = std::nullopt;

    bool empty() const
    {
        return !subject && !body && !channel && !audience && !selected_flats && !sent_at && !sent_count;
    }
};

// One attempt of one of a broadcast's sends, as the delivery log shows it.
struct DeliveryLogEntry {
    qint64 id = 0;
    QString recipient; // the member's name, "(unknown)" when gone
    QString address;
    QString status;
    QString error;
    QString attempted_at;
};

class BroadcastsService : public SocietyServiceBase<BroadcastsService> {
public:
    inline static const QString CHANNEL_NONE = QStringLiteral("NONE");
    inline static const QString CHANNEL_WHATSAPP = QStringLiteral("WHATSAPP");
    inline static const QStringList VALID_CHANNELS = {QStringLiteral("NONE"), QStringLiteral("EMAIL"),
                                                      QStringLiteral("SMS"), QStringLiteral("WHATSAPP")};
    inline static const QStringList VALID_AUDIENCES = {QStringLiteral("ALL"), QStringLiteral("OWNERS"),
                                                       QStringLiteral("TENANTS"), QStringLiteral("OUTSTANDING"),
                                                       QStringLiteral("SELECTED")};

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): add, update and remove then
    // need "edit_broadcasts" (UserError otherwise, nothing written).

    // The society's broadcasts, most recent first: by sent_at, or created_at
    // while unsent, compared as text.
    QVector<BroadcastRecord> list() const;
    std::optional<BroadcastRecord> get(qint64 bid) const;
    // The new id. UserError "Subject is required.", "channel must be one of
    // ('NONE', ...)" or "audience must be one of ('ALL', ...)"; nothing is
    // written then.
    qint64 add(const BroadcastFields& fields) const;
    // The number of rows changed: 0 for an id that is gone or of another
    // society, and for an edit without fields (no statement runs).
    int update(qint64 bid, const BroadcastEdit& edit) const;
    // Removes the broadcast and its delivery log. An unknown id is no error.
    void remove(qint64 bid) const;

    // Distinct active members linked to an active flat, narrowed by the
    // audience; 0 for an unknown audience.
    int resolve_audience_count(const QString& audience, const QString& selected_flats = {}) const;
    // Active flats whose companion ledger owes more than 0.01, in no order.
    QVector<qint64> flats_with_dr_balance() const;

    // Every send's attempts in the order they were made.
    QVector<DeliveryLogEntry> delivery_log(qint64 bid) const;

    // The flat ids of a "SELECTED" text: pieces that are runs of ASCII digits
    // once trimmed, each once, in the order given.
    static QVector<qint64> parse_flat_ids(const QString& selected_flats);
    // "NONE" for an empty code, else the code in capitals.
    static QString channel_code(const QString& channel);
    // "ALL" for an empty code, else the code in capitals.
    static QString audience_code(const QString& audience);
    // "Email", "Sms", "Whatsapp", "None", "Outstanding", ...
    static QString code_label(const QString& code);

    // The links an audience reaches, for the count and the roster: active
    // members (o) of the company linked (fo) to active flats (f), narrowed by
    // `sql` with `values`. Nothing when the audience reaches nobody
    // (unknown, or no flat listed or owing).
    struct AudienceFilter {
        QString sql;
        QVariantList values;
        // "FROM ... WHERE ..." over o, fo and f.
        QString from_where() const;
        // The company id, then `values`.
        QVariantList params(qint64 company_id) const;
    };
    std::optional<AudienceFilter> audience_filter(const QString& audience, const QString& selected_flats) const;

private:
    void require_can_edit() const;
};
