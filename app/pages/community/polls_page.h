#pragma once
// The committee's polls: status, vote count and dates of every poll, open
// ones first, a status filter, count tiles, and add, edit and delete. Votes
// are not entered here; a poll's tally shows in its editor.

#include "core/books/company_session.h"
#include "app/services/community/polls.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>

#include <optional>


class PollsPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_TITLE, COL_STATUS, COL_VOTES, COL_OPENS, COL_CLOSES, COL_CREATED, COLUMN_COUNT };

    explicit PollsPage(const CompanySession& session, QWidget* parent = nullptr);

    QComboBox* status_filter() const { return status_filter_; }

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;

private:
    PollsService svc_;
    QComboBox* status_filter_ = nullptr;
};
