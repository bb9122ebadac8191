#pragma once
// Keeps a list or picker in step with writes made anywhere in the program:
// after a write of one of the kinds it shows (core/platform/record_changes),
// `reload` runs at once while the widget is on screen, else the next time it
// is shown. Writes in quick succession give one reload. A failing reload is
// reported as a guarded slot's failure is.
//
//   reload_on_change(this, {RecordKind::Flats, RecordKind::Members}, [this] { refresh(); });

#include "core/platform/record_changes.h"

#include <QWidget>

#include <functional>
#include <initializer_list>

void reload_on_change(QWidget* widget, std::initializer_list<RecordKind> kinds, std::function<void()> reload);

// The same for a page the window refreshes on every visit: only while it is
// on screen, since a visit reloads it anyway.
void reload_while_visible(QWidget* page, std::initializer_list<RecordKind> kinds, std::function<void()> reload);
