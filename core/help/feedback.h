#pragma once
// Feedback to the maker: the JSON sent to <server base>/feedback and the
// pre-filled web form the page falls back to when that does not succeed.

#include "core/platform/cancel_token.h"
#include "core/platform/json_text.h"

#include <QString>

namespace feedback {

inline constexpr int TIMEOUT_SECONDS = 8;
inline constexpr const char* FEEDBACK_PATH = "/feedback";

// The web form's field keys, used as query keys.
inline constexpr const char* ENTRY_TYPE = "entry.984541397";
inline constexpr const char* ENTRY_SUBJECT = "entry.128865362";
inline constexpr const char* ENTRY_DESCRIPTION = "entry.140912316";
inline constexpr const char* ENTRY_STEPS = "entry.1697098567";
inline constexpr const char* ENTRY_VERSION = "entry.523822359";
inline constexpr const char* ENTRY_OS = "entry.700692895";

// The hosted form's fill-in page; replaced by FORM_BASE_URL_ENV (https://,
// or http:// to this computer).
inline constexpr const char* FORM_BASE_URL =
    "https://docs.google.com/forms/d/e/1FAIpQLSdQelvoFeedbackForm/viewform";
inline constexpr const char* FORM_BASE_URL_ENV = "ACCTARSK_FEEDBACK_FORM_URL";

// "<release> (build <n>)", made on the first call, after start-up has set
// the running product.
QString app_version();

// The operating system's name, release and processor architecture, joined
// by single blanks ("Linux 6.1.0-18-amd64 x86_64").
QString os_info();

// What the user wrote, trimmed, and what the system adds.
struct Feedback {
    bool bug = false; // a bug report, else a feature request
    QString subject;
    QString description; // as typed (trimmed), without the steps
    QString steps;
    QString app_version;
    QString os;

    // "Feature Request" or "Bug Report".
    QString kind_text() const;
    // The description, then a blank line, "Steps to reproduce:" and the
    // steps when there are any.
    QString full_description() const;
};

// kind, subject, description, steps, product, app_version, os, in that order.
json_text::Members payload(const Feedback& f, const QString& product);

// The payload as sent: JSON with every non-ASCII character as a \u escape,
// in UTF-8.
QByteArray payload_json(const Feedback& f, const QString& product);

// POSTs the payload to <server base, trailing "/" removed>/feedback without
// following redirects. True only for status 200; false for any other status
// or any failure on the way.
bool send(const Feedback& f, const QString& product, const QString& server_base,
          const CancelToken* cancel = nullptr);

// <form base>?<the six entries, form-encoded, blanks as "+">.
QString form_url(const QString& form_base, const Feedback& f);

} // namespace feedback
