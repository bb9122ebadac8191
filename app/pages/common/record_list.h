#pragma once
// The society's rules for one kind of record on the kit's record lists and
// dialogs: the acting user, the permission, the refusal sentence and the
// audit entry through page_audit.

#include "ui/kit/record_rules.h"

RecordRules society_rules(const Actor& actor, const char* permission, const QString& thing,
                          const QString& audit_name = {}, const QString& entity_type = {});

#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_list_page.h"

#include <QVector>

#include <functional>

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
template <class Row, class Category>
void refill_categories(RecordListPage* page, QComboBox* filter, const std::function<QVector<Row>()>& rows,
                       Category category)
{
    run_or_report(page, [&] {
        QStringList categories;
        for (const Row& r : rows())
            categories << category(r);
        register_ui::refill_filter(filter, QStringLiteral("All categories"), register_ui::distinct_trimmed(categories));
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
