#pragma once
// A page's content streams with the settings that change nothing left out.
//
// Generators set the line width, cap, join, dash and colours before every
// line they draw and the colour space and graphics state before every text
// they show, mostly to what is already in force; the library's interpreter
// reads and runs each such setting, which on a statement page is a third of
// its work. Left out here is each setting of the line width, cap, join,
// dash or miter limit, of the stroke or fill colour or colour space, or of
// a named graphics state, that repeats the setting last made of what it
// sets: the same operator with the same operands, nothing having set what
// it sets or reads since (saves and restores followed). Running it again
// would leave the state as it is, so the page draws and reads as before.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

namespace formats {

// `parts` are a page's content streams, decoded, in order. `plain_state`
// says whether the named graphics state sets only what no operator but one
// naming a graphics state sets (opacity, blending, overprint, stroke
// adjustment, smoothness, no soft mask); a repeat of any other is kept.
// False, with the parts as they were, when the contents hold anything not
// read here as the library reads it (inline images, a string or comment
// that runs on into the next stream, a token split between two streams,
// numbers with letters in them); true otherwise, the parts rewritten where
// anything was left out.
bool drop_repeated_settings(std::vector<QByteArray>& parts, const std::function<bool(QByteArrayView)>& plain_state);

} // namespace formats
