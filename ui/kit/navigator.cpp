/*
 * Climbs from a widget through the parents of its windows to the nearest one that is a Navigator,
 * asks it for the page by label, then passes any sub-tab key to the page by name.
 */
#include "ui/kit/navigator.h"

#include <QMetaObject>
#include <QWidget>

Navigator* navigator_of(const QWidget* widget)
{
    return widget ? dynamic_cast<Navigator*>(widget->window()) : nullptr;
}

bool go_to_page(const QWidget* from, const QString& target)
{
    // A dialog is a window of its own: its parent leads on to the main window.
    Navigator* nav = nullptr;
    for (const QWidget* w = from; w && !nav; w = w->window()->parentWidget())
        nav = navigator_of(w);
    // Splits at the first "#": "Settings#tax" gives "Settings" and "tax", while "Settings#" gives
    // an empty key, which opens the page alone.
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    const QString label = hash < 0 ? target : target.left(hash);
    const QString key = hash < 0 ? QString() : target.mid(hash + 1);
    if (!nav || !nav->select_page_by_label(label))
        return false;
    if (key.isEmpty())
        return true;
    QWidget* page = nav->built_page(label);
    if (page && page->metaObject()->indexOfMethod("select_sub_tab(QString)") >= 0)
        QMetaObject::invokeMethod(page, "select_sub_tab", Q_ARG(QString, key));
    return true;
}
