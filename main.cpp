// Opens the engine main window on one company: `rwatarsk [company name]`.
// A new company file gets its company row, default chart and current
// financial year. The society shell replaces this launcher.
#include "app/models/rwa_schema.h"
#include "core/account_tree.h"
#include "core/company_slug.h"
#include "core/config.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/fy_manager.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

namespace {

// Nothing may escape into Qt: a failure in a slot or handler is logged and
// shown, and the program carries on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            report(error_text(e));
        } catch (...) {
            report(QStringLiteral("An unexpected error occurred."));
        }
        return false;
    }

private:
    static void report(const QString& text)
    {
        qCritical().noquote() << "unhandled error:" << text;
        QMessageBox::critical(nullptr, QStringLiteral("Error"), text);
    }
};

// The company's id, creating the company when the file holds none yet.
qint64 open_company(const Database& db, const QString& name)
{
    const QVariant existing = db.execute(QStringLiteral("SELECT id FROM companies ORDER BY id LIMIT 1")).scalar();
    if (!existing.isNull())
        return existing.toLongLong();
    qint64 id = 0;
    {
        Transaction tx(db);
        id = tx.execute(QStringLiteral("INSERT INTO companies (name) VALUES (?)"), {name}).lastrowid();
        tx.commit();
    }
    AccountTree(db, id).seed_defaults();
    fy_manager::ensure_current_and_next(db, id);
    return id;
}

} // namespace

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const QString name = args.join(QLatin1Char(' ')).trimmed().isEmpty()
        ? QStringLiteral("My Company")
        : args.join(QLatin1Char(' ')).trimmed();
    try {
        install_rwa_schema();
        const Database db(slug_from_name(name));
        const qint64 company_id = open_company(db, name);
        // The stored theme first, so the window is right from its first paint.
        theme::set_theme_mode(config::current_theme_mode());
        app.setStyleSheet(theme::get_stylesheet());
        return launch_app(CompanyContext(db, company_id), argc, argv);
    } catch (const std::exception& e) {
        QTextStream(stderr) << error_text(e) << "\n";
        QMessageBox::critical(nullptr, QStringLiteral("AccTarsk"), error_text(e));
        return 1;
    }
}
