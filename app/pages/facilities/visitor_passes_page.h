#pragma once
// The office's register of gate passes: count tiles (expected today, on site,
// exited today, all listed), a filter, the pass table and a summary line;
// issuing, editing, stamping and deleting need "edit_visitors".

#include "core/books/company_session.h"
#include "app/services/register/flats_service.h"
#include "app/services/facilities/visitors.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>

#include <optional>


class VisitorPassPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_CODE, COL_VISITOR, COL_FLAT, COL_PHONE, COL_VEHICLE, COL_PURPOSE, COL_EXPECTED, COL_ENTERED,
                  COL_EXITED, COLUMN_COUNT };
    enum Tile { TILE_TODAY, TILE_ONSITE, TILE_EXITED, TILE_TOTAL };

    explicit VisitorPassPage(const CompanySession& session, QWidget* parent = nullptr);

public Q_SLOTS:
    // Editing a pass stamps it too: it needs the permission.
    void on_edit() override;

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    // Without the permission a double click opens nothing.
    void on_row_activated() override;
    std::optional<DeleteQuestion> delete_question(qint64 id) override;
    QString delete_record(qint64 id) override;

private:
    VisitorPassesService svc_;
    FlatsService flats_;
};
