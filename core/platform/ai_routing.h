#pragma once
// Which road every AI call takes: straight to the vendor on the user's own
// key, through the maker's AI proxy, or none. One choice (the preference
// "ai_mode") for every feature. Keeps the user's own key, protected, in
// ai_routing.json in the configuration folder.

#include <QString>

#include <memory>
#include <mutex>

inline constexpr const char* ROUTE_CUSTOMER = "customer";
inline constexpr const char* ROUTE_WALLET = "wallet";
inline constexpr const char* ROUTE_LOCKED = "locked";

QString routing_file_path();

class RoutingConfig {
public:
    RoutingConfig(); // reads the file; no network
    void reload();

    QString get_own_key() const; // trimmed; empty when none
    bool has_own_key() const;
    // Stores the trimmed key (empty clears it) and saves the file whole.
    // Throws UserError when the file cannot be saved; the previous file
    // stays as it was.
    void set_own_key(const QString& key);
    void clear_own_key();

    static QString feature_class(const QString& feature);
    QString resolve(const QString& feature) const;

private:
    // Replaced whole, so a reader on another thread sees the old key or the
    // new one.
    std::shared_ptr<const QString> own_key() const;
    mutable std::mutex mutex_;
    std::shared_ptr<const QString> own_key_;
};

// The shared instance, made at first use. Throws when the configuration
// folder cannot be made; the next use tries again.
RoutingConfig& routing();
