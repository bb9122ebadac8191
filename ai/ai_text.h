#pragma once
// Text cuts for what we send to and read back from the model. Limits count
// characters as the user sees them (code points), so a cut never leaves half
// of a surrogate pair behind.

#include <QString>

namespace ai {

// The first `n` code points of `text` (all of it when shorter).
inline QString cut_code_points(const QString& text, qsizetype n)
{
    qsizetype units = 0;
    for (qsizetype points = 0; points < n && units < text.size(); ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

} // namespace ai
