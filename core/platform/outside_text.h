#pragma once
// Text from outside (file names, mostly) as it may be shown: the invisible
// marks that reorder what follows them are spelt out, so a name cannot pose
// as another ("invoice<U+202E>fdp.exe" instead of what looks like
// "invoiceexe.pdf").

#include <QString>

// The text with every bidirectional control (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) written as "<U+202E>"; other text unchanged.
QString with_bidi_controls_shown(const QString& text);
