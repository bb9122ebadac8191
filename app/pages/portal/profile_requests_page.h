#pragma once
// Pending resident profile-change requests, with approve/reject. Residents
// change their contact details on the portal; cloud sync brings each change
// here as a request, which the committee applies to the member register or
// rejects. Everything is read afresh from the database on each refresh.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/portal/profile_requests.h"
#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

namespace bento {
class KPITile;
}
namespace record_table {
class RecordTable;
}

class ProfileRequestsPage : public QWidget {
    Q_OBJECT
public:
    explicit ProfileRequestsPage(const CompanySession& session, QWidget* parent = nullptr);

    // Reloads the table, the counters and the tiles.
    void refresh();

    ProfileRequestService svc;
    bento::KPITile* kpi_pending = nullptr;
    bento::KPITile* kpi_approved = nullptr;
    bento::KPITile* kpi_rejected = nullptr;
    bento::KPITile* kpi_total = nullptr;
    QLabel* counters = nullptr;
    QLineEdit* filter_edit = nullptr;
    QComboBox* status_filter = nullptr;
    QPushButton* approve_btn = nullptr;
    QPushButton* reject_btn = nullptr;
    record_table::RecordTable* table = nullptr;

Q_SIGNALS:
    // The company's pending requests, whatever the filter shows.
    void pending_count_changed(int count);

private:
    void build_ui();
    // The request of the current row while it is still pending.
    std::optional<ProfileChangeRequest> picked() const;
    // The selected pending request when this user may decide it; none after
    // saying why not.
    std::optional<ProfileChangeRequest> decidable(const QString& action);
    void on_approve();
    void on_reject();
    Actor actor_;
};
