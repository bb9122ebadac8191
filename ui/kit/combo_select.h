#pragma once
// Choosing a combo entry by the value it stands for. Every screen selects
// through these, so an edit never falls back to an entry silently where the
// stored value should show.

#include <QString>
#include <QVariant>

class QComboBox;

// Makes the first entry whose item data equals value current; true when one
// did, false (combo unchanged) otherwise.
bool select_combo_data(QComboBox* combo, const QVariant& value);

// The same by the entry's text, exactly and case-sensitively.
bool select_combo_text(QComboBox* combo, const QString& text);

// select_combo_data, else the first entry.
void select_combo_data_or_first(QComboBox* combo, const QVariant& value);

// select_combo_data, else `text` with value added at the end and chosen: a
// stored value the list no longer offers stays on offer, so an edit that
// leaves it alone keeps it.
void select_combo_data_or_add(QComboBox* combo, const QVariant& value, const QString& text);
