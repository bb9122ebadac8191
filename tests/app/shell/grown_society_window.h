#pragma once
// The society window of a grown society's treasurer (tests/app/services/
// grown_society.h), signed in as the program signs a society user in.

#include "app/pages/billing/catch_up_dialog.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/services/grown_society.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/support/eventually.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <memory>

class GrownSocietyWindowTest : public SignedInWindowTest {
protected:
    // This month's billing, which the window offers at sign-in once it has
    // read what is due (on a worker), is left for later.
    RWAMainWindow* treasurer_window(const GrownSociety& s)
    {
        auto offered = std::make_shared<bool>(false);
        when_modal<CatchUpConfirmDialog>([offered](CatchUpConfirmDialog* d) {
            *offered = true;
            d->reject();
        });
        RWAMainWindow* w =
            window_on(s.db, s.company_id, AuthSession(s.user_id, s.username, s.role, QStringLiteral("Tara Treasurer")));
        EXPECT_EVENTUALLY(*offered);
        return w;
    }
    // A column's texts, top to bottom.
    static QStringList column(const QTableView* t, int col)
    {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << t->model()->index(r, col).data().toString();
        return out;
    }
};
