#pragma once
// Every row of every table of a company file, in a stable order: equal before
// and after an action means the action wrote nothing.

#include "core/platform/database.h"

#include <QString>
#include <QStringList>

inline QString db_fingerprint(const Database& db)
{
    QString out;
    const QVector<Row> tables =
        db.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")).rows();
    for (const Row& t : tables) {
        const QString name = t.text(u"name");
        out += QStringLiteral("## ") + name + QLatin1Char('\n');
        for (const Row& r : db.execute(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(name)).rows()) {
            QStringList cells;
            for (int i = 0; i < r.size(); ++i)
                cells << r[i].toString();
            out += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}
