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

inline constexpr const char* AI_ROUTING_FILE_NAME = "ai_routing.json";

// The AI features and their class: "byok" needs the user's own key,
// "tk_key" may run on the maker's AI service.
struct AiFeature {
    const char* id;
    const char* feature_class;
};
inline constexpr AiFeature AI_FEATURES[] = {
    {"document_recognition", "tk_key"}, {"sales_ai_fill", "tk_key"},  {"purchase_ai_fill", "tk_key"},
    {"bank_statement_ai", "tk_key"},    {"document_inbox", "tk_key"},
};

// The configuration folder (created) joined with AI_ROUTING_FILE_NAME.
QString routing_file_path();

class RoutingConfig {
public:
    RoutingConfig(); // reads the file; no network
    // Reads routing_file_path() again. A missing, unreadable or damaged file
    // is no key, silently. A key an older build stored in clear is used and
    // written back protected.
    void reload();

    QString get_own_key() const; // trimmed; empty when none
    bool has_own_key() const;
    // Stores the trimmed key (empty clears it) and saves the file whole.
    // Throws UserError when the file cannot be saved; the previous file
    // stays as it was, and so does the key in use.
    void set_own_key(const QString& key);
    void clear_own_key();

    static QString feature_class(const QString& feature);
    // ROUTE_CUSTOMER, ROUTE_WALLET or ROUTE_LOCKED from the preference
    // "ai_mode"; ANTHROPIC_API_KEY plays no part.
    QString resolve(const QString& feature) const;

private:
    // Replaced whole, so a reader on another thread sees the old key or the
    // new one.
    std::shared_ptr<const QString> own_key() const;
    void replace_key(const QString& key);
    mutable std::mutex mutex_;
    std::shared_ptr<const QString> own_key_;
    // Serialises saves, so two of them never interleave.
    std::mutex save_mutex_;
};

// The shared instance, made at first use. Throws when the configuration
// folder cannot be made; the next use tries again.
RoutingConfig& routing();
