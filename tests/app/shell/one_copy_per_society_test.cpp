// One running program per society, tried with a real second copy of the
// program (tests/support/second_copy_main.cpp): a process of its own that
// opens the society through the picker and holds it until it is killed as
// kill -9 kills.

#include "app/services/society/society_books.h"
#include "app/shell/company_dialog.h"
#include "core/backup/backup_manager.h"
#include "core/platform/company_hold.h"
#include "core/platform/paths.h"
#include "tests/support/widget_test.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// A second copy of the program, on the test's data and configuration folders.
class SecondCopy {
public:
    // Returns only once the child has reported or the waits have run out, so a test can ask
    // holds() straight after construction without racing the child's start.
    explicit SecondCopy(const QString& slug)
    {
        process_.setProgram(QStringLiteral(SECOND_COPY_EXE));
        process_.setArguments({QStringLiteral("open"), slug});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(60000)) << process_.errorString().toStdString();
        // Its first line says how its open went.
        const QDeadlineTimer deadline(60000);
        // A whole line is awaited, as one read may bring only part of it. The loop also ends when
        // the child exits, since no line can follow then. The floor of 1 ms keeps the wait from
        // becoming a bare poll if the deadline runs out between the check and the call.
        while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
            process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        first_line_ = QString::fromUtf8(process_.readLine()).trimmed();
        // Nothing came while the child was running: its end is awaited and whatever it wrote is
        // taken, so a failing test can still print it.
        if (first_line_.isEmpty()) {
            process_.waitForFinished(60000);
            first_line_ = QString::fromUtf8(process_.readAllStandardOutput()).trimmed();
        }
    }
    ~SecondCopy() { kill(); }
    SecondCopy(const SecondCopy&) = delete;
    SecondCopy& operator=(const SecondCopy&) = delete;

    // Both halves count: a child that said "open" and has since ended no longer has the society.
    bool holds() const { return first_line_ == QLatin1String("open") && process_.state() == QProcess::Running; }
    const QString& first_line() const { return first_line_; }
    // QProcess gives 0 as the id of a process that has ended, so the first non-zero id is kept for
    // later calls.
    qint64 pid() const { return pid_ ? pid_ : (pid_ = process_.processId()); }
    // Ended as a kill ends a program: no clean-up of any kind.
    void kill()
    {
        // Stores the id while the process can still give it; after the kill it would be 0.
        pid();
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        // The kill is only a request. Waiting for the end means the process is gone when this
        // returns, so the caller may open the society at once.
        process_.waitForFinished(60000);
    }

private:
    QProcess process_;
    QString first_line_;
    mutable qint64 pid_ = 0;
};

// Collects the dialog's messages as text; a real message box would wait for a click that no one
// makes in a test.
class Picker : public CompanyDialog {
public:
    QStringList messages;

    // Chooses the society and presses Open, as the user does.
    bool open(const QString& slug)
    {
        // Each attempt starts with an empty list, so the messages found afterwards belong to the
        // last open() alone.
        messages.clear();
        // -1 stands for both a missing combo box and a slug that isn't listed; either fails the
        // test and returns before anything is clicked.
        const int index = company_combo() ? company_combo()->findData(slug) : -1;
        EXPECT_GE(index, 0) << slug.toStdString();
        if (index < 0)
            return false;
        company_combo()->setCurrentIndex(index);
        open_button()->click();
        return selected_db().has_value();
    }

protected:
    void show_message(QMessageBox::Icon, const QString&, const QString& text) override { messages << text; }
};

// A file that can't be opened gives an empty array, which no real digest equals: even an empty
// file hashes to 32 bytes.
QByteArray digest_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

class OneCopyPerSociety : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        const Database db(slug);
        company_id = add_company(db, QStringLiteral("Green Park"));
        // Without this the test's own connections could still be on the file when another process
        // opens it.
        db.close_all();
    }
    QString db_path() const { return Database(slug).path(); }

    const QString slug = QStringLiteral("green_park");
    qint64 company_id = 0;
};

} // namespace

TEST_F(OneCopyPerSociety, ASecondCopyIsRefusedWithWhereItIsOpenUntilTheFirstIsKilled)
{
    SecondCopy first(slug);
    ASSERT_TRUE(first.holds()) << first.first_line().toStdString();

    Picker picker;
    EXPECT_FALSE(picker.open(slug));
    ASSERT_EQ(picker.messages.size(), 1);
    // Refers into picker.messages, which the next open() clears, so it may be read only before
    // that call.
    const QString& refusal = picker.messages.front();
    EXPECT_TRUE(refusal.contains(QStringLiteral("is open in another copy of"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("on this computer (process %1").arg(first.pid()))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(db_path()))) << refusal.toStdString();
    // The refused attempt must not leave this process marked as the holder.
    EXPECT_FALSE(CompanyHold::held_here(db_path()));

    // The operating system lets go of a killed copy's lock, whatever it left on disk.
    first.kill();
    // The file outlives the killed process, yet the open below succeeds: the file's presence alone
    // doesn't mean the society is held.
    EXPECT_TRUE(QFile::exists(CompanyHold::lock_file_of(db_path())));
    EXPECT_TRUE(picker.open(slug)) << picker.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(CompanyHold::held_here(db_path()));
    EXPECT_EQ(picker.selected_cid(), company_id);
}

TEST_F(OneCopyPerSociety, ASocietyOpenHereRefusesTheNextCopyAndLetsItInOnceClosed)
{
    {
        // The block bounds the picker's life: its destruction at the closing brace lets go of the
        // society, which the checks after the block rely on.
        Picker picker;
        ASSERT_TRUE(picker.open(slug)) << picker.messages.join(QLatin1Char('\n')).toStdString();
        const SecondCopy second(slug);
        EXPECT_FALSE(second.holds());
        EXPECT_TRUE(second.first_line().startsWith(QStringLiteral("refused: ")));
        // The id expected here is that of the test process itself, as this time it is the holder
        // and the child is the one refused.
        EXPECT_TRUE(second.first_line().contains(
            QStringLiteral("on this computer (process %1").arg(QCoreApplication::applicationPid())))
            << second.first_line().toStdString();
    }
    // Let go cleanly, the hold leaves nothing behind.
    EXPECT_FALSE(CompanyHold::held_here(db_path()));
    EXPECT_FALSE(QFile::exists(CompanyHold::lock_file_of(db_path())));
    const SecondCopy third(slug);
    EXPECT_TRUE(third.holds()) << third.first_line().toStdString();
}

TEST_F(OneCopyPerSociety, ARestoreIsRefusedWhileAnotherCopyHasTheSociety)
{
    const backup::Locations where{env.data_dir()};
    backup::BackupManager manager(db_path(), slug, Actor::books_owner(), where);
    const QString set = manager.create_backup();
    {
        const Database db(slug);
        // Makes the live books differ from the backup: the set says "Green Park", the live file
        // "Green Park Phase 2", so the name read at the end tells which one is in place.
        db.execute(QStringLiteral("UPDATE companies SET name = 'Green Park Phase 2' WHERE id = ?"), {company_id});
        db.commit();
        db.close_all();
    }
    // Taken before the other copy starts, so the later comparison covers that copy's open as well
    // as the refused restore.
    const QByteArray live_before = digest_of(db_path());

    SecondCopy other(slug);
    ASSERT_TRUE(other.holds()) << other.first_line().toStdString();
    const QString refusal = user_error_of([&] { manager.restore_backup(set, company_id); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("is open in another copy of"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("process %1").arg(other.pid()))) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("Nothing was changed."))) << refusal.toStdString();
    // Not a byte of the live file moved, and no safety copy was made.
    EXPECT_EQ(digest_of(db_path()), live_before);
    // A safety folder that was never created lists as empty too, so the check holds either way.
    EXPECT_TRUE(QDir(where.safety_dir()).entryList(QDir::Files).isEmpty());

    other.kill();
    // The same manager and set as in the refused attempt: only the other copy's end has changed in
    // between.
    EXPECT_FALSE(manager.restore_backup(set, company_id).isEmpty());
    const Database restored(slug);
    EXPECT_EQ(restored.execute(QStringLiteral("SELECT name FROM companies WHERE id = ?"), {company_id}).scalar().toString(),
              QStringLiteral("Green Park"));
}
