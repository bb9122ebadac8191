#pragma once
// The inbox page's words and lists: the document and voucher types it offers,
// the status colours, the percentage and amount texts, and the lines the
// queue and a scan of the watched folder show.

#include "core/inbox/doc_inbox.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace inbox_page {

// Document type key -> label, in the classifier's order.
const QList<QPair<QString, QString>>& DOC_TYPE_LABELS();
// The label of a type key; `fallback` when it has none.
QString doc_type_label(const QString& key, const QString& fallback);
// The classifier's document types, in order.
const QStringList& CLS_TYPES();
// The voucher types the draft editor offers: the four of a bank line and
// the four taxed ones of a bill, an invoice or a note.
const QStringList& VOUCHER_TYPES();
// Inbox status -> colour text, taken from the theme at first use.
const QHash<QString, QString>& STATUS_COLOURS();

// A fraction as a whole percentage, halves to even: 0.125 -> "12".
QString percent_text(double fraction);
// An amount with two decimals, halves to even, no grouping; "0.00" for
// anything that is not a plain finite number.
QString amount_text(const QVariant& amount);

inline constexpr int EMAIL_POLL_MS = 300000;

// The approve button's idle caption; "&&" shows one ampersand, not a shortcut.
inline const char* const APPROVE_CAPTION = "\u2713  Approve && Post";

} // namespace inbox_page

// The queue's and the detail's note of the name a document arrived with
// ("Your file: Invoice.PDF"); empty when it is stored under that name.
QString inbox_queue_orig_text(const inbox::InboxDocument& doc);
// The line after a scan of the watched folder.
QString inbox_scan_text(int taken, int still_written);
// What a scan says of the files that repeat a document: which document each
// repeats, and where the file is now.
QString inbox_repeats_text(const QList<inbox::DocInbox::Repeat>& repeats);
