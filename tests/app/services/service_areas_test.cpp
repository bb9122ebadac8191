// The society back end is a stack of areas: each area of app/services builds
// only on itself and the areas below it, so a change to one area can break
// only those above. The sources are read as text to keep it so.
#include <gtest/gtest.h>

#include "tests/support/source_includes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace {

// Each area's floor in the stack. An area may include its own headers and
// those of areas on a lower floor; areas on one floor stand side by side and
// include none of one another.
struct AreaFloor {
    const char* area;
    int floor;
};
const AreaFloor SERVICE_AREA_FLOORS[] = {
    {"common", 0},    // the base every society service holds, the row mapper
    {"users", 1},     // users, sign-in, audit, the settings store
    {"register", 2},  // flats, owners, what each flat owes
    {"billing", 3},   // schedule, runs, templates, numbering
    {"dues", 4},      // payments, adjustments, late fees, settlement, posters
    {"community", 5}, // notices, polls, complaints
    {"facilities", 5},
    {"messaging", 5}, // senders, broadcasts, invoice delivery, reminders
    {"office", 5},
    {"society", 5},      // profile, files, restore
    {"portal", 6},       // cloud sync and what goes through the portal
    {"dashboards", 7},   // screens' summaries that read every area
};

std::optional<int> floor_of(const QString& area)
{
    for (const AreaFloor& a : SERVICE_AREA_FLOORS)
        if (area == QLatin1String(a.area))
            return a.floor;
    return std::nullopt;
}

// The service area of a source path ("app/services/<area>/..."); empty for
// any other path.
QString service_area_of(const QString& path)
{
    static const QRegularExpression re(QStringLiteral(R"re(^app/services/([^/]+)/)re"));
    const QRegularExpressionMatch m = re.match(path);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Why `file` may not include `header` (both relative to the source root);
// empty when it may. Only includes between service areas are judged.
QString area_include_fault(const QString& file, const QString& header)
{
    const QString from = service_area_of(file);
    const QString to = service_area_of(header);
    if (from.isEmpty() || to.isEmpty())
        return {};
    const std::optional<int> low = floor_of(to);
    const std::optional<int> high = floor_of(from);
    if (!high)
        return QStringLiteral("area %1 has no floor in the stack").arg(from);
    if (!low)
        return QStringLiteral("area %1 has no floor in the stack").arg(to);
    if (from == to || *low < *high)
        return {};
    return *low == *high ? QStringLiteral("%1 includes %2, beside it").arg(from, to)
                         : QStringLiteral("%1 includes %2, above it").arg(from, to);
}

} // namespace

TEST(ServiceAreasTest, TellsAnIncludeAgainstTheStack)
{
    struct Case {
        const char* file;
        const char* header;
        bool fault;
    };
    const Case cases[] = {
        // up the stack
        {"app/services/common/society_service.h", "app/services/community/notices.h", true},
        {"app/services/users/auth.cpp", "app/services/society/society_profile.h", true},
        {"app/services/register/flats_service.h", "app/services/dues/dues_service.h", true},
        {"app/services/billing/auto_billing_run.cpp", "app/services/dues/dues_settlement.h", true},
        {"app/services/facilities/visitors.cpp", "app/services/portal/cloud_sync.h", true},
        {"app/services/portal/cloud_sync.cpp", "app/services/dashboards/society_dashboard.h", true},
        // beside it
        {"app/services/messaging/sms_sender.h", "app/services/society/society_files.h", true},
        {"app/services/office/vendors_service.cpp", "app/services/community/notices.h", true},
        // an area the stack does not know, on either side
        {"app/services/extras/x.cpp", "app/services/common/society_service.h", true},
        {"app/services/dues/late_fees.cpp", "app/services/extras/x.h", true},
        // down the stack, within an area, or not between areas at all
        {"app/services/dues/demand_payments.cpp", "app/services/billing/auto_billing.h", false},
        {"app/services/dashboards/society_dashboard.cpp", "app/services/facilities/visitors.h", false},
        {"app/services/portal/cloud_sync.h", "app/services/users/settings.h", false},
        {"app/services/register/flats_service.h", "app/services/common/society_service.h", false},
        {"app/services/billing/billing.cpp", "app/services/billing/billing_common.h", false},
        {"app/services/common/society_service.h", "core/platform/database.h", false},
        {"app/pages/society/home_page.cpp", "app/services/dashboards/society_dashboard.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " <- " + c.header);
        EXPECT_EQ(!area_include_fault(QString::fromLatin1(c.file), QString::fromLatin1(c.header)).isEmpty(), c.fault);
    }
    EXPECT_EQ(source_includes::quoted(QStringLiteral("#include \"app/services/a/b.h\"\n #  include \"c.h\"\n#include <QString>\n"
                                             "// #include \"app/services/d/e.h\"\n")),
              QStringList({QStringLiteral("app/services/a/b.h"), QStringLiteral("c.h")}));
}

TEST(ServiceAreasTest, EveryAreaIncludesOnlyTheAreasBelowIt)
{
    const source_includes::Scan scan = source_includes::scan({QStringLiteral("app/services")}, area_include_fault);
    QStringList areas;
    for (const QString& file : scan.files)
        if (const QString area = service_area_of(file); !area.isEmpty() && !areas.contains(area))
            areas << area;
    // Every area on disk has its floor, and the tree was found at all.
    for (const QString& area : std::as_const(areas))
        EXPECT_TRUE(floor_of(area).has_value()) << area.toStdString();
    EXPECT_GE(areas.size(), 10);
    EXPECT_TRUE(scan.faults.isEmpty()) << scan.faults.join(QLatin1Char('\n')).toStdString();
}
