// A restore killed before any one of its file changes, then the recovery at
// the next start killed before any one of its own, then the recovery after
// that too, each a real kill of a child process: once a recovery runs
// through, the start as the program makes it (the picker's listing, then its
// Open) finds the society one whole set, as it was or as the backup holds
// it, and nothing the restore made is left (its check's temporary folder
// included).

#include "app/services/society/society_books.h"
#include "app/shell/company_dialog.h"
#include "core/backup/backup_manager.h"
#include "core/platform/company_hold.h"
#include "core/platform/own_temp_folder.h"
#include "core/platform/paths.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/backup_company.h"
#include "tests/support/file_change_kill.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

namespace {

using file_change_kill::Outcome;

const QString SLUG = QStringLiteral("green_park");

// The picker as the program shows it, its message boxes written down
// instead of shown.
class QuietPicker : public CompanyDialog {
public:
    QStringList said;

protected:
    void show_message(QMessageBox::Icon, const QString&, const QString& text) override { said << text; }
};

// ---------------------------------------------------------------- the disk

// One file or folder of a tree as it is on the disk, with the disk's own
// marks of a file, so that a file nothing touched is not read again.
struct Entry {
    bool folder = false;
    QByteArray bytes;
    size_t hash = 0;
    quint32 mode = 0;
    qint64 ino = 0;
    qint64 mtime = 0;
};
using Tree = std::map<QString, Entry>;

struct stat stat_of(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void mark(Entry& e, const struct stat& st)
{
    e.mode = st.st_mode & 07777;
    e.ino = qint64(st.st_ino);
    e.mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Everything below `root`; files whose marks are those of `known` keep its bytes.
Tree take_tree(const QString& root, const Tree& known)
{
    Tree out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = stat_of(path);
        Entry e;
        e.folder = S_ISDIR(st.st_mode);
        mark(e, st);
        if (!e.folder) {
            const auto k = known.find(path.mid(root.size() + 1));
            if (k != known.end() && !k->second.folder && k->second.ino == e.ino && k->second.mtime == e.mtime
                && k->second.bytes.size() == qsizetype(st.st_size)) {
                e.bytes = k->second.bytes;
                e.hash = k->second.hash;
            } else {
                QFile f(path);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
                e.bytes = f.readAll();
                e.hash = qHash(e.bytes);
            }
        }
        out.emplace(path.mid(root.size() + 1), std::move(e));
    }
    return out;
}

// Makes the disk (now `disk`) hold `wanted`; returns what it holds then.
Tree put_tree(const QString& root, const Tree& disk, const Tree& wanted)
{
    for (auto it = disk.rbegin(); it != disk.rend(); ++it) {
        const auto w = wanted.find(it->first);
        if (w != wanted.end() && w->second.folder == it->second.folder)
            continue;
        const QString path = root + QLatin1Char('/') + it->first;
        if (it->second.folder)
            QDir().rmdir(path);
        else
            QFile::remove(path);
    }
    Tree out;
    for (const auto& [rel, e] : wanted) {
        const QString path = root + QLatin1Char('/') + rel;
        const auto d = disk.find(rel);
        Entry now = e;
        if (e.folder) {
            QDir().mkdir(path);
        } else if (d == disk.end() || d->second.folder || d->second.bytes != e.bytes) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
            f.write(e.bytes);
        }
        ::chmod(QFile::encodeName(path).constData(), e.mode);
        mark(now, stat_of(path));
        out.emplace(rel, std::move(now));
    }
    return out;
}

// The temporary folder of the rounds' processes, inside the tree: what a
// kill leaves there is part of what the next start finds.
const QString TEMP_FOLDER = QStringLiteral("tmp");

// `unweighed`: files whose bytes are no part of the state (their being
// there is). The temporary folder's entries are named by their process and
// at random, and no part of the company: they weigh nothing (each start
// removes what ended runs left there, and the verdict looks).
size_t digest_of_tree(const Tree& t, const QString& unweighed)
{
    size_t h = 0;
    for (const auto& [rel, e] : t) {
        if (rel.startsWith(TEMP_FOLDER + QLatin1Char('/')))
            continue;
        h = qHashMulti(h, rel, e.folder, e.mode, rel == unweighed ? size_t(0) : e.hash);
    }
    return h;
}

// ---------------------------------------------------------------- in a child

QString read_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

QString integrity_of(const QString& path)
{
    sqlite3* h = nullptr;
    QString out = QStringLiteral("(cannot be opened)");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

// Whose each part of the society is: "today" (as it was before the restore),
// "backup", or what it is instead.
QJsonObject whose_parts()
{
    const QString companies = paths::companies_dir();
    const QString db = companies + QLatin1Char('/') + SLUG + QStringLiteral(".db");
    const auto one = [](bool today, bool backup, const QString& what) {
        return today ? QStringLiteral("today") : backup ? QStringLiteral("backup") : what;
    };
    if (!QFileInfo::exists(db))
        return {{QStringLiteral("books"), QStringLiteral("company file missing")}};
    const qint64 today_books = voucher_count(db, QStringLiteral("narration = 'today'"));
    const qint64 backup_books = voucher_count(db, QStringLiteral("narration = 'backup'"));
    const QStringList stock = store_categories_of(companies + QLatin1Char('/') + SLUG + QStringLiteral("_store.db"));
    const bool intent = QFileInfo::exists(companies + QLatin1Char('/') + SLUG + QStringLiteral("_store.pending"));
    const QString documents = companies + QStringLiteral("/documents/") + SLUG;
    const QString deed = read_text(documents + QStringLiteral("/deed.pdf"));
    const QString bill = read_text(paths::user_data_dir() + QStringLiteral("/inbox/") + SLUG + QStringLiteral("/incoming/bill.png"));
    return {
        {QStringLiteral("books"), one(today_books > 0, today_books == 0 && backup_books > 0,
                                      QStringLiteral("books with %1 vouchers of the backup's").arg(backup_books))},
        {QStringLiteral("store"), one(stock.contains(QStringLiteral("today")), stock == QStringList{QStringLiteral("backup")},
                                      QStringLiteral("store of ") + stock.join(QLatin1Char(',')))},
        {QStringLiteral("unfinished posting"), intent ? QStringLiteral("today") : QStringLiteral("backup")},
        {QStringLiteral("documents"), one(deed == QLatin1String("today") && QFileInfo::exists(documents + QStringLiteral("/new.pdf")),
                                          deed == QLatin1String("backup"), QStringLiteral("documents with deed ") + deed)},
        {QStringLiteral("inbox"),
         one(bill == QLatin1String("today"), bill == QLatin1String("backup"), QStringLiteral("inbox with bill ") + bill)},
        {QStringLiteral("books integrity"), integrity_of(db)},
        {QStringLiteral("store integrity"), QFileInfo::exists(companies + QLatin1Char('/') + SLUG + QStringLiteral("_store.db"))
                                                ? integrity_of(companies + QLatin1Char('/') + SLUG + QStringLiteral("_store.db"))
                                                : QStringLiteral("(missing)")},
    };
}

// What a restore leaves that no open may keep: its prepared and old copies
// (with their SQLite journals), its journal and the journal's temporaries,
// sets cut off while they were made, and the temporary folders of runs that
// have ended (its check's reference company file).
QStringList leftovers()
{
    QStringList out;
    const QString root = paths::user_data_dir();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = p.mid(root.size() + 1);
        const QString name = QFileInfo(p).fileName();
        if (name.contains(QLatin1String(".restore-")) || name.contains(QLatin1String(".part"))
            || (rel.startsWith(TEMP_FOLDER + QLatin1Char('/')) && rel.count(QLatin1Char('/')) == 1))
            out << rel;
    }
    return out;
}

// The safety copies in the safety folder that hold today's books.
int safety_copies_of_today()
{
    int n = 0;
    const QDir dir(backup::Locations::standard().safety_dir());
    for (const QString& f : dir.entryList({SLUG + QStringLiteral("_pre_restore_*.db")}, QDir::Files))
        if (voucher_count(dir.filePath(f), QStringLiteral("narration = 'today'")) > 0
            && store_categories_of(backup::store_file_of_set(dir.filePath(f))).contains(QStringLiteral("today")))
            ++n;
    return n;
}

// What the program does at start before its picker: the sweep of backups
// and restores cut off, and of the temporary folders of ended runs.
void tidy_as_the_program_does()
{
    backup::tidy_backups_at_start(backup::Locations::standard(), paths::companies_dir());
    remove_left_temp_folders();
}

// The recovery at the next start of the program: the sweep, then what the
// picker does before it lists the societies.
void recover_as_the_program_does()
{
    file_change_kill::arm();
    tidy_as_the_program_does();
    backup::settle_interrupted_restores(paths::companies_dir(), paths::user_data_dir());
    file_change_kill::disarm();
}

// The next start of the program up to the society it opens (the recovery,
// the picker's listing, its Open), and what it found there.
QJsonObject open_as_the_program_does()
{
    tidy_as_the_program_does();
    QuietPicker picker;
    const int index = picker.company_combo() ? picker.company_combo()->findData(SLUG) : -1;
    if (index >= 0) {
        picker.company_combo()->setCurrentIndex(index);
        picker.open_existing();
    }
    const bool opened = picker.result() == QDialog::Accepted && picker.selected_db();
    if (picker.selected_db())
        picker.selected_db()->close_all();
    QJsonObject out = whose_parts();
    out.insert(QStringLiteral("listed"), index >= 0);
    out.insert(QStringLiteral("opened"), opened);
    out.insert(QStringLiteral("said"), QJsonArray::fromStringList(picker.said));
    out.insert(QStringLiteral("leftovers"), QJsonArray::fromStringList(leftovers()));
    out.insert(QStringLiteral("safety copies of today"), safety_copies_of_today());
    return out;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// A child's log lines would fill the test's output a thousand times over.
void quiet_child() { qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}); }

// ---------------------------------------------------------------- the rounds

class RestoreKillTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        {
            // The picker's pictures and fonts are loaded once here rather
            // than in every child...
            QuietPicker warm_up;
        }
        // ...and the threads that drew them go: a child has none of its
        // parent's threads, and would wait on them for ever.
        QThreadPool::globalInstance()->waitForDone();
        // A tiny society: what tells the backup's set from today's is one
        // voucher, one store category, one document and one inbox file.
        BackupCompany company(SLUG);
        company_id = company.company_id;
        const QString inbox = env.data_dir() + QStringLiteral("/inbox/") + SLUG + QStringLiteral("/incoming/bill.png");
        company.pay(100.0, QStringLiteral("backup"));
        company.stock_store(QStringLiteral("backup"));
        write_text(company.documents_dir() + QStringLiteral("/deed.pdf"), "backup");
        write_text(inbox, "backup");
        backup_set = backup::BackupManager(company.db.path(), SLUG).create_backup();

        company.pay(200.0, QStringLiteral("today"));
        company.stock_store(QStringLiteral("today"));
        write_text(company.documents_dir() + QStringLiteral("/deed.pdf"), "today");
        write_text(company.documents_dir() + QStringLiteral("/new.pdf"), "today");
        write_text(inbox, "today");
        // A store posting of today's books left unfinished.
        write_text(company.folder() + QLatin1Char('/') + SLUG + QStringLiteral("_store.pending"), R"({"anchor": {}, "vouchers": []})");
        company.db.close_all();
        // Each child starts as a new program does, with nothing set up.
        Database::forget_setup(company.db.path());
        root = env.data_dir();
        // Which process held the company last, and when, is no part of
        // what an open finds.
        hold_record = QDir(root).relativeFilePath(CompanyHold::lock_file_of(company.db.path()));
        // The children's temporary folders are made in the tree, where a
        // kill leaves them for the next start to find.
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + TEMP_FOLDER));
        temp_dir = std::make_unique<ScopedEnvVar>("TMPDIR", QFile::encodeName(root + QLatin1Char('/') + TEMP_FOLDER));
        disk = take_tree(root, {});
    }

    // The restore, in a child killed before its `at`-th file change; with a
    // failing step, the swap fails before that step's renames and the
    // changes are counted from there: what its undo changes.
    file_change_kill::Run restore_killed_before(long at, int failing_step)
    {
        return file_change_kill::run_killed_before(at, [&] {
            quiet_child();
            // The program has the society open when the restore begins.
            const Database live(SLUG);
            live.connect();
            backup::BackupManager manager(live.path(), SLUG);
            manager.set_clock([] { return QDateTime(QDate(2025, 6, 1), QTime(10, 0)); });
            backup::RestoreHooks hooks;
            hooks.close_company = [&] { live.close_all(); };
            hooks.before_rename = [&](int step) {
                if (step != failing_step)
                    return;
                file_change_kill::arm();
                throw UserError(QStringLiteral("disk pulled out"));
            };
            if (failing_step < 0)
                file_change_kill::arm();
            try {
                manager.restore_backup(backup_set, company_id, hooks);
            } catch (const UserError& e) {
                return e.message().toUtf8();
            }
            return QByteArray("restored");
        });
    }

    // The restore killed before each of its file changes in turn (every
    // `shards`-th of them from the `shard`-th on), each state it leaves
    // recovered with `kills` kills; the first shard recovers the restore run
    // through too. Returns the restore's file changes.
    long restore_killed_everywhere(int failing_step, int kills, int shard = 0, int shards = 1)
    {
        backup_digest = digest_of(backup_set);
        kills_in_all = kills;
        const Tree before = disk;
        const QString restore = failing_step < 0 ? QStringLiteral("restore")
                                                 : QStringLiteral("restore failing before step %1, its undo").arg(failing_step);
        const file_change_kill::Run whole = restore_killed_before(0, failing_step);
        ++rounds;
        EXPECT_EQ(whole.outcome, Outcome::finished) << whole.said.constData();
        disk = take_tree(root, disk);
        if (shard == 0)
            recover_from(disk, kills, restore + QStringLiteral(" run through"));
        for (long at = shard > 0 ? shard : shards; at <= whole.changes; at += shards) {
            disk = put_tree(root, disk, before);
            const file_change_kill::Run run = restore_killed_before(at, failing_step);
            ++rounds;
            EXPECT_NE(run.outcome, Outcome::failed) << "restore killed before change " << at;
            if (run.outcome == Outcome::failed)
                break;
            disk = take_tree(root, disk);
            recover_from(disk, kills, run.outcome == Outcome::finished ? restore + QStringLiteral(" run through")
                                                                         : restore + QStringLiteral(" killed before change %1").arg(at));
        }
        return whole.changes;
    }

    void print_rounds(const char* what, long changes) const
    {
        QStringList sets;
        for (const auto& [set, n] : ended_with)
            sets << QStringLiteral("%1 %2").arg(n).arg(set);
        std::printf("[ kill ] %s of %ld file changes; %ld rounds, one child each; %ld ways through ended in an open "
                    "(%s), %ld more at a state met before; %ld states opened; %ld with the company file missing, %ld with files "
                    "left over\n",
                    what, changes, rounds, ends, qPrintable(sets.join(QStringLiteral(", "))), ends_seen_before, final_opens,
                    company_missing, left_over);
    }

    file_change_kill::Run recovery_killed_before(long at)
    {
        return file_change_kill::run_killed_before(at, [] {
            quiet_child();
            recover_as_the_program_does();
            return QByteArray();
        });
    }

    // What an open run through from `state` finds: one whole set, sound,
    // nothing left. A state opened before is not opened again.
    void judge(const Tree& state, const QString& trail)
    {
        ++ends;
        const size_t digest = digest_of_tree(state, hold_record);
        auto verdict = verdicts.find(digest);
        if (verdict == verdicts.end()) {
            disk = put_tree(root, disk, state);
            const file_change_kill::Run run = file_change_kill::run_killed_before(0, [] {
                quiet_child();
                return compact(open_as_the_program_does());
            });
            ++rounds;
            ++final_opens;
            disk = take_tree(root, disk);
            const QString found = run.outcome == Outcome::finished ? verdict_of(run.said) : QStringLiteral("the open failed in its child");
            verdict = verdicts.emplace(digest, found).first;
        }
        const QString& said = verdict->second;
        if (said == QLatin1String("today") || said == QLatin1String("backup")) {
            ++ended_with[said];
            return;
        }
        ++ended_with[QStringLiteral("wrong")];
        if (said.startsWith(QLatin1String("company file missing")))
            ++company_missing;
        else if (said.contains(QLatin1String("leftovers:")))
            ++left_over;
        if (++faults <= 5)
            ADD_FAILURE() << trail.toStdString() << ": " << said.toStdString();
    }

    // "today" or "backup" for one whole set, sound, with nothing left; else
    // what is wrong.
    QString verdict_of(const QByteArray& said) const
    {
        const QJsonObject found = QJsonDocument::fromJson(said).object();
        const QString books = found.value(QStringLiteral("books")).toString();
        const auto text = [&](const char* key) { return found.value(QLatin1String(key)).toString(); };
        QStringList wrong;
        if (books != QLatin1String("today") && books != QLatin1String("backup"))
            wrong << books;
        if (!found.value(QStringLiteral("opened")).toBool())
            wrong << (found.value(QStringLiteral("listed")).toBool() ? QStringLiteral("not opened") : QStringLiteral("not listed"));
        for (const char* part : {"store", "unfinished posting", "documents", "inbox"})
            if (text(part) != books)
                wrong << QStringLiteral("%1 %2 beside books %3").arg(QLatin1String(part), text(part), books);
        for (const char* part : {"books integrity", "store integrity"})
            if (text(part) != QLatin1String("ok"))
                wrong << QStringLiteral("%1: %2").arg(QLatin1String(part), text(part));
        for (const char* list : {"leftovers", "said"})
            if (!found.value(QLatin1String(list)).toArray().isEmpty())
                wrong << QStringLiteral("%1: %2").arg(QLatin1String(list), QString::fromUtf8(compact(found.value(QLatin1String(list)).toArray())));
        // Kept, the backup's set leaves today's books only in the safety copy.
        if (books == QLatin1String("backup") && found.value(QStringLiteral("safety copies of today")).toInt() < 1)
            wrong << QStringLiteral("no safety copy of today's books");
        if (digest_of(backup_set) != backup_digest)
            wrong << QStringLiteral("the backup itself changed");
        return wrong.isEmpty() ? books : wrong.join(QStringLiteral("; "));
    }

    // The recovery from `state` killed before each of its file changes in
    // turn, until one runs through; each state a kill leaves is recovered
    // the same way while kills are left. Whatever a recovery run through
    // leaves is then opened.
    void recover_killed_everywhere(const Tree state, int kills_left, const QString& trail)
    {
        for (long at = 1;; ++at) {
            disk = put_tree(root, disk, state);
            const file_change_kill::Run run = recovery_killed_before(at);
            ++rounds;
            disk = take_tree(root, disk);
            if (run.outcome == Outcome::failed) {
                ADD_FAILURE() << trail.toStdString() << ": the recovery failed in its child";
                return;
            }
            if (run.outcome == Outcome::finished) {
                judge(disk, trail);
                return;
            }
            recover_from(disk, kills_left - 1,
                         trail + QStringLiteral(", recovery %1 killed before change %2").arg(kills_in_all - kills_left + 1).arg(at));
        }
    }

    void recover_from(const Tree state, int kills_left, const QString& trail)
    {
        // A state met before with as many kills left or more went the same way.
        const size_t digest = digest_of_tree(state, hold_record);
        const auto seen = explored.find(digest);
        if (seen != explored.end() && seen->second >= kills_left) {
            ++ends_seen_before;
            return;
        }
        explored[digest] = kills_left;
        if (kills_left > 0)
            recover_killed_everywhere(state, kills_left, trail);
        else
            judge(state, trail);
    }

    std::unique_ptr<ScopedEnvVar> temp_dir;
    qint64 company_id = 0;
    QString backup_set;
    QByteArray backup_digest;
    QString root;
    QString hold_record;
    Tree disk;
    // States met, with the kills that were left when they were met.
    std::map<size_t, int> explored;
    std::map<size_t, QString> verdicts;
    long rounds = 0;
    long ends = 0;
    long ends_seen_before = 0;
    long final_opens = 0;
    long faults = 0;
    long company_missing = 0;
    long left_over = 0;
    int kills_in_all = 0;
    std::map<QString, long> ended_with;
};

} // namespace

// The restore's file changes are shared out among four tests, each a
// process of its own.
class RestoreKillShareTest : public RestoreKillTest, public testing::WithParamInterface<int> {};

TEST_P(RestoreKillShareTest, KilledAtAnyFileChangeOfTheRestoreAndOfTwoRecoveriesAfterItTheSocietyIsOneWholeSet)
{
    const long changes = restore_killed_everywhere(-1, 2, GetParam(), 4);
    print_rounds(qPrintable(QStringLiteral("a restore (every fourth change from change %1 on)").arg(GetParam() == 0 ? 4 : GetParam())), changes);
    EXPECT_GT(changes, 40);
    EXPECT_EQ(faults, 0);
    EXPECT_GT(ended_with[QStringLiteral("today")], 0);
    EXPECT_GT(ended_with[QStringLiteral("backup")], 0);
}

INSTANTIATE_TEST_SUITE_P(EveryFourthChange, RestoreKillShareTest, testing::Range(0, 4));

// A swap that fails midway is undone at once; that undo killed before any of
// its file changes, and the recovery after it too, still leaves the society
// as it was.
class RestoreUndoKillTest : public RestoreKillTest, public testing::WithParamInterface<int> {};

TEST_P(RestoreUndoKillTest, ARestoreFailingMidwayKilledInItsUndoAndInTheRecoveryAfterItIsUndoneWhole)
{
    const long changes = restore_killed_everywhere(GetParam(), 1);
    print_rounds(qPrintable(QStringLiteral("an undo before step %1").arg(GetParam())), changes);
    EXPECT_GT(changes, 5);
    EXPECT_EQ(faults, 0);
    EXPECT_GT(ended_with[QStringLiteral("today")], 0);
    EXPECT_EQ(ended_with[QStringLiteral("backup")], 0);
}

// Steps: company file, its -wal and -shm, the store's three, its unfinished
// posting, the documents, the inbox.
INSTANTIATE_TEST_SUITE_P(FailingBeforeTheStoreOrTheInbox, RestoreUndoKillTest, testing::Values(3, 8));
