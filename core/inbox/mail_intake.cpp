/*
 * Carries mailed attachments from a staging folder into the inbox and then moves the mailbox
 * cursor on. Each attachment has a small JSON file of sender, subject and date beside it, which is
 * read back at intake and removed once the attachment has left the folder. The order matters: the
 * cursor is saved last, so an intake that throws leaves it where it was.
 */
#include "core/inbox/mail_intake.h"

#include "core/platform/errors.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace inbox {

namespace {

QString meta_path_of(const QString& staged_path) { return staged_path + QLatin1String(STAGED_META_SUFFIX); }

} // namespace

void write_staged_meta(const QString& staged_path, const EmailMeta& meta)
{
    const QJsonObject o{{QStringLiteral("from"), meta.from},
                        {QStringLiteral("from_name"), meta.from_name},
                        {QStringLiteral("subject"), meta.subject},
                        {QStringLiteral("date"), meta.date}};
    // QSaveFile replaces the target only on commit, so a failure at any step leaves no
    // half-written details behind.
    QSaveFile f(meta_path_of(staged_path));
    // The sender and subject are the user's alone, as the company file is.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 || !f.commit())
        throw UserError(QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(meta_path_of(staged_path))));
}

EmailMeta read_staged_meta(const QString& staged_path)
{
    QFile f(meta_path_of(staged_path));
    // Missing details are not an error: the attachment is still taken in, with empty fields.
    // Malformed JSON ends the same way, as it parses to an empty object.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    return EmailMeta{o.value(QStringLiteral("from")).toString(), o.value(QStringLiteral("from_name")).toString(),
                     o.value(QStringLiteral("subject")).toString(), o.value(QStringLiteral("date")).toString()};
}

MailIntakeResult take_in_staged(DocInbox& inbox)
{
    require_permission(inbox.actor(), QLatin1String(EDIT_PERMISSION), QStringLiteral("take mailed documents in"));
    MailIntakeResult result;
    QFileInfoList staged = QDir(inbox.mail_staging_dir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : staged) {
        if (!is_supported(f.fileName()))
            continue; // details, and files still being written
        const QString path = f.absoluteFilePath();
        try {
            // A false result counts as neither added nor failed, so the two totals may be less
            // than the number of files.
            if (inbox.ingest_file(path, QLatin1String(SOURCE_EMAIL), read_staged_meta(path), true))
                ++result.added;
        } catch (const std::exception& e) {
            ++result.failed;
            qWarning().noquote() << "Mail intake: a staged attachment was not taken in:" << error_text(e);
        }
        // A file that stays staged keeps its details for the next attempt.
        if (!QFileInfo::exists(path))
            QFile::remove(meta_path_of(path));
    }
    // Details whose file has gone (taken in by an intake that stopped short).
    for (const QFileInfo& f : QDir(inbox.mail_staging_dir()).entryInfoList({QStringLiteral("*.meta")}, QDir::Files)) {
        // "a.pdf.meta" loses five characters and becomes "a.pdf". The details stay while "a.pdf"
        // or "a.pdf.part" exists.
        const QString file = f.absoluteFilePath().chopped(int(qstrlen(STAGED_META_SUFFIX)));
        if (!QFileInfo::exists(file) && !QFileInfo::exists(file + QLatin1String(STAGED_PART_SUFFIX)))
            QFile::remove(f.absoluteFilePath());
    }
    return result;
}

MailIntakeResult finish_mail_check(DocInbox& inbox, const EmailConfig& checked)
{
    const MailIntakeResult result = take_in_staged(inbox);
    save_cursor(inbox.slug(), checked);
    return result;
}

} // namespace inbox
