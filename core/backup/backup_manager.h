#pragma once
// Local backups of one company: dated sets in the per-user data folder (or a
// folder the user chooses) with a history log shared by every company, a
// retention of twelve sets in the default folder, the restore of a set after
// a safety copy, and the answer whether a backup reminder is due.
//
// A set shares the stem "<slug>_<yyyyMMdd_HHmmss>" ("_2", "_3", ... for a
// second set in the same second): "<stem>.db" (the company file),
// "<stem>_store.db" when the company has a document store, "<stem>_files.zip"
// when its documents and inbox folders hold files, "<stem>_store.pending" when
// a store posting was left unfinished (settled when the set is restored).
// The company file and the store file are copied as of one moment: no store
// posting is halfway between them. The company file is put in place last: a
// set whose company file is empty, or with ".part" files, was cut off while
// it was made, and the next backup into its folder (or the next start, for
// the default and safety folders) removes it.
//
// A restore holds every write to the company from before its safety copy
// until the swap is done, and writes a journal before its first rename: the
// next open of the company, or of the picker, finishes the swap or undoes
// it before anything reads the files.
//
// Threads: make_copy runs on a worker (it reads nothing of the log); the log
// is read, changed and saved on the GUI thread only (record, list_backups and
// the rest).

#include "core/platform/actor.h"
#include "core/platform/cancel_token.h"
#include "core/platform/company_hold.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class WriteHold;

namespace backup {

class FolderLock;

inline constexpr int MAX_BACKUPS = 12;
// Safety copies kept per company in the safety folder: each restore's own,
// and those of the restores before it up to this many.
inline constexpr int SAFETY_COPIES_KEPT = 3;
inline constexpr const char* LOG_FILE_NAME = "backup_log.json";
inline constexpr const char* BAD_LOG_FILE_NAME = "backup_log.json.bad";
inline constexpr const char* BACKUP_PERMISSION = "edit_accounts";
inline constexpr const char* RESTORE_PERMISSION = "edit_settings";

// Where backups live: the per-user data folder.
struct Locations {
    QString root;
    QString log_file() const;
    QString default_dir() const;
    QString safety_dir() const;
    // The per-user data folder of paths::user_data_dir().
    static Locations standard();
};

// The files of one company that a set holds.
struct CompanyFiles {
    QString db;
    QString store;     // "<slug>_store.db" beside the company file
    QString intent;    // "<slug>_store.pending": an unfinished store posting
    QString documents; // "documents/<slug>" beside the company file
    QString inbox;     // "inbox/<slug>" in the data folder
    static CompanyFiles of(const QString& db_path, const QString& slug, const QString& data_root);
};

// One line of the history log.
struct BackupEntry {
    QString timestamp; // local, ISO 8601 without a zone, six-digit fraction unless zero
    QString path;      // the set's company file
    qint64 size_bytes = 0;
};

// A set just made.
struct BackupSet {
    QString db_file;
    QString store_file; // empty when the company has none
    QString files_zip;  // empty when its folders hold no file
    QString intent_file; // empty unless a store posting was left unfinished
    qint64 size_bytes = 0;
    QDateTime made_at;
    QStringList files() const;
};

// The other files of the set whose company file is `db_file`.
QString store_file_of_set(const QString& db_file);
QString files_zip_of_set(const QString& db_file);
QString intent_file_of_set(const QString& db_file);

// The log's time stamp text for a local moment.
QString log_timestamp(const QDateTime& local);

// Tests: thrown at a test seam, it stands for the program ending there:
// nothing is undone or removed on the way out, as nothing would be.
class SimulatedKill : public std::runtime_error {
public:
    SimulatedKill() : std::runtime_error("simulated kill") {}
};

// Tests: called at each point of making a set where the program could end
// ("reserved", then "copied ..." and "placed ..." for each file of the set).
extern std::function<void(const QString& point)> set_fault;

// What a restore leans on from the program around it.
struct RestoreHooks {
    // Closes the company as a company switch does (workers stopped,
    // connections closed); throws UserError to refuse, before anything live
    // is touched.
    std::function<void()> close_company;
    // Tests: called before each step of the swap (0, 1, ...); a throw there
    // is a failure midway.
    std::function<void(int step)> before_rename;
    // Tests: called between a step's two renames (its live file moved aside,
    // the new one not yet in).
    std::function<void(int step)> between_renames;
    // Tests: called once every rename is done, before the journal records the
    // swap as done (false) and after (true).
    std::function<void(bool recorded)> swapped;
};

// What a restore puts into the prepared company file besides the books' own
// audit row. The program around the books registers its steps once (the
// society keeps what belongs to this installation and records the restore in
// its own audit log); they run on the thread that completes a restore, while
// the company is still open with its writes held, before anything live is
// touched. A step writes into `prepared` only; a throw refuses the restore
// and nothing is changed.
struct RestoreInto {
    QString prepared;    // the set's company file, prepared beside the live one
    QString live;        // the live company file it replaces
    qint64 company_id = 0;
    Actor actor;         // who restores
    QString backup;      // the chosen set's company file
    QString safety_copy; // the safety copy's company file
};
using RestoreStep = std::function<void(const RestoreInto&)>;
// A second registration under the same name replaces the first.
void register_restore_step(const QString& name, RestoreStep step);

// What the open of a company found of a restore cut off by a crash.
enum class RestoreRecovery {
    nothing,     // no restore was cut off
    undone,      // the live files are back as they were before it
    finished,    // the swap had been done: the restored files stay
    left_behind, // only prepared or old copies were left, and they went
};

// Settles what a restore of the company file `db_path` (`slug`; documents
// and inbox as CompanyFiles places them under `data_root`) left when the
// program ended during it: with its journal, finishes a swap that was done
// or undoes it; then removes the prepared and old copies. Call before
// anything reads the company's files. Throws UserError when a restore of it
// is under way at this moment or its files cannot be put right (nothing more
// is touched then).
RestoreRecovery settle_interrupted_restore(const QString& db_path, const QString& slug, const QString& data_root);
// A company whose restore, cut off, could not be settled (the picker shows
// it with the sentence, whether or not its company file is in place).
struct UnsettledRestore {
    QString slug;
    QString sentence;
    // The journal cannot be followed at all: keep_restore_journal_aside is
    // the way on.
    bool unreadable_journal = false;
};
// The same for every company of the companies folder (the picker, before it
// lists them); a company that cannot be settled is left as it is, and named.
std::vector<UnsettledRestore> settle_interrupted_restores(const QString& companies_folder, const QString& data_root);

// The way on from a journal that cannot be followed: the journal is kept
// beside the company file as "<slug>.db.restore-journal.unreadable" (a
// number added when that name is taken) for a person to look at, and the
// files are settled as they stand, as after a restore cut off before it
// wrote its journal: a live file that is missing gets its old copy back,
// the other copies go. Returns the name the journal is kept under. Throws
// UserError when a restore of the company is under way at this moment.
QString keep_restore_journal_aside(const QString& db_path, const QString& slug, const QString& data_root);

// Removes the sets in `folder` that were cut off while they were made (an
// empty company file, or ".part" files), every file of each; with a prefix,
// only the sets whose names begin with it and "_". Skipped while a set is
// being made into the folder.
void remove_unfinished_sets(const QString& folder, const QString& prefix = QString());
// At start: the default and the safety copies' folders.
void remove_unfinished_sets(const Locations& where);
// At start, before any company is opened: the unfinished sets go, and each
// company keeps its newest SAFETY_COPIES_KEPT safety copies (a restore cut
// off before it pruned leaves more). A company that a restore cut off left
// files of, to be settled when it is opened, keeps all of its copies until
// the next start; nothing is pruned while a restore is under way in another
// running copy of the program (it holds `companies_folder`).
void tidy_backups_at_start(const Locations& where, const QString& companies_folder);

// A restore whose set passed its checks, whose safety copy is made and whose
// new files stand ready beside the live ones; nothing live is touched yet.
// Let go before it is put in place, it removes what it prepared and the
// safety copy.
class PreparedRestore {
public:
    PreparedRestore() = default;
    PreparedRestore(PreparedRestore&& other) noexcept { *this = std::move(other); }
    PreparedRestore& operator=(PreparedRestore&& other) noexcept;
    PreparedRestore(const PreparedRestore&) = delete;
    PreparedRestore& operator=(const PreparedRestore&) = delete;
    ~PreparedRestore() { drop(true); }

    // The safety copy's company file.
    const QString& safety_copy() const { return safety_.db_file; }

private:
    friend class BackupManager;
    void drop(bool with_safety);
    // The company may be written to again, and other restores may run.
    void release()
    {
        hold_.reset();
        lock_.reset();
        company_.reset();
    }

    // Held from before the safety copy until the restore is over.
    std::shared_ptr<FolderLock> lock_;
    std::shared_ptr<WriteHold> hold_;
    // No other running program has the company meanwhile.
    std::shared_ptr<const CompanyHold> company_;

    QString chosen_;
    BackupSet safety_;
    QString safety_dir_;
    QStringList prepared_;
    bool has_store_ = false;
    bool has_zip_ = false;
    bool has_intent_ = false;
    bool settled_ = true;
};

class BackupManager {
public:
    // `actor` is who backs up and restores; `locations` default to the
    // per-user data folder.
    BackupManager(QString db_path, QString company_slug, Actor actor = Actor::books_owner(),
                  std::optional<Locations> locations = std::nullopt);

    const QString& db_path() const { return db_path_; }
    const QString& company_slug() const { return slug_; }
    const Locations& locations() const { return locations_; }
    const Actor& actor() const { return actor_; }
    bool can_backup() const;
    bool can_restore() const;

    // The local clock (tests put a fake one in).
    void set_clock(std::function<QDateTime()> now) { now_ = std::move(now); }
    QDateTime now() const { return now_(); }
    // The bytes free on the disk that holds a folder (tests put a fake one in).
    void set_free_space(std::function<qint64(const QString& folder)> free) { free_space_ = std::move(free); }

    // ---- worker side
    // Makes a set in `dest_dir` (the default folder when empty) and returns it;
    // touches no log. Thread-safe. Throws UserError, CopyCancelled.
    BackupSet make_copy(const QString& dest_dir, const CancelToken& token = {}) const;

    // ---- GUI thread
    // Adds the set to the log (read afresh, so other windows' entries stay),
    // prunes the oldest set of the default folder beyond MAX_BACKUPS when the
    // set went there by default, and saves the log. Returns the company file.
    QString record(const BackupSet& set, bool default_folder);
    // make_copy and record in one call.
    QString create_backup(const QString& dest_dir = QString());

    // Checks the set of `backup_path`, makes a safety copy of the current set,
    // closes the company through the hooks and puts the set in place; undone
    // when it fails midway (and by the next open when the program ends
    // midway). From before the safety copy until the swap is done, every
    // write to the company file and its store is refused with a sentence. The live store file and unfinished-posting record
    // go when the set has none: they belong to the books being replaced (the
    // safety copy keeps them). Writes an audit row into the restored file for
    // company `company_id`. Returns the safety copy's company file. Throws
    // UserError ("Backup not found: " + path for a missing file).
    QString restore_backup(const QString& backup_path, qint64 company_id, const RestoreHooks& hooks = {});
    // restore_backup in two steps. The slow first one (checks, safety copy,
    // the new files prepared) is thread-safe and touches nothing live; the
    // hold on writes lasts as long as the PreparedRestore, or until it is put
    // in place. A company open in another running copy of the program is
    // refused before anything is copied. Throws UserError, CopyCancelled.
    PreparedRestore prepare_restore(const QString& backup_path, const CancelToken& token = {}) const;
    // The second on the GUI thread: runs the registered restore steps, closes
    // the company through the hooks and puts the prepared set in place,
    // undone when it fails midway; then keeps the company's newest
    // SAFETY_COPIES_KEPT safety copies and removes older ones. Returns the
    // safety copy's company file. Throws UserError.
    QString complete_restore(PreparedRestore& prepared, qint64 company_id, const RestoreHooks& hooks = {});

    // Newest first.
    QVector<BackupEntry> list_backups() const;
    bool needs_reminder() const;
    int days_since_backup() const;
    QString last_backup_display() const;
    // The newest entry's time stamp; "" when there is none.
    QString last_backup_timestamp() const;

private:
    using Log = std::vector<std::pair<QString, QVector<BackupEntry>>>;
    Log load_log() const;
    void save_log(const Log& log) const;
    QVector<BackupEntry>& company_log(Log& log) const;
    // `writes_held`: the caller holds every write to the company, so the
    // store's write lock is not needed (and could not be taken).
    BackupSet make_set(const QString& folder, const QString& prefix, const CancelToken& token, bool writes_held = false) const;
    void prune(QVector<BackupEntry>& entries) const;

    QString db_path_;
    QString slug_;
    Actor actor_;
    Locations locations_;
    std::function<QDateTime()> now_;
    std::function<qint64(const QString&)> free_space_;
    Log log_;
    // Entries this manager added whose save failed: they reach the file with
    // the next save.
    QVector<BackupEntry> unsaved_;
};

} // namespace backup
