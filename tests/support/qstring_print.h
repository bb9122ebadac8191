#pragma once
// Readable failure output for texts: GoogleTest would print a QString as bytes.
// One definition for every test file, so files compiled together in one unity
// batch do not define it twice.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
