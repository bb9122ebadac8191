// Opens (or creates) a company database and reports what it holds.
#include "app/models/rwa_schema.h"
#include "core/company_slug.h"
#include "core/database.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        err << "usage: rwatarsk <company name or slug>\n";
        return 2;
    }
    try {
        install_rwa_schema();
        Database db(slug_from_name(args.at(1)));
        const qint64 tables = db.execute(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")).scalar().toLongLong();
        out << "Company database: " << db.path() << "\n";
        out << "Tables: " << tables << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << error_text(e) << "\n";
        return 1;
    }
}
