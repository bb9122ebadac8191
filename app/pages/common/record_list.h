#pragma once
// The society's rules for one kind of record on the kit's record lists and
// dialogs: the acting user, the permission, the refusal sentence and the
// audit entry through page_audit.

#include "ui/kit/record_rules.h"

RecordRules society_rules(const Actor& actor, const char* permission, const QString& thing,
                          const QString& audit_name = {}, const QString& entity_type = {});

#include "app/pages/common/page_frame.h"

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

} // namespace record_list
