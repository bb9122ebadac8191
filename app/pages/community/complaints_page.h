#pragma once
// The committee's complaint tickets: open and urgent first, a status filter,
// count tiles and a summary line, and add, edit and delete.

#include "core/books/company_session.h"
#include "app/services/community/complaints.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>

#include <optional>


class ComplaintsPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_RAISED, COL_FLAT, COL_TITLE, COL_CATEGORY, COL_PRIORITY, COL_STATUS, COL_ASSIGNED, COL_RAISED_BY,
                  COLUMN_COUNT };

    explicit ComplaintsPage(const CompanySession& session, QWidget* parent = nullptr);

    QComboBox* status_filter() const { return status_filter_; }
    QLabel* counters_label() const { return counters_; }

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;

private:
    ComplaintsService svc_;
    FlatsService flats_;
    OwnersService owners_;
    QLabel* counters_ = nullptr;
    QComboBox* status_filter_ = nullptr;
};
