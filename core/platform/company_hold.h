#pragma once
// One running program per company. While a copy of the program has a company
// open it holds an operating-system lock (flock) on "<company file>.lock"
// beside the file: the lock goes with the process, so a copy that was killed
// holds nothing, whatever it left on disk. The file itself only tells another
// copy, refused, where the company is open (process, computer, user, since
// when). A clean release removes it.
//
// Within one process every window, company switch and restore of the same
// file shares one hold, which lasts until the last of them lets it go.

#include <QString>

#include <memory>

class CompanyHold {
public:
    // This process's hold on the company file `db_path` (taken now, or the one
    // already held here). Throws CompanyFileError: Kind::open_elsewhere with
    // a sentence saying where the company is open when another process holds
    // it; read_only or unreadable when the lock file cannot be made.
    static std::shared_ptr<const CompanyHold> take(const QString& db_path);
    // Whether this process holds the company file now.
    static bool held_here(const QString& db_path);
    // The lock file of a company file.
    static QString lock_file_of(const QString& db_path);

    ~CompanyHold();
    CompanyHold(const CompanyHold&) = delete;
    CompanyHold& operator=(const CompanyHold&) = delete;

    const QString& db_path() const { return db_path_; }

private:
    CompanyHold(QString db_path, int fd, long long owner);
    QString db_path_;
    int fd_ = -1;
    long long owner_ = 0; // the process that took it: a forked child never lets it go
};
