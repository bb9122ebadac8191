#pragma once
// Hands a newly issued visitor pass to the residents' portal, which messages
// the resident of the visited flat on WhatsApp. The portal is the cloud
// sync's (its address and its bearer sync token); the reply becomes a
// per-channel result the pass dialog shows. Blocks its caller: run it on a
// worker thread.

#include "app/services/facilities/visitors.h"
#include "core/books/company_session.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace visitor_pass_send {

inline constexpr const char* ENDPOINT_PATH = "/api/v1/visitor-pass/send";
inline constexpr int TIMEOUT_S = 30;
inline constexpr const char* NO_RESIDENT_PHONE = "no resident phone on file for this flat";
// The reason of a skip when the society has not connected the portal yet.
inline constexpr const char* PORTAL_NOT_CONNECTED = "the residents' portal is not connected";

// The outcome on one delivery channel.
struct ChannelResult {
    QString channel;
    bool sent = false;
    bool skipped = false; // no attempt was made
    QString error;        // why it was skipped or failed (may be the portal's words)
    QString message_id;   // the portal's id of the message when sent

    // "WHATSAPP sent", "WHATSAPP skipped (reason)", "WHATSAPP failed — reason".
    QString summary() const;
};

// The outcome of one send; the dispatcher fills only whatsapp.
struct SendResult {
    std::optional<ChannelResult> sms;
    std::optional<ChannelResult> whatsapp;

    bool any_sent() const;
    // Nothing was tried because the society has no portal connection.
    bool portal_not_connected() const;
    QStringList summary_lines() const;
};

// "2026-05-28T14:00:00" -> "28 May 14:00"; a date alone reads 00:00; text in
// no known form comes back unchanged.
QString short_dt(const QString& s);

} // namespace visitor_pass_send

class VisitorPassDispatcher {
public:
    explicit VisitorPassDispatcher(const CompanySession& session)
        : session_(session), db_(session.db), company_id_(session.company_id)
    {
    }

    // Tests shorten the wait for a reply.
    void set_timeout_seconds(int seconds) { timeout_s_ = seconds; }

    // Without a sync token (the portal never connected) the send is skipped
    // with PORTAL_NOT_CONNECTED before anything else is looked at.
    // Never throws for a delivery problem: no phone, a refused
    // address, an unreachable portal or a refused or unreadable reply all
    // come back inside the result.
    visitor_pass_send::SendResult send(const VisitorPassRecord& pass, const QString& flat_no = {},
                                       const QString& resident_phone = {}) const;

private:
    CompanySession session_;
    Database db_;
    qint64 company_id_;
    int timeout_s_ = visitor_pass_send::TIMEOUT_S;
};
