/*
 * Leads the user from a message box to the messaging settings by way of the window's navigator.
 */
#include "app/pages/common/messaging_setup.h"

#include "app/pages/common/society_page_labels.h"
#include "ui/kit/navigator.h"

#include <QPushButton>

namespace messaging_setup {

bool open_settings(const QWidget* from)
{
    return go_to_page(from, QString::fromLatin1(society_pages::SOCIETY_SETTINGS) + QLatin1Char('#')
                                + QLatin1String(MESSAGING_KEY));
}

bool tell_with_settings_button(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Keeps Qt from reading markup in the text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* open = box.addButton(QString::fromLatin1(OPEN_BUTTON_TEXT), QMessageBox::ActionRole);
    box.exec();
    // Settings open only after a press, and a failed jump also gives false.
    return box.clickedButton() == open && open_settings(parent);
}

} // namespace messaging_setup
