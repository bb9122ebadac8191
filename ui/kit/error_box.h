#pragma once
// One way for screens to run an action whose failure the user must see.

#include <QString>

#include <functional>

class QWidget;

// Runs the action; any failure is shown in a critical box titled `title`
// with the error's text. True when the action ran through.
bool run_or_report(QWidget* parent, const std::function<void()>& action,
                   const QString& title = QStringLiteral("Error"));

// Runs a save; a UserError shows a warning box titled warn_title with its
// sentence, any other failure a critical box titled "Error". True when the
// save ran through.
bool run_reported(QWidget* parent, const QString& warn_title, const std::function<void()>& save);
