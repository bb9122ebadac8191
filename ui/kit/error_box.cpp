#include "ui/kit/error_box.h"

#include "core/platform/errors.h"

#include <QMessageBox>

bool run_or_report(QWidget* parent, const std::function<void()>& action, const QString& title)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        QMessageBox::critical(parent, title, error_text(e));
    } catch (...) {
        QMessageBox::critical(parent, title, QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

bool run_reported(QWidget* parent, const QString& warn_title, const std::function<void()>& save)
{
    bool refused = false;
    const bool ran = run_or_report(parent, [&] {
        try {
            save();
        } catch (const UserError& e) {
            refused = true;
            QMessageBox::warning(parent, warn_title, e.message());
        }
    });
    return ran && !refused;
}
