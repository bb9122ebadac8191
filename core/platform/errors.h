#pragma once
// Errors raised by services. A UserError carries the sentence shown to the user.

#include <QString>
#include <QStringList>
#include <stdexcept>

class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A failure reported by SQLite. Services turn the ones a user can cause into a
// UserError with a sentence.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, int extended_code, const QString& message)
        : std::runtime_error(message.toStdString()),
          code_(code), extended_code_(extended_code), message_(message) {}
    int code() const { return code_; }
    int extended_code() const { return extended_code_; }
    const QString& message() const { return message_; }
    bool is_unique_violation() const;
    bool is_foreign_key_violation() const;
    bool is_not_null_violation() const;
    bool is_constraint_violation() const;
    bool is_busy() const;
    // The failure concerns the file itself (damaged, read-only, locked,
    // cannot be opened or written, disk full), not the statement.
    bool is_file_problem() const;

private:
    int code_;
    int extended_code_;
    QString message_;
};

// The text of any exception, for message boxes and logs.
QString error_text(const std::exception& e);
