#include "ui/kit/combo_select.h"

#include <QComboBox>

bool select_combo_data(QComboBox* combo, const QVariant& value)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i) == value) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool select_combo_text(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

void select_combo_data_or_first(QComboBox* combo, const QVariant& value)
{
    if (!select_combo_data(combo, value))
        combo->setCurrentIndex(0);
}

void select_combo_data_or_add(QComboBox* combo, const QVariant& value, const QString& text)
{
    if (select_combo_data(combo, value))
        return;
    combo->addItem(text, value);
    combo->setCurrentIndex(combo->count() - 1);
}
