#pragma once
// The society's notice board: pinned notices first, expired ones hidden
// unless "Show expired" is on, count tiles, and add, edit and delete.

#include "core/books/company_session.h"
#include "app/services/community/notices.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <QVector>

#include <optional>


// A message on one line: trimmed, each line break as two blanks, cut to 120
// characters with "…" when longer.
QString notice_preview(const QString& body);

class NoticeBoardPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_TITLE, COL_MESSAGE, COL_POSTED_BY, COL_PINNED, COL_EXPIRES, COL_CREATED, COLUMN_COUNT };

    explicit NoticeBoardPage(const CompanySession& session, QWidget* parent = nullptr);

    QPushButton* include_expired_button() const { return show_all_button(); }

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;

private:
    NoticesService svc_;
};
