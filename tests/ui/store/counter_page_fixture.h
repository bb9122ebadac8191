#pragma once
// The counter and returns pages on a seeded company with its store file,
// under the profile a test names, with the clock fixed and dialogs scripted.

#include "tests/core/store/store_fixture.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/box_closer.h"

#include "core/store/sales.h"
#include "ui/store/pos_page.h"

#include <QDialog>

class CounterPageFixture : public StoreFixture {
protected:
    static inline const QString TODAY = QStringLiteral("2026-04-12");

    // The profile, then the store engine and its stocked items.
    void open_under(const QString& country, double rate)
    {
        country::set_active(country);
        open_store();
        ss = std::make_unique<store::StoreSales>(*se, rate);
        tea = item(QStringLiteral("T-1"), 2.5);
        sugar = item(QStringLiteral("S-1"), 1000.0);
        se->receive_grn(supplier(), {{tea, 100, 1}, {sugar, 100, 400}}, QStringLiteral("2026-04-01"));
    }

    // The page's clock fixed and its boxes noted in `told`.
    template <class Page>
    void seam(Page& page)
    {
        page.seams.today = [] { return QDate::fromString(TODAY, Qt::ISODate); };
        page.seams.box = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            told.append({icon, title, text});
        };
    }

    // Scripted dialogs: `fill` works on the dialog, then its own button decides.
    template <class Dialog, class Page>
    void script(Page& page, std::function<void(Dialog&)> fill)
    {
        seam(page);
        page.seams.run_dialog = [fill, this](QDialog& d) {
            auto& dialog = dynamic_cast<Dialog&>(d);
            ++dialogs_run;
            if (!fill)
                return int(QDialog::Rejected);
            fill(dialog);
            dialog.on_ok();
            return dialog.result();
        };
    }

    // Rows of a sale type in the store.
    qint64 sales_of(const QString& type)
    {
        return store_count(QStringLiteral("SELECT COUNT(*) FROM store_sales WHERE sale_type = ?"), {type});
    }

    // "title: text" of each box the page showed.
    QStringList told_texts() const
    {
        QStringList out;
        for (const Told& t : told)
            out << t.title + QStringLiteral(": ") + t.text;
        return out;
    }

    struct Told {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    QVector<Told> told;
    std::unique_ptr<store::StoreSales> ss;
    qint64 tea = 0, sugar = 0;
    int dialogs_run = 0;
};
