#pragma once
// The labels of the society window's pages, as screens name them when they
// open one another.

namespace society_pages {

inline constexpr const char* HOME = "Home";
inline constexpr const char* FLATS = "Flats"; // "Plots" in a society of plots
inline constexpr const char* MEMBERS = "Members";
inline constexpr const char* BILLING = "Billing";
inline constexpr const char* FACILITIES = "Facilities";
inline constexpr const char* CLOUD_SYNC = "Cloud Sync";
inline constexpr const char* ASSETS = "Assets";
inline constexpr const char* DOCUMENTS = "Documents";
inline constexpr const char* VENDORS = "Vendors";
inline constexpr const char* NOTICE_BOARD = "Notice Board";
inline constexpr const char* COMPLAINTS = "Complaints";
inline constexpr const char* POLLS = "Polls";
inline constexpr const char* SOCIETY_SETTINGS = "Society Settings";
inline constexpr const char* USERS = "Users";
inline constexpr const char* AUDIT_LOG = "Audit Log";
inline constexpr const char* BROADCASTS = "Broadcasts";
inline constexpr const char* RWA_REPORTS = "RWA Reports";
inline constexpr const char* VISITOR_PASS = "Visitor Pass";
inline constexpr const char* APPROVALS = "Approvals";

} // namespace society_pages
