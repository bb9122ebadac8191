#pragma once
// The virtual machine steps of every statement this thread's connection to
// a company file runs while a VmSteps lives: a measure of work that does
// not hang on the machine's speed.

#include "core/platform/database.h"

#include <sqlite3.h>

#include <cstring>

class VmSteps {
public:
    explicit VmSteps(const Database& db) : handle_(db.connect().handle())
    {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &VmSteps::on_trace, this);
    }
    ~VmSteps() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    VmSteps(const VmSteps&) = delete;
    VmSteps& operator=(const VmSteps&) = delete;
    qint64 steps() const { return steps_; }

private:
    static int on_trace(unsigned what, void* self, void* stmt, void* text)
    {
        auto* s = static_cast<sqlite3_stmt*>(stmt);
        if (what == SQLITE_TRACE_STMT) {
            // A cached statement's count starts again with each run; a
            // trigger's sub-statement ("--" text) runs inside its statement.
            if (std::strncmp(static_cast<const char*>(text), "--", 2) != 0)
                sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
        } else {
            static_cast<VmSteps*>(self)->steps_ += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
        }
        return 0;
    }
    sqlite3* handle_;
    qint64 steps_ = 0;
};
