#pragma once
// The society's document library: copies of its papers kept in a folder of
// their own per company, "documents/<slug>/" beside the company files (so a
// backup of the companies folder carries them), with one register row per
// document (rwa_documents).
//
// A copy is stored under a new name made from the title, never overwritten
// and never renamed; editing changes the details only. A failed add leaves
// neither a row nor a file behind; a delete removes the row first and then,
// best-effort, the file.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The details of a new document; empty texts are stored as NULL, the title
// trimmed and required.
struct DocumentFields {
    QString title;
    QString category = {};
    QString related_to = {};
    QString notes = {};
    QString uploaded_by = {};
};

// An edit of the details: only the members that are set are written; an
// empty text clears the column (the title excepted: it is required).
struct DocumentEdit {
    std::optional<QString> title = std::nullopt;
    std::optional<QString> category = std::nullopt;
    std::optional<QString> related_to = std::nullopt;
    std::optional<QString> notes = std::nullopt;
};

class DocumentsService : public SocietyServiceBase<DocumentsService> {
public:
    inline static const QStringList DOCUMENT_CATEGORIES = {
        QStringLiteral("Bye-laws"),     QStringLiteral("AGM Minutes"), QStringLiteral("Audit Report"),
        QStringLiteral("Agreement"),    QStringLiteral("Insurance"),   QStringLiteral("Registration"),
        QStringLiteral("NOC"),          QStringLiteral("Circular"),    QStringLiteral("Other")};
    // Kinds of file the library hands to the desktop's default application:
    // documents and pictures only, never anything that runs.
    inline static const QStringList OPENABLE_TYPES = {
        QStringLiteral("pdf"),  QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("webp"), QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("odt"),
        QStringLiteral("ods"),  QStringLiteral("odp"),  QStringLiteral("rtf"),  QStringLiteral("txt"),
        QStringLiteral("csv")};
    static constexpr int STEM_MAX_LENGTH = 80;
    static constexpr int NAME_ATTEMPTS = 20;

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_documents" (UserError otherwise, nothing written).

    // A file-system-safe stem of any text: runs of characters other than
    // ASCII letters, digits, ".", "_" and "-" become one "_", "._-" are
    // stripped from both ends, at most 80 characters, "document" for nothing.
    static QString sanitise(const QString& name);
    // The extension kept for a file name: the part after its last dot in
    // small letters when that is 1 to 10 of [a-z0-9]; empty otherwise (no
    // dot, a leading dot only, a trailing dot, anything else).
    static QString extension_of(const QString& file_name);
    // Whether a stored file may be handed to the desktop: its extension is one
    // of OPENABLE_TYPES.
    static bool is_openable(const QString& path);

    // This company's documents folder, created (with its parents) when missing.
    QString documents_dir() const;
    // Newest upload first; only documents of exactly that category when one is given.
    QVector<DocumentRecord> list_documents(const QString& category = {}) const;
    std::optional<DocumentRecord> get_document(qint64 doc_id) const;
    // Copies the file into the documents folder and records it; returns the
    // new id. Refused (UserError, nothing left behind) for a blank title, a
    // missing or unreadable source, no free name or a failed copy; any later
    // failure (the register write) removes the copy and passes on unchanged.
    qint64 add_document(const QString& src_path, const DocumentFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "Document not found."
    int update_document(qint64 doc_id, const DocumentEdit& edit) const;
    // The full path of the record's stored file, or empty when it has none
    // (or a stored name that is not one plain file name of this folder).
    QString document_path(const DocumentRecord& doc) const;
    // Deletes and commits the row, then (unless remove_file is false) removes
    // the stored file; a file that cannot be removed is left, without an
    // error. Nothing happens for an id of no document of this society.
    void delete_document(qint64 doc_id, bool remove_file = true) const;

    // Test seams. The source of the 8 hexadecimal digits of a stored name;
    // and a hook run at "copy" (after the first part of the file is written)
    // and "record" (after the row is written, before the commit): an
    // exception it throws stands for a failure of that step.
    void set_random_hex(std::function<QString()> source) { random_hex_ = std::move(source); }
    void set_fault_hook(std::function<void(const char* step)> hook) { fault_hook_ = std::move(hook); }

private:
    void require_can_edit() const;
    QString write_copy(const QString& src_path, const QString& stem, const QString& ext) const;
    void fault(const char* step) const
    {
        if (fault_hook_)
            fault_hook_(step);
    }

    std::function<QString()> random_hex_;
    std::function<void(const char*)> fault_hook_;
};
