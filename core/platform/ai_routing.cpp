#include "core/platform/ai_routing.h"

#include "core/platform/errors.h"

// Reading, keeping and resolving come with the client.
QString routing_file_path() { throw UserError(QStringLiteral("The AI routing is not built yet.")); }
RoutingConfig::RoutingConfig() = default;
void RoutingConfig::reload() {}
QString RoutingConfig::get_own_key() const { return {}; }
bool RoutingConfig::has_own_key() const { return false; }
void RoutingConfig::set_own_key(const QString&) { throw UserError(QStringLiteral("The AI routing is not built yet.")); }
void RoutingConfig::clear_own_key() { set_own_key({}); }
QString RoutingConfig::feature_class(const QString&) { return QStringLiteral("byok"); }
QString RoutingConfig::resolve(const QString&) const { return QString::fromLatin1(ROUTE_LOCKED); }
std::shared_ptr<const QString> RoutingConfig::own_key() const { return own_key_; }
RoutingConfig& routing()
{
    static RoutingConfig r;
    return r;
}
