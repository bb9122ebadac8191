#pragma once
// Every runtime location of the program: the per-user data folder and what
// lies beneath it, the configuration folder and the read-only asset folder.

#include <QString>
#include <optional>
#include <utility>

namespace paths {

inline constexpr const char* APP_NAME = "AccTarsk";
// Environment overrides.
inline constexpr const char* DATA_DIR_ENV = "ACCTARSK_DATA_DIR";
inline constexpr const char* CONFIG_DIR_ENV = "ACCTARSK_CONFIG_DIR";

// True for an installed build, false for a development build run from the tree.
bool is_packaged();
// Read-only root of the shipped assets (the "ui" folder lies beneath it).
QString app_root_dir();
// The per-user writable root, created on every call.
QString user_data_dir();
// "companies" beneath the data folder, created; runs the one-time legacy copy first.
QString companies_dir();
// "inbox/<slug>" with its "incoming" and "store" folders, created. Returns the
// slug's folder. The slug must be a valid slug.
QString inbox_dir(const QString& company_slug);
QString install_id_file();
// Per-user configuration folder, created. ACCTARSK_CONFIG_DIR moves it in any build.
QString config_dir();
// The one-time merge of a legacy "data" folder beside the program. Never fails.
void migrate_legacy_data();
// The copy itself, from a given legacy folder into user_data_dir().
void migrate_legacy_from(const QString& legacy_dir);
// Tests only: reset the once-per-process flag of migrate_legacy_data, and
// make the build answer as installed (true), development (false) or as built.
void reset_legacy_flag_for_tests();
void set_packaged_for_tests(std::optional<bool> packaged);
// (company files counted, vouchers not cancelled) over every company file.
std::pair<int, qint64> all_companies_voucher_count();

} // namespace paths
