#include "ui/kit/field_error.h"

#include "ui/kit/theme.h"

#include <QLineEdit>
#include <QStyle>

namespace field_error {
namespace {

const char* const PROPERTY = "error";

void restyle(QLineEdit* edit, bool on)
{
    edit->setProperty(PROPERTY, on ? QStringLiteral("true") : QString());
    edit->setStyleSheet(on ? QStringLiteral("border: 1px solid %1;").arg(theme::at(QStringLiteral("border_error")))
                           : QString());
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

} // namespace

void mark(QLineEdit* edit)
{
    if (!edit || is_marked(edit))
        return;
    restyle(edit, true);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { clear(edit); }, Qt::SingleShotConnection);
}

void clear(QLineEdit* edit)
{
    if (edit && is_marked(edit))
        restyle(edit, false);
}

bool is_marked(const QLineEdit* edit)
{
    return edit && edit->property(PROPERTY).toString() == QLatin1String("true");
}

} // namespace field_error
