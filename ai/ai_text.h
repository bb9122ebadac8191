#pragma once
// Text helpers shared by the AI layer.

#include <QString>

namespace ai {

// The first `n` code points of `text` (all of it when shorter). A pair of
// surrogates counts as one code point and is never split; a lone surrogate
// counts as one.
inline QString cut_code_points(const QString& text, qsizetype n)
{
    qsizetype i = 0;
    for (qsizetype counted = 0; i < text.size() && counted < n; ++counted)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

} // namespace ai
