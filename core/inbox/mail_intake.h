#pragma once
// Taking mailed attachments into the inbox. The mailbox check stages each
// attachment in the inbox's mail_staging folder with its message's details
// beside it ("<name>.meta"), writing the file under "<name>.part" until it is
// whole. The intake takes every staged file in as an e-mailed document (also
// those an earlier check that failed left behind), and only then stores the
// mailbox cursor: a message is never passed by the cursor while its
// attachments exist nowhere but in memory. A repeated fetch stages the same
// content again, which the store refuses by its hash.

#include "core/inbox/doc_inbox.h"
#include "core/inbox/mailbox_settings.h"

#include <QString>

namespace inbox {

inline constexpr const char* STAGED_META_SUFFIX = ".meta";
inline constexpr const char* STAGED_PART_SUFFIX = ".part";

// Writes the details of a staged attachment beside it. Throws UserError.
void write_staged_meta(const QString& staged_path, const EmailMeta& meta);
// The details written beside a staged attachment; empty when there are none.
EmailMeta read_staged_meta(const QString& staged_path);

struct MailIntakeResult {
    int added = 0;  // new documents
    int failed = 0; // files that could not be taken in; they stay staged
};

// Takes every staged attachment in, in name order, as an e-mailed document.
// A file that fails stays staged for the next intake; the others go on.
MailIntakeResult take_in_staged(DocInbox& inbox);

// After a completed check: the staged files first, then the cursor of
// `checked` (written alone into the settings as they are now).
MailIntakeResult finish_mail_check(DocInbox& inbox, const EmailConfig& checked);

} // namespace inbox
