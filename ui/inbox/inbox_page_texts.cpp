/*
 * Turns the inbox's keys, numbers and scan results into the text the page shows. The lists are
 * function-local statics, built on the first call and handed out by const reference, so their
 * order and contents stay fixed from then on. The number functions keep no state and answer odd
 * input with a fixed text, "0" or "0.00", instead of failing. The scan and repeat functions build
 * whole sentences, choosing the wording from counts and stored statuses.
 */
#include "ui/inbox/inbox_page_texts.h"

#include "ai/doc_classifier.h"
#include "core/platform/money.h"
#include "ui/kit/theme.h"

#include <QDir>

#include <cmath>

namespace inbox_page {

const QList<QPair<QString, QString>>& DOC_TYPE_LABELS()
{
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("purchase_invoice"), QStringLiteral("Purchase Invoice")},
        {QStringLiteral("sales_invoice"), QStringLiteral("Sales Invoice")},
        {QStringLiteral("debit_note"), QStringLiteral("Debit Note")},
        {QStringLiteral("credit_note"), QStringLiteral("Credit Note")},
        {QStringLiteral("bank_statement"), QStringLiteral("Bank Statement")},
        {QStringLiteral("ledger_statement"), QStringLiteral("Ledger Statement")},
        {QStringLiteral("other"), QStringLiteral("Other / Hold")},
    };
    return labels;
}

QString doc_type_label(const QString& key, const QString& fallback)
{
    // Keys are compared exactly, case included: "bank_statement" gives "Bank Statement", while
    // "Bank_Statement" gives the fallback.
    for (const auto& [k, label] : DOC_TYPE_LABELS())
        if (k == key)
            return label;
    return fallback;
}

const QStringList& CLS_TYPES()
{
    static const QStringList types = ai::DOC_TYPES;
    return types;
}

const QStringList& VOUCHER_TYPES()
{
    static const QStringList types{QStringLiteral("PAYMENT"),    QStringLiteral("RECEIPT"),
                                   QStringLiteral("JOURNAL"),    QStringLiteral("CONTRA"),
                                   QStringLiteral("PURCHASE"),   QStringLiteral("SALES"),
                                   QStringLiteral("DEBIT_NOTE"), QStringLiteral("CREDIT_NOTE")};
    return types;
}

const QHash<QString, QString>& STATUS_COLOURS()
{
    static const QHash<QString, QString> colours{
        {QLatin1String(inbox::ST_PENDING), theme::at(QStringLiteral("text_secondary"))},
        {QLatin1String(inbox::ST_CLASSIFIED), theme::at(QStringLiteral("warning"))},
        {QLatin1String(inbox::ST_APPROVED), theme::at(QStringLiteral("accent"))},
        {QLatin1String(inbox::ST_POSTED), theme::at(QStringLiteral("success"))},
        {QLatin1String(inbox::ST_REJECTED), theme::at(QStringLiteral("text_dim"))},
        {QLatin1String(inbox::ST_ERROR), theme::at(QStringLiteral("danger"))},
    };
    return colours;
}

QString percent_text(double fraction)
{
    if (!std::isfinite(fraction))
        return QStringLiteral("0");
    // round2 rounds the exact binary value with ties to even, as the
    // whole percentage should: a hundredth of the percentage's hundredths.
    const double pct = std::nearbyint(fraction * 100.0);
    // Minus zero is replaced by plain zero: -0.001 becomes -0.1, which rounds to -0 and comes out
    // as "0".
    return QString::number(pct == 0 ? 0.0 : pct, 'f', 0);
}

QString amount_text(const QVariant& amount)
{
    if (!amount.isValid() || amount.isNull())
        return QStringLiteral("0.00");
    bool ok = false;
    double v = 0;
    if (amount.typeId() == QMetaType::QString) {
        const QString t = amount.toString().trimmed();
        if (t.isEmpty())
            return QStringLiteral("0.00");
        v = t.toDouble(&ok);
    } else if (amount.canConvert<double>()) {
        v = amount.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return QStringLiteral("0.00");
    return QString::number(round2(v), 'f', 2);
}

} // namespace inbox_page

QString inbox_queue_orig_text(const inbox::InboxDocument& doc)
{
    if (doc.orig_name.isEmpty() || doc.orig_name == doc.stored_name)
        return {};
    return QStringLiteral("Your file: ") + doc.orig_name;
}

QString inbox_scan_text(int taken, int still_written)
{
    // Built even when still_written is 0, but used only when it is above 0. With taken 2 and
    // still_written 1 the line is the pick-up sentence, a space and the singular sentence; with 0
    // and 3 it opens with "No new files yet: ".
    const QString waiting = still_written == 1
        ? QStringLiteral("1 file is still being written; it will be picked up in a few seconds.")
        : QStringLiteral("%1 files are still being written; they will be picked up in a few seconds.")
              .arg(still_written);
    if (taken > 0)
        return QStringLiteral("Picked up %1 new file(s).").arg(taken)
               + (still_written > 0 ? QLatin1Char(' ') + waiting : QString());
    if (still_written > 0)
        return QStringLiteral("No new files yet: ") + waiting;
    return QStringLiteral("No new files in the inbox folder.");
}

QString inbox_repeats_text(const QList<inbox::DocInbox::Repeat>& repeats)
{
    QStringList lines;
    for (const inbox::DocInbox::Repeat& r : repeats) {
        // A status other than posted or rejected, that of a failed document included, reads as in
        // the queue.
        const QString status = r.doc_status == QLatin1String(inbox::ST_POSTED)     ? QStringLiteral("posted")
                               : r.doc_status == QLatin1String(inbox::ST_REJECTED) ? QStringLiteral("rejected")
                                                                                  : QStringLiteral("in the queue");
        // Empty when the arrival name adds nothing; otherwise it ends in a comma and a space,
        // because the status follows it inside the same brackets.
        const QString arrived_as = r.doc_orig_name.isEmpty() || r.doc_orig_name == r.doc_name
                                       ? QString()
                                       : QStringLiteral("your file \u201C%1\u201D, ").arg(r.doc_orig_name);
        // One arg() call fills all four places at once, so a file name that itself contains "%2"
        // is kept as it is and not filled in.
        QString line = QStringLiteral("\u201C%1\u201D repeats \u201C%2\u201D (%3%4), so it was not taken in again. ")
                           .arg(r.file_name, r.doc_name, arrived_as, status);
        line += r.set_aside
                    ? QStringLiteral("It was moved to %1.").arg(QDir::toNativeSeparators(r.kept_at))
                    : QStringLiteral("It is still in the inbox folder: %1.").arg(QDir::toNativeSeparators(r.kept_at));
        lines << line;
    }
    return lines.join(QStringLiteral("\n\n"));
}
