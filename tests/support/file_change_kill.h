#pragma once
// Work killed as kill -9 kills it, just before one of its file changes.
//
// A program that links file_change_kill.cpp holds its own definitions of the
// C library's calls that change what is on the disk: a file or folder
// created, truncated, renamed, linked or removed (writes into a file that
// exists are not counted: a kill between two of them leaves what a kill
// before the next change leaves, as far as names and sizes go). Every
// library of the program (SQLite, Qt, the C++ library) reaches them. In a
// child process armed with arm(n) they count the changes it makes and, at
// the n-th, send the process SIGKILL before the call is made: no destructor,
// rollback or clean-up of any kind runs, and the parent sees a real kill.
// Unarmed (the parent, and a child before arm() or after disarm()), the
// calls go straight through.

#include <QByteArray>

#include <functional>

namespace file_change_kill {

enum class Outcome { killed, finished, failed };

struct Run {
    Outcome outcome = Outcome::failed;
    QByteArray said; // what the work returned, when it finished
    long changes = 0; // file changes it made (all of them, when it finished)
};

// Runs `work` in a child process killed before the `at`-th file change it
// makes once armed (0: never killed). What the work returns is handed back;
// an exception ends the child as failed, with its text on stderr.
Run run_killed_before(long at, const std::function<QByteArray()>& work);

// In the work: file changes count from here on...
void arm();
// ...and no longer from here (what the work checks afterwards is no part of it).
void disarm();

} // namespace file_change_kill
