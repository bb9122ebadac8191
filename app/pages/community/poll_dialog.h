#pragma once
// Composes a new poll or edits one: title, description, options, vote unit,
// optional opening and closing dates and status; a stored poll also shows its
// tally, one bar per option. Once a poll has votes its options can only be
// appended to. An edit writes back only what the user changed, so a stored
// value the form cannot show survives it.

#include "app/services/community/polls.h"
#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class OptionalDateEdit;

class PollDialog : public ServiceFormDialog<PollsService, PollRecord, PollFields, PollEdit> {
    Q_OBJECT
public:
    // No poll id (or 0) composes a new poll.
    PollDialog(const PollsService& service, const RecordRules& rules, std::optional<qint64> poll_id = std::nullopt,
               QWidget* parent = nullptr);

    // The option texts in list order, as they stand.
    QStringList options() const;

    QListWidget* options_list() const { return options_; }
    QPushButton* add_option_button() const { return add_option_btn_; }
    QPushButton* remove_option_button() const { return remove_option_btn_; }
    // The tally of the poll as loaded; null for a new poll or one without options.
    QFrame* tally_frame() const { return tally_; }

public Q_SLOTS:
    // Asks for one option text and appends it, trimmed; blank text adds nothing.
    void add_option();
    void remove_option();

protected:
    qint64 write_new() override;
    void write_edit(qint64 id) override;

private:
    Values current_values() const;
    void update_remove_button();

    // Options stored when voting had started: these stay where they are.
    int fixed_options_ = 0;

    QListWidget* options_ = nullptr;
    QPushButton* add_option_btn_ = nullptr;
    QPushButton* remove_option_btn_ = nullptr;
    QFrame* tally_ = nullptr;
};
