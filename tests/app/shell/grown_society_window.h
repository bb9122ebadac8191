#pragma once
// The society window of a grown society's treasurer (tests/app/services/
// grown_society.h), signed in as the program signs a society user in.

#include "app/pages/billing/catch_up_dialog.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/services/grown_society.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/support/eventually.h"

#include "tests/core/exporters/file_readers.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/reports/report_base.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QSignalSpy>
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
    // The window of the society's treasurer, with automatic billing off so
    // that it asks nothing about this month's billing at start.
    RWAMainWindow* quiet_treasurer_window(const GrownSociety& s)
    {
        s.billing().acting_for(s.treasurer).save_schedule({{QStringLiteral("enabled"), 0}});
        return window_on(s.db, s.company_id,
                         AuthSession(s.user_id, s.username, s.role, QStringLiteral("Tara Treasurer")));
    }
    // A column's texts, top to bottom.
    static QStringList column(const QTableView* t, int col)
    {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << t->model()->index(r, col).data().toString();
        return out;
    }
    // The report page of that label, on the society's whole books, its files
    // saved where save_as says.
    template <class P>
    P* page_on(RWAMainWindow* w, const QString& label, const GrownSociety& s)
    {
        if (!w->select_page_by_label(label))
            return nullptr;
        auto* p = dynamic_cast<P*>(w->page_widget(label));
        if (!p)
            return nullptr;
        report_ui::Dialogs d = report_ui::Dialogs::standard();
        d.save_path = [this](QWidget*, const QString&, const QString&, const QString&) { return save_as; };
        d.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString&) { saved << title; };
        p->set_dialogs(d);
        p->from_edit()->setDate(QDate::fromString(s.first_period + QStringLiteral("-01"), Qt::ISODate));
        p->to_edit()->setDate(QDate::fromString(s.end_date(), Qt::ISODate));
        p->refresh();
        return p;
    }
    // The page's Excel export, read back.
    XlsxRead excel_of(ReportBase& p, const QString& name)
    {
        save_as = env.path(name);
        saved.clear();
        QSignalSpy ended(&p, &ReportBase::export_ended);
        p.excel_button()->click();
        if (p.exporting())
            EXPECT_TRUE(ended.wait(60'000)) << "the export did not end";
        EXPECT_EQ(saved, QStringList{QStringLiteral("Saved")});
        return read_xlsx(save_as);
    }

    QString save_as;
    QStringList saved; // the titles of the boxes the pages showed
};
