// The document inbox's store: taking 1,000 scanned files of 200 KB each in
// from the watched folder (hash, move, row), and listing a queue of 10,000
// documents, which every refresh of the inbox page does; then that refresh
// itself, through the page (offscreen).
//
//   bench_inbox [RUNS]   (best of RUNS, default 3)
//
// Targets: the scan under 10 s; the page's refresh under 300 ms.

#include "core/books/account_tree.h"
#include "core/inbox/doc_inbox.h"
#include "core/platform/database.h"
#include "core/reports/reports_engine.h"
#include "ui/inbox/document_inbox_page.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QTableWidget>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Times three things in turn: taking files in from the incoming folder, listing a long queue, and
// refreshing the page that shows it. Each scan run gets its own database and a new set of files,
// while the listing and the page share one database filled directly with rows. Every run's result
// is checked against the expected count, and a mismatch ends the program with exit code 1. Times
// over target are only marked OVER.
constexpr int FILES = 1000;
constexpr int FILE_BYTES = 200 * 1024;
constexpr int QUEUE = 10000;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// FILES distinct files, settled (changed a minute ago).
void drop_files(const QString& folder, int run)
{
    QByteArray body(FILE_BYTES, '\0');
    // The pattern shifts with the run number, so the bodies of successive runs differ too.
    for (int i = 0; i < FILE_BYTES; ++i)
        body[i] = char((i * 31 + run) % 251);
    for (int n = 0; n < FILES; ++n) {
        QFile f(QStringLiteral("%1/scan %2.pdf").arg(folder).arg(n, 4, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        // The tag, such as 0/17 for file 17 of run 0, overwrites the first bytes. It makes each
        // file's content, and so its hash, distinct, while the size stays at exactly FILE_BYTES.
        const QByteArray tag = QByteArray::number(run) + '/' + QByteArray::number(n);
        f.write(tag);
        f.write(body.constData() + tag.size(), FILE_BYTES - tag.size());
        // Buffered bytes must reach the file before its time is set back, or the later write on
        // closing would make it look freshly changed.
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    // Set before anything opens a database, so the benchmark works in the temporary folder.
    qputenv("ACCTARSK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("ACCTARSK_CONFIG_DIR", tmp.filePath(QStringLiteral("config")).toUtf8());
    // A platform chosen by the caller is kept. It has to be settled before QApplication is built,
    // which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::set_theme_mode(QStringLiteral("light"));

    Actor clerk = Actor::books_owner();
    double best_scan = 1e300;
    for (int run = 0; run < runs; ++run) {
        const Database db(QStringLiteral("bench_inbox_%1").arg(run));
        db.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Bench')"));
        db.commit();
        inbox::DocInbox box(db, 1, clerk);
        drop_files(box.incoming_dir(), run);
        // The clock starts after the files are written, so only the scan is measured.
        const auto t0 = std::chrono::steady_clock::now();
        const int taken = box.scan_incoming();
        best_scan = std::min(best_scan, seconds_since(t0));
        // A short count would mean less work was timed, so the figure is not reported.
        if (taken != FILES) {
            std::fprintf(stderr, "scan took in %d of %d files\n", taken, FILES);
            return 1;
        }
    }
    std::printf("scan_incoming %d files of %d KB: best of %d %.2f s (target < 10 s)%s\n", FILES, FILE_BYTES / 1024, runs,
                best_scan, best_scan < 10 ? "" : "  OVER");

    const Database db(QStringLiteral("bench_inbox_queue"));
    db.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Bench')"));
    db.commit();
    {
        Transaction tx(db);
        // The rows name stored files that are never created; only the table matters here. Arrivals
        // are a minute apart, from 2026-01-01 00:00:00 to 2026-01-07 22:39:00 for n = 9999. Every
        // third row is POSTED, which leaves 6,666 of 10,000 pending. The hash is n padded with
        // zeros to 64 digits, so no two rows share one.
        for (int n = 0; n < QUEUE; ++n)
            tx.execute(QStringLiteral("INSERT INTO inbox_documents (company_id, source, orig_name, stored_name, "
                                      "stored_path, file_hash, arrived_at, status) VALUES (1, 'SCAN', ?, ?, ?, ?, ?, ?)"),
                       {QStringLiteral("scan %1.pdf").arg(n), QStringLiteral("2026-06-06 scan %1.pdf").arg(n),
                        QStringLiteral("/store/2026-06-06 scan %1.pdf").arg(n), QStringLiteral("%1").arg(n, 64, 10, QLatin1Char('0')),
                        QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(n * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        n % 3 == 0 ? QStringLiteral("POSTED") : QStringLiteral("PENDING")});
        tx.commit();
    }
    const inbox::DocInbox queue(db, 1, clerk);
    double best_list = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const QList<inbox::InboxDocument> docs = queue.list();
        // Counted inside the timed span, so the figure covers both calls together.
        const int pending = queue.pending_count();
        best_list = std::min(best_list, seconds_since(t0));
        if (docs.size() != QUEUE || pending == 0)
            return 1;
    }
    std::printf("list + pending_count of %d documents: best of %d %.3f s\n", QUEUE, runs, best_list);

    DocumentInboxPage page(CompanySession(db, 1, {}, {}, clerk));
    page.resize(1300, 800);
    page.parts().queue->selectRow(QUEUE / 2); // a document shown, kept selected by each refresh
    double best_refresh = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        // The page is never shown and no events are processed here, so the time is that of the
        // call alone, without painting.
        page.refresh();
        best_refresh = std::min(best_refresh, seconds_since(t0));
        if (page.parts().queue->row_count() != QUEUE)
            return 1;
    }
    std::printf("inbox page refresh of %d documents: best of %d %.3f s (target < 0.3 s)%s\n", QUEUE, runs,
                best_refresh, best_refresh < 0.3 ? "" : "  OVER");
    return 0;
}
