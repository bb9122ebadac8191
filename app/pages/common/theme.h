#pragma once
// The society theme: the engine palettes dressed in a coral accent in place of
// the engine's teal, and the engine's theme operations offered under one roof
// so society screens take their colours from here alone.
//
// The accent is written into the engine's own light and dark palettes, so
// every later switch (also through the engine's controls) keeps it. The first
// use of anything here puts it in place. GUI thread only.

#include "ui/kit/theme.h"

#include <QHash>
#include <QString>

#include <utility>

namespace rwa_theme {

using theme::Palette;

// Written over theme::THEME_LIGHT() and theme::THEME_DARK(); no other key changes.
const Palette& RWA_LIGHT_OVERRIDES();
const Palette& RWA_DARK_OVERRIDES();

// Puts the overrides into both engine palettes and refills the live palette
// in the current mode. Idempotent; start-up calls it before the first
// stylesheet is made.
void apply_rwa_overrides();

// The engine's live palette itself (same object), with the accent in place.
const Palette& THEME();
using theme::FONT;
using theme::VOUCHER_COLOURS;

// The engine's switch, then the overrides again. Restyles nothing: the caller
// sets qApp's stylesheet to get_stylesheet() afterwards.
void set_theme_mode(const QString& mode = QString());
QString get_theme_mode();
bool is_dark();
std::pair<QString, QString> status_colours(const QString& kind = QString());
// Built from the live palette, so it carries the accent.
QString get_stylesheet();

} // namespace rwa_theme
