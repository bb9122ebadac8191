#pragma once
// Composes a new poll or edits one: title, description, options, vote unit,
// optional opening and closing dates and status; a stored poll also shows its
// tally, one bar per option. Once a poll has votes its options can only be
// appended to. An edit writes back only what the user changed, so a stored
// value the form cannot show survives it.

#include "app/services/community/polls.h"

#include <QDialog>

#include <optional>

class OptionalDateEdit;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class PollDialog : public QDialog {
    Q_OBJECT
public:
    // No poll id (or 0) composes a new poll.
    explicit PollDialog(const PollsService& service, std::optional<qint64> poll_id = std::nullopt,
                        QWidget* parent = nullptr);

    // The poll saved: the edited one, or the new one after an add.
    std::optional<qint64> poll_id() const { return id_; }
    bool added() const { return added_; }
    // Whether the last successful Save changed the poll's status.
    bool status_changed() const { return status_changed_; }

    // The option texts in list order, as they stand.
    QStringList options() const;

    QLabel* header_label() const { return header_; }
    QLineEdit* title_edit() const { return title_; }
    QPlainTextEdit* description_edit() const { return description_; }
    QListWidget* options_list() const { return options_; }
    QPushButton* add_option_button() const { return add_option_btn_; }
    QPushButton* remove_option_button() const { return remove_option_btn_; }
    QComboBox* vote_per_combo() const { return vote_per_; }
    OptionalDateEdit* opens_edit() const { return opens_; }
    OptionalDateEdit* closes_edit() const { return closes_; }
    QComboBox* status_combo() const { return status_; }
    // The tally of the poll as loaded; null for a new poll or one without options.
    QFrame* tally_frame() const { return tally_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    // Asks for one option text and appends it, trimmed; blank text adds nothing.
    void add_option();
    void remove_option();
    void save();

Q_SIGNALS:
    void saved();

private:
    struct Values {
        QString title;
        QString description;
        QStringList options;
        QString one_vote_per;
        QString opens_at;
        QString closes_at;
        QString status;
    };
    Values current_values() const;
    void save_new(const Values& v);
    void save_edit(const Values& v);
    void update_remove_button();

    PollsService svc_;
    std::optional<qint64> id_;
    Values loaded_;
    // Options stored when voting had started: these stay where they are.
    int fixed_options_ = 0;
    bool added_ = false;
    bool status_changed_ = false;

    QLabel* header_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QListWidget* options_ = nullptr;
    QPushButton* add_option_btn_ = nullptr;
    QPushButton* remove_option_btn_ = nullptr;
    QComboBox* vote_per_ = nullptr;
    OptionalDateEdit* opens_ = nullptr;
    OptionalDateEdit* closes_ = nullptr;
    QComboBox* status_ = nullptr;
    QFrame* tally_ = nullptr;
    QPushButton* save_btn_ = nullptr;
};
