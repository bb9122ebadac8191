// core/ is built in floors: the platform (the file, its stepping and its
// keeper) at the ground, the country's rules on it, the books on those, and
// every area that reads the books on top. An area includes its own headers
// and those of the floors below it, never one above, and nothing outside
// core/, so a change to a floor can break only the floors above it. The
// sources are read as text to keep it so.
#include <gtest/gtest.h>

#include "tests/support/source_includes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace {

struct CoreFloor {
    const char* area;
    int floor;
};
const CoreFloor CORE_FLOORS[] = {
    {"platform", 0}, // the file, the stepping, the keeper, paths, money
    {"country", 1},  // the country's rules and words
    {"books", 2},    // the chart, the vouchers, the sums kept beside their lines
};
// Every other area of core/ reads the books: the top floor.
constexpr int TOP_FLOOR = 3;

// The area of a source path ("core/<area>/..."); empty for a path outside
// core/ or a file at its root.
QString core_area_of(const QString& path)
{
    static const QRegularExpression re(QStringLiteral(R"re(^core/([^/]+)/)re"));
    const QRegularExpressionMatch m = re.match(path);
    return m.hasMatch() ? m.captured(1) : QString();
}

int floor_of(const QString& area)
{
    for (const CoreFloor& f : CORE_FLOORS)
        if (area == QLatin1String(f.area))
            return f.floor;
    return TOP_FLOOR;
}

// Why `file` may not include `header` (both relative to the source root);
// empty when it may. Headers of the libraries (no folder of the tree) are
// not judged.
QString core_include_fault(const QString& file, const QString& header)
{
    const QString from = core_area_of(file);
    if (from.isEmpty())
        return {};
    static const QRegularExpression outside(QStringLiteral(R"re(^(app|ui|ai|portal|tests)/)re"));
    if (outside.match(header).hasMatch())
        return QStringLiteral("core/%1 includes from outside core/").arg(from);
    const QString to = core_area_of(header);
    if (to.isEmpty() || to == from)
        return {};
    const int low = floor_of(to);
    const int high = floor_of(from);
    if (low < high || (low == TOP_FLOOR && high == TOP_FLOOR))
        return {};
    return low == high ? QStringLiteral("%1 includes %2, beside it").arg(from, to)
                       : QStringLiteral("%1 includes %2, above it").arg(from, to);
}

} // namespace

TEST(CoreFloorsTest, TellsAnIncludeAgainstTheFloors)
{
    struct Case {
        const char* file;
        const char* header;
        bool fault;
    };
    const Case cases[] = {
        // up the floors
        {"core/books/account_tree.cpp", "core/reports/reports_engine.h", true},
        {"core/platform/branding.cpp", "core/country/country.h", true},
        {"core/platform/schema.cpp", "core/books/ledger_sums.h", true},
        {"core/country/country.cpp", "core/books/fy.h", true},
        // out of core/
        {"core/reports/reports_engine.cpp", "app/services/register/flat_dues.h", true},
        {"core/platform/database.h", "ui/kit/theme.h", true},
        // down the floors, within an area, between the areas on top, or not
        // into the tree at all
        {"core/books/account_tree.cpp", "core/platform/sql_scan.h", false},
        {"core/country/i18n.cpp", "core/platform/user_prefs.h", false},
        {"core/reports/reports_engine.cpp", "core/books/ledger_sums.h", false},
        {"core/reconciliation/reconciler_core.cpp", "core/reports/reports_engine.h", false},
        {"core/books/fy.cpp", "core/books/fy.h", false},
        {"core/platform/database.cpp", "sqlite3.h", false},
        {"app/services/register/flat_dues.cpp", "core/books/ledger_sums.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " <- " + c.header);
        EXPECT_EQ(!core_include_fault(QString::fromLatin1(c.file), QString::fromLatin1(c.header)).isEmpty(), c.fault);
    }
}

TEST(CoreFloorsTest, EveryAreaIncludesOnlyTheFloorsBelowIt)
{
    const source_includes::Scan scan = source_includes::scan({QStringLiteral("core")}, core_include_fault);
    QStringList areas;
    for (const QString& file : scan.files)
        if (const QString area = core_area_of(file); !area.isEmpty() && !areas.contains(area))
            areas << area;
    // The floors were found on disk, and the tree at all.
    for (const CoreFloor& f : CORE_FLOORS)
        EXPECT_TRUE(areas.contains(QLatin1String(f.area))) << f.area;
    EXPECT_GE(areas.size(), 10);
    EXPECT_TRUE(scan.faults.isEmpty()) << scan.faults.join(QLatin1Char('\n')).toStdString();
}
