#pragma once
// A read stepped one row at a time straight from its prepared statement, for
// long lists kept in records of the caller's own type: no Row, and no QVariant
// per cell, on the way.

#include "core/platform/database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>

// One text for each distinct value a long read meets (the dates, types and
// references its rows share), made once and shared by every row.
class SharedTexts {
public:
    QString text(QByteArrayView utf8)
    {
        const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
        auto at = texts_.constFind(key);
        if (at == texts_.constEnd())
            at = texts_.insert(QByteArray(utf8.data(), utf8.size()), QString::fromUtf8(utf8));
        return *at;
    }

    // Each text's place in QString order, for sorting many rows by a text
    // they share (a date) as numbers.
    QHash<QString, int> ranks() const
    {
        QStringList all = texts_.values();
        std::sort(all.begin(), all.end());
        QHash<QString, int> out;
        out.reserve(all.size());
        for (int i = 0; i < all.size(); ++i)
            out.insert(all[i], i);
        return out;
    }

private:
    QHash<QByteArray, QString> texts_;
};

class RowReader {
public:
    // Prepares and binds on the calling thread's connection (or `conn`).
    // Destroy the reader before that connection closes.
    RowReader(const Database& db, const QString& sql, const QVariantList& params = {});
    RowReader(Connection& conn, const QString& sql, const QVariantList& params = {});
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Steps to the next row; false after the last.
    bool next();
    // The result's column names, as a Row of it would carry them.
    QStringList columns() const;
    // The storage class of a cell of the current row.
    enum class Cell { null, integer, real, text, blob };
    Cell cell(int column) const;
    // The current row's cells by position. Null reads as empty text, 0 or 0.0.
    bool is_null(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The text's UTF-8 bytes, valid until the next step.
    QByteArrayView utf8(int column) const;
    // The cell as a Row would hold it.
    QVariant value(int column) const;

private:
    Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
};
