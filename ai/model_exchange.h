#pragma once
// What the extractors and the classifier share around one model request:
// building the body, choosing the road (an instance key goes straight to the
// vendor, otherwise the routing decides) and reading a reply that may not be
// what we asked for. Model replies are never trusted: every value is read
// defensively and an unreadable one falls back or drops its record.

#include "core/platform/cancel_token.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace ai {

// The instance key: `given` when set, else ANTHROPIC_API_KEY.
QString instance_key(const QString& given);
// Whether a call can be made now: an instance key, or a route other than
// "locked" for `feature`. A failing routing counts as no route.
bool route_available(const QString& key, const QString& feature);
// The messages body: the model, `max_tokens` and one user turn with `prompt`.
QJsonObject messages_payload(int max_tokens, const QString& prompt);
// Straight to the vendor on `key` when it is set, else through the routing.
QJsonObject call_model(const QString& key, const QString& feature, const QJsonObject& payload, double timeout,
                       const CancelToken* cancel);

// `templ` with every "{{name}}" replaced by its value, in one pass, so a
// value that happens to hold a placeholder stays as it is.
QString fill_template(const QString& templ, const QList<QPair<QString, QString>>& values);

// The reply text trimmed to what may be JSON: the first fenced piece that
// starts with `open` (after an optional "json" tag), then the stretch from
// the first `open` to the last `close`.
QString unwrap_reply(const QString& text, QChar open, QChar close);
// Any JSON value, scalars included. nullopt with `error` set when the text
// is not JSON.
std::optional<QJsonValue> parse_json(const QString& text, QString* error = nullptr);

// A JSON number, or text holding a plain decimal number (blanks around it
// allowed); nullopt for anything else, and for what is not finite.
std::optional<double> read_number(const QJsonValue& value);
// Read as a number and limited to 0..1; `fallback` when it cannot be read.
double limited_confidence(const QJsonValue& value, double fallback);
// Text as it is; null or missing as empty text; other values as JSON text.
QString text_form(const QJsonValue& value);
// Missing, null, false, zero, "", [] or {}.
bool is_empty_value(const QJsonValue& value);

} // namespace ai
