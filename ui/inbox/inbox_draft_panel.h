#pragma once
// The review panel of the inbox page: the voucher drafts read of the document
// shown, one at a time in editable fields, with the ledger and group pick
// lists, the flags for ledgers the books do not hold yet, the tax and
// earlier-year notes, and the approve and skip buttons. It reads the chart
// and the books for its lists and notes and writes nothing; posting the
// draft shown is the page's, on approve_requested(). GUI thread only.

#include "core/books/account_tree.h"
#include "core/inbox/draft_posting.h"
#include "core/platform/actor.h"
#include "core/reports/reports_engine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class InboxDraftPanel : public QWidget {
    Q_OBJECT
public:
    // The drafts of the document shown that are recorded as posted.
    using PostedDrafts = std::function<QSet<inbox::DraftKey>()>;

    // `engine` and `tree` are copied; the tree's tax rates fill the tax choice.
    InboxDraftPanel(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor, PostedDrafts posted,
                    QWidget* parent = nullptr);

    // The approve button and the tax note follow this user.
    void act_for(const Actor& actor) { actor_ = actor; }

    // Keeps the drafts read of a document as `doc_type` (a bill posts as a
    // purchase) and shows the first; hides the panel when there are none.
    void show_drafts(const QString& doc_type, const QList<QVariantMap>& drafts);
    // Forgets the drafts kept; what is on show stays.
    void clear_drafts();
    void set_shown(bool on);
    // Fills the fields from the draft at `idx` (clamped).
    void show_draft(int idx);
    void step(int delta);
    // The next draft not recorded as posted, after the one shown, round the list.
    void step_to_next_unposted();
    // Whether the draft at `idx` is recorded as posted.
    bool draft_posted(int idx) const;

    // The form as it would post; the amount 0 when it does not read.
    inbox::DraftForm form_shown() const;
    // The form as the reviewer filled it, checked for posting; a refusal
    // (its box title and sentence) when it may not post.
    struct Filled {
        inbox::DraftForm form;
        inbox::FormLedger dr;
        inbox::FormLedger cr;
        QString refusal_title;
        QString refusal;
    };
    Filled filled() const;
    // The approve button while a post runs, and after it has posted.
    void set_posting(bool on);
    void show_posted();
    // Empties the fields of the draft just posted.
    void blank();

    const QList<QVariantMap>& drafts() const { return drafts_; }
    int index() const { return index_; }
    bool dr_is_new() const { return dr_new_; }
    bool cr_is_new() const { return cr_new_; }
    // The chart's ledger names; none when the chart cannot be read.
    QStringList ledger_names() const;

    struct Parts {
        QPushButton* prev_button = nullptr;
        QLabel* counter = nullptr;
        QPushButton* next_button = nullptr;
        QFrame* voucher_box = nullptr;
        QComboBox* type = nullptr;
        QLineEdit* date = nullptr;
        // Says when the date posts into an earlier financial year.
        QLabel* date_note = nullptr;
        QComboBox* dr = nullptr;
        QComboBox* dr_group = nullptr;
        QLabel* dr_new_row = nullptr;
        QComboBox* cr = nullptr;
        QComboBox* cr_group = nullptr;
        QLabel* cr_new_row = nullptr;
        QLineEdit* amount = nullptr;
        // The tax of a bill, an invoice or a note, and how the amount splits.
        QLabel* tax_label = nullptr;
        QComboBox* tax = nullptr;
        QLabel* tax_note = nullptr;
        QLineEdit* narration = nullptr;
        QLineEdit* reference = nullptr;
        QLabel* confidence = nullptr;
        QPlainTextEdit* source = nullptr;
        QPushButton* approve_button = nullptr;
        QPushButton* skip_button = nullptr;
    };
    const Parts& parts() const { return ui_; }

Q_SIGNALS:
    void approve_requested();

private:
    void build_ui();
    QStringList group_names() const;
    void populate_ledger_combos();
    void refresh_new_flags();
    // The tax row and the notes under the date and the tax, as the form stands.
    void refresh_form_notes();
    QString confidence_sheet() const;

    ReportsEngine engine_;
    AccountTree tree_;
    Actor actor_;
    PostedDrafts posted_;
    QList<QVariantMap> drafts_;
    // The document type the drafts were read as.
    QString doc_type_;
    int index_ = 0;
    bool dr_new_ = false;
    bool cr_new_ = false;
    std::optional<QSet<QString>> ledger_set_;
    const char* confidence_key_ = "text_secondary";
    Parts ui_;
};
