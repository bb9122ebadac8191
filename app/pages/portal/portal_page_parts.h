#pragma once
// Pieces shared by the pages that show what the residents' portal holds
// (join link, verification, profile requests).

#include "app/pages/common/widgets_fwd.h"

#include <QString>

namespace portal_ui {

// The live theme's colour for `key`, or `fallback` when it has none.
QString theme_colour(const char* key, const QString& fallback = QString());
// A framed card's own look: the hover background, rounded, padded.
QString card_style();
// A flat "Refresh" button at the bottom right of the page's column.
QPushButton* add_refresh_row(QWidget* page, QVBoxLayout* layout);

} // namespace portal_ui
