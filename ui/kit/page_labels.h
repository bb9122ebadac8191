#pragma once
// The labels of the engine window's pages that screens open one another by;
// a label is a page's identity. The shell's page table registers the pages
// under them.

namespace engine_pages {

inline constexpr const char* HOME = "Home";
inline constexpr const char* POST_VOUCHER = "Post Voucher";
inline constexpr const char* DAY_BOOK = "Day Book";
inline constexpr const char* LEDGER_ACCOUNT = "Ledger Account";
inline constexpr const char* BACKUP_RESTORE = "Backup & Restore";
inline constexpr const char* SETTINGS = "Settings";

} // namespace engine_pages
