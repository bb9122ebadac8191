#pragma once
// The society's rules for one kind of record on the kit's record lists and
// dialogs: the acting user, the permission, the refusal sentence and the
// audit entry through page_audit; and the society's register list built on
// the kit's one (SocietyListPage).

#include "core/books/company_session.h"
#include "ui/kit/record_rules.h"

RecordRules society_rules(const Actor& actor, const char* permission, const QString& thing,
                          const QString& audit_name = {}, const QString& entity_type = {});

#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QList>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

class Database;
class QPushButton;

namespace record_list {

struct Buttons {
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};

// "+ New …" (the primary button), "Edit" and, unless left out, "Delete" at
// the end of the bar; the page hands them to RecordListPage::set_actions.
Buttons add_buttons(page_frame::Bar& bar, const QString& add_text, bool with_delete = true);

// Refills a category filter with "All categories" and each category in use
// (trimmed, once, in order), keeping the choice while it is still offered,
// then reloads the page; a failing read is shown in a box over it.
template <class Record, class Category>
void refill_categories(RecordListPage* page, QComboBox* filter, const std::function<QVector<Record>()>& rows,
                       Category category)
{
    run_or_report(page, [&] {
        QStringList categories;
        for (const Record& r : rows())
            categories << category(r);
        register_ui::refill_filter(filter, QStringLiteral("All categories"), register_ui::distinct_trimmed(categories));
    });
    page->refresh();
}

// The data of a filter's choice; none for the "All …" entry or an empty filter.
QVariant chosen_data(const QComboBox* filter);
// The same as a record id.
std::optional<qint64> chosen_id(const QComboBox* filter);

// Refills a filter with all_text (no data) and one entry per record (its
// name, its id as data), keeping the choice while it is still offered, then
// reloads the page; a failing read is shown in a box over it.
void refill_ids(QComboBox* filter, const QString& all_text, const QVector<std::pair<QString, qint64>>& entries);
template <class Record>
void refill_records(RecordListPage* page, QComboBox* filter, const QString& all_text,
                    const std::function<QVector<Record>()>& rows)
{
    run_or_report(page, [&] {
        QVector<std::pair<QString, qint64>> entries;
        for (const Record& r : rows())
            entries.append({r.name, r.id});
        refill_ids(filter, all_text, entries);
    });
    page->refresh();
}

// The question before deleting a record that is deactivated instead when it
// has history ("AMC contracts", "bookings") on record.
RecordListPage::DeleteQuestion keep_history_question(const QString& thing, const QString& name, const QString& history);
// Deletes the record when it has no history; otherwise deactivates it and
// tells the user so. Gives the audit verb.
QString delete_or_deactivate(QWidget* page, bool has_history, const std::function<void()>& remove,
                             const std::function<void()>& deactivate, const QString& name, const QString& history);

} // namespace record_list

// A society register list: the kit's record list with the frame, bar, table
// and delete rules its screens build alike.
class SocietyListPage : public RecordListPage {
    Q_OBJECT
protected:
    using RecordListPage::RecordListPage;
    template <class Record>
    using Rows = record_table::RowsOf<Record>;

    // A count tile: its label and its status ("", "info", "good", ...).
    struct CountTile {
        QString label;
        QString status = QString();
    };
    // A page's frame: its audit context, margins, title and subtitle, and the
    // count tiles when given, each at 0 until show_tile sets it.
    QVBoxLayout* add_frame(const CompanySession& session, const QString& title, const QString& subtitle,
                           const QVector<CountTile>& counts = {});
    // A tab's frame inside its page.
    QVBoxLayout* add_tab_frame();
    // The card bar, its text filter first.
    page_frame::Bar add_bar(QVBoxLayout* root, const QString& filter_placeholder);
    // A filter choice in the bar; choosing reloads the page.
    QComboBox* add_filter_combo(page_frame::Bar& bar);
    // The same offering all_text (no data) and then one entry per code.
    QComboBox* add_code_filter(page_frame::Bar& bar, const QString& all_text, const QStringList& codes);
    // "+ New …", "Edit" and "Delete" as the page's actions.
    void add_record_buttons(page_frame::Bar& bar, const QString& add_text);
    // The table, columns from the list, with the summary line under it.
    void add_listed_table(QVBoxLayout* root, const QVector<RecordColumn>& columns, const QString& empty_hint);

    // Shows one row per record, columns in order; each row's key (under
    // Qt::UserRole) is the record's id. The cells are worked out only for
    // the rows in view, so the column functions must not read the database.
    template <class Record>
    void fill_rows(Rows<Record> rows)
    {
        table()->show_rows(rows.key([](const Record& r) { return r.id; }));
    }

    // How a record is deleted: the question (none when it has gone) and the
    // delete, giving the audit verb.
    void deletes_with(std::function<std::optional<DeleteQuestion>(qint64)> question,
                      std::function<QString(qint64)> remove);
    // The plain delete of a record: the question shows it by shown (%1 of
    // text), the audit names it by summary, and remove deletes it through the
    // service acting for the page's user. Each of shown and summary is a
    // member or a function of the record.
    template <class Service, class Record, class Shown, class Summary, class Remove>
    void deletes_by(const Service& service, std::optional<Record> (Service::*get)(qint64) const, Shown shown,
                    Summary summary, const QString& title, const QString& text, Remove remove)
    {
        const Service* svc = &service;
        deletes_with(
            [svc, get, shown, summary, title, text](qint64 id) -> std::optional<DeleteQuestion> {
                const std::optional<Record> r = (svc->*get)(id);
                if (!r)
                    return std::nullopt;
                return DeleteQuestion{title, text.arg(std::invoke(shown, *r)), std::invoke(summary, *r)};
            },
            [this, svc, remove](qint64 id) {
                std::invoke(remove, acting(*svc), id);
                return QStringLiteral("delete");
            });
    }
    // The same for a record shown and named by one text.
    template <class Service, class Record, class Remove>
    void deletes_by(const Service& service, std::optional<Record> (Service::*get)(qint64) const,
                    QString Record::*name, const QString& title, const QString& text, Remove remove)
    {
        deletes_by(service, get, name, name, title, text, remove);
    }
    // A record kept, deactivated, while it has history on record ("bookings"):
    // otherwise deleted. The question and the note name it by its name.
    template <class Service, class Record, class Removed, class Deactivated>
    void deletes_or_deactivates(const Service& service, std::optional<Record> (Service::*get)(qint64) const,
                                const QString& history, std::function<bool(qint64)> has_history,
                                Removed (Service::*remove)(qint64) const,
                                Deactivated (Service::*deactivate)(qint64) const)
    {
        const Service* svc = &service;
        const QString thing = rules().thing;
        deletes_with(
            [svc, get, thing, history](qint64 id) -> std::optional<DeleteQuestion> {
                const std::optional<Record> r = (svc->*get)(id);
                if (!r)
                    return std::nullopt;
                return record_list::keep_history_question(thing, r->name, history);
            },
            [this, svc, get, history, has_history, remove, deactivate](qint64 id) {
                const std::optional<Record> r = (svc->*get)(id);
                return record_list::delete_or_deactivate(
                    this, has_history(id), [&] { (acting(*svc).*remove)(id); },
                    [&] { (acting(*svc).*deactivate)(id); }, r ? r->name : QString(), history);
            });
    }

    std::optional<DeleteQuestion> delete_question(qint64 id) override;
    QString delete_record(qint64 id) override;

private:
    std::function<std::optional<DeleteQuestion>(qint64)> question_;
    std::function<QString(qint64)> remove_;
};
