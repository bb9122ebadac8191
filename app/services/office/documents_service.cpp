#include "app/services/office/documents_service.h"

#include "app/services/common/record_fields.h"
#include "app/services/users/auth.h"
#include "core/platform/company_slug.h"
#include "core/platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <vector>

namespace {

const QString TITLE_REQUIRED = QStringLiteral("Document title is required.");
const QString DOCUMENT_NOT_FOUND = QStringLiteral("Document not found.");
const QString NO_FREE_NAME = QStringLiteral("Could not allocate a unique file name.");
const QString STORE_FAILED = QStringLiteral("Could not store the file: ");
constexpr qint64 COPY_CHUNK = 1 << 20;

using record_fields::null_if_empty;

const QString DOCUMENT_COLUMNS = rwa_tables::documents().select_list();

DocumentRecord read_document(const Row& r) { return rwa_tables::documents().read(r); }

QString shown_path(const QString& path) { return QDir::toNativeSeparators(path); }

QString fresh_hex() { return QUuid::createUuid().toString(QUuid::Id128).left(8); }

} // namespace

void DocumentsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_DOCUMENTS), QStringLiteral("change documents"));
}

QString DocumentsService::sanitise(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    static const QRegularExpression edges(QStringLiteral("^[._-]+|[._-]+$"));
    QString stem = name.trimmed();
    stem.replace(unsafe, QStringLiteral("_"));
    stem.remove(edges);
    stem = stem.left(STEM_MAX_LENGTH);
    return stem.isEmpty() ? QStringLiteral("document") : stem;
}

QString DocumentsService::extension_of(const QString& file_name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,10}$"));
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    const QString ext = file_name.mid(dot + 1).toLower();
    return plain.match(ext).hasMatch() ? ext : QString();
}

bool DocumentsService::is_openable(const QString& path)
{
    const QString ext = extension_of(QFileInfo(path).fileName());
    return !ext.isEmpty() && OPENABLE_TYPES.contains(ext);
}

QString DocumentsService::documents_dir() const
{
    const QString root = QFileInfo(db_.path()).absolutePath() + QStringLiteral("/documents");
    const QString dir = path_inside(root, db_.slug());
    if (!QDir().mkpath(dir))
        throw UserError(QStringLiteral("The documents folder '%1' could not be created.").arg(shown_path(dir)));
    return dir;
}

QVector<DocumentRecord> DocumentsService::list_documents(const QString& category) const
{
    QString sql = QStringLiteral("SELECT %1 FROM rwa_documents WHERE company_id=? ").arg(DOCUMENT_COLUMNS);
    QVariantList params{company_id_};
    if (!category.isEmpty()) {
        sql += QStringLiteral("AND category=? ");
        params << category;
    }
    sql += QStringLiteral("ORDER BY uploaded_at DESC, id DESC");
    return record_fields::records_of(db_.execute(sql, params), read_document);
}

std::optional<DocumentRecord> DocumentsService::get_document(qint64 doc_id) const
{
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_documents WHERE id=? AND company_id=?").arg(DOCUMENT_COLUMNS),
        doc_id, read_document);
}

QString DocumentsService::write_copy(const QString& src_path, const QString& stem, const QString& ext) const
{
    QFile src(src_path);
    if (!src.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The file '%1' could not be read: %2").arg(shown_path(src_path), src.errorString()));
    const QString dir = documents_dir();
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;

    // A name is taken by creating its file: no other writer can hold it then,
    // and whatever is in the folder already is never touched.
    QFile out;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && !out.isOpen(); ++attempt) {
        const QString hex = random_hex_ ? random_hex_() : fresh_hex();
        const QString candidate = path_inside(dir, stem + QLatin1Char('_') + hex + suffix);
        out.setFileName(candidate);
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            throw UserError(STORE_FAILED + out.errorString());
    }
    if (!out.isOpen())
        throw UserError(NO_FREE_NAME);

    const QString dest = out.fileName();
    try {
        std::vector<char> buffer(COPY_CHUNK);
        bool first = true;
        for (;;) {
            const qint64 n = src.read(buffer.data(), COPY_CHUNK);
            if (n < 0)
                throw UserError(STORE_FAILED + src.errorString());
            if (n == 0)
                break;
            if (out.write(buffer.data(), n) != n)
                throw UserError(STORE_FAILED + out.errorString());
            if (first)
                fault("copy");
            first = false;
        }
        // Everything is written before the times are set, or the last write
        // would stamp the copy with the time of the upload.
        if (!out.flush())
            throw UserError(STORE_FAILED + out.errorString());
        // The copy keeps the source's times; it is the user's alone to read and write.
        const QFileInfo info(src_path);
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser);
        out.close();
        if (out.error() != QFileDevice::NoError)
            throw UserError(STORE_FAILED + out.errorString());
    } catch (const UserError&) {
        out.close();
        QFile::remove(dest);
        throw;
    } catch (const std::exception& e) {
        out.close();
        QFile::remove(dest);
        throw UserError(STORE_FAILED + error_text(e));
    }
    return dest;
}

qint64 DocumentsService::add_document(const QString& src_path, const DocumentFields& f) const
{
    require_can_edit();
    const QString title = record_fields::required_text(f.title, TITLE_REQUIRED);
    const QFileInfo src(src_path);
    if (!src.exists() || !src.isFile())
        throw UserError(QStringLiteral("The file '%1' was not found \u2014 it may have been moved or deleted.")
                            .arg(shown_path(src_path)));
    const QString original_name = src.fileName();
    const QString ext = extension_of(original_name);
    const qint64 size = src.size();

    const QString dest = write_copy(src_path, sanitise(title), ext);
    try {
        Transaction tx(db_);
        const qint64 id =
            tx.execute(QStringLiteral("INSERT INTO rwa_documents (company_id, title, category, original_name, "
                                      "stored_name, file_size, file_ext, related_to, notes, uploaded_by) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                       {company_id_, title, null_if_empty(f.category), original_name, QFileInfo(dest).fileName(), size,
                        null_if_empty(ext), null_if_empty(f.related_to), null_if_empty(f.notes),
                        null_if_empty(f.uploaded_by)})
                .lastrowid();
        fault("record");
        tx.commit();
        return id;
    } catch (...) {
        // No row points at the copy: it goes too.
        QFile::remove(dest);
        throw;
    }
}

int DocumentsService::update_document(qint64 doc_id, const DocumentEdit& e) const
{
    require_can_edit();
    if (!get_document(doc_id))
        throw UserError(DOCUMENT_NOT_FOUND);
    record_fields::ColumnSets c;
    if (e.title)
        c.set("title", record_fields::required_text(*e.title, TITLE_REQUIRED));
    c.text("category", e.category);
    c.text("related_to", e.related_to);
    c.text("notes", e.notes);

    return record_fields::update_row(db_, "rwa_documents", c, doc_id, company_id_, DOCUMENT_NOT_FOUND);
}

QString DocumentsService::document_path(const DocumentRecord& doc) const
{
    const QString name = doc.stored_name;
    // Only ever one plain file name inside the folder: no separators, drives
    // or dot names, so nothing outside it can be reached.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return {};
    try {
        return path_inside(documents_dir(), name);
    } catch (const UserError&) {
        return {};
    }
}

void DocumentsService::delete_document(qint64 doc_id, bool remove_file) const
{
    require_can_edit();
    const std::optional<DocumentRecord> doc = get_document(doc_id);
    if (!doc)
        return;
    const QString path = remove_file ? document_path(*doc) : QString();
    record_fields::delete_row(db_, "rwa_documents", doc_id, company_id_);
    // The row is gone for good; a file that stays behind (locked, in use) is
    // only an orphan copy, never a row without its file.
    if (!path.isEmpty())
        QFile::remove(path);
}
