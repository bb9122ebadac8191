#pragma once
// For a write of many pages whose copy from the write-ahead log into the file
// should not fall on the writer. SQLite's automatic checkpoint runs inside
// the commit that takes the log past its mark, on the caller's time; while
// one of these lives, commits on the calling thread's connection leave the
// log as it is. When it goes, that connection's automatic checkpoint is back,
// and a passive checkpoint of the file is handed to a background thread: it
// copies what no reader still needs, waits for nobody and blocks no one. A
// crash before it runs loses nothing (the log holds every commit and the next
// open reads it); what it could not copy, the next commit past the mark on
// any connection copies, so the log never stays long.

#include "core/platform/database.h"

class DeferredCheckpoint {
public:
    explicit DeferredCheckpoint(const Database& db);
    ~DeferredCheckpoint();
    DeferredCheckpoint(const DeferredCheckpoint&) = delete;
    DeferredCheckpoint& operator=(const DeferredCheckpoint&) = delete;

    // Returns once no checkpoint handed over for the file is waiting or
    // running. Closing every connection to a file and holding it for a
    // restore wait for this first.
    static void wait_for(const QString& path);

private:
    Connection& conn_;
    int pages_; // the connection's mark before
};
