/*
 * Builds the form for one poll, including an editable list of options, and adds a card with the
 * votes when the poll has a tally. Options are identified by their position, so once votes exist
 * the stored ones stay put in front and new ones are only appended; fixed_options_ marks that
 * boundary for both the Remove button and remove_option. current_values joins the bound fields
 * with the list. loaded_ is the snapshot that write_edit measures the options against, renewed
 * after each successful write.
 */
#include "app/pages/community/poll_dialog.h"

#include "app/pages/common/register_common.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <numeric>

using register_ui::INPUT_HEIGHT;

namespace {

// Used both as the tooltip of the disabled button and as the start of the note below the list.
const QString OPTIONS_FROZEN = QStringLiteral("Options can't be changed after voting has started.");

QPushButton* small_button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFixedHeight(28);
    return b;
}

// One bar per stored option with its count and share, rounded down (three
// single votes read 33% each).
QFrame* tally_card(QWidget* parent, const PollRecord& poll)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    const int sum = std::accumulate(poll.tally.begin(), poll.tally.end(), 0);
    col->addWidget(new QLabel(QStringLiteral("<b>Tally \u2014 %1 vote(s)</b>").arg(sum), card));
    // At least 1, for two reasons: it divides the share below, and a QProgressBar with the range 0
    // to 0 shows a busy animation instead of an empty bar. A tally of zeros thus gives 0% on each
    // row.
    const int total = qMax(sum, 1);
    const QString note_style = QStringLiteral("color:%1; font-size:11px;")
                                   .arg(theme::THEME().value(QStringLiteral("text_secondary")));
    for (int i = 0; i < poll.options.size(); ++i) {
        // The tally can be shorter than the options, as when options were added later; the missing
        // counts read as 0.
        const int count = i < poll.tally.size() ? poll.tally[i] : 0;
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(poll.options[i], card);
        // Option texts are typed by users, so markup in them is shown as typed and not rendered.
        name->setTextFormat(Qt::PlainText);
        name->setMinimumWidth(140);
        auto* bar = new QProgressBar(card);
        bar->setRange(0, total);
        bar->setValue(count);
        bar->setTextVisible(false);
        bar->setFixedHeight(14);
        // Multiplied before dividing, as this is whole-number arithmetic: 2 of 3 votes give 200 /
        // 3 = 66, while 2 / 3 first would give 0.
        auto* figure = new QLabel(QStringLiteral("  %1  (%2%)").arg(count).arg(count * 100 / total), card);
        figure->setStyleSheet(note_style);
        figure->setMinimumWidth(80);
        row->addWidget(name);
        row->addWidget(bar, 1);
        row->addWidget(figure);
        col->addLayout(row);
    }
    return card;
}

} // namespace

PollDialog::PollDialog(const PollsService& service, const RecordRules& rules, std::optional<qint64> poll_id,
                       QWidget* parent)
    : ServiceFormDialog(service, &PollsService::get, rules, poll_id, QStringLiteral("Poll"), parent)
{
    setMinimumWidth(560);
    QVBoxLayout* root = this->root();

    const PollRecord r = shown();
    // A layout, not a widget: a plain widget would paint the page colour
    // inside the dialog.
    auto* options_col = new QVBoxLayout;
    options_col->setContentsMargins(0, 0, 0, 0);
    options_ = new QListWidget(this);
    options_->setFixedHeight(120);
    options_->addItems(r.options);
    auto* option_buttons = new QHBoxLayout;
    option_buttons->setSpacing(6);
    add_option_btn_ = small_button(QStringLiteral("+ Add option"), this);
    remove_option_btn_ = small_button(QStringLiteral("Remove"), this);
    option_buttons->addWidget(add_option_btn_);
    option_buttons->addWidget(remove_option_btn_);
    option_buttons->addStretch();
    options_col->addWidget(options_);
    options_col->addLayout(option_buttons);
    // Votes point at options by position: once cast, the stored options stay.
    if (existing_ && existing_->vote_count > 0) {
        // Rows below this number are locked. With three stored options rows 0 to 2 stay, and a
        // fourth one added now, at row 3, can still be removed.
        fixed_options_ = int(r.options.size());
        options_col->addWidget(
            register_ui::dialog_note(this, OPTIONS_FROZEN + QStringLiteral(" New options can still be added.")));
    }
    guarded_connect(add_option_btn_, &QPushButton::clicked, this, &PollDialog::add_option);
    guarded_connect(remove_option_btn_, &QPushButton::clicked, this, &PollDialog::remove_option);
    guarded_connect(options_, &QListWidget::currentRowChanged, this, [this] { update_remove_button(); });
    // The signal reports only later changes of row, so the first state is set by hand, after
    // fixed_options_ has its value.
    update_remove_button();

    // Dates are optional: a poll without one shows "Not set", never today.
    auto* opens = new OptionalDateEdit(this);
    opens->setFixedHeight(INPUT_HEIGHT);
    // Keeps the first ten characters, the date part of an ISO date and time; an empty value stays
    // empty.
    opens->set_iso(r.opens_at.left(10));
    auto* closes = new OptionalDateEdit(this);
    closes->setFixedHeight(INPUT_HEIGHT);
    closes->set_iso(r.closes_at.left(10));

    summarise_by(QStringLiteral("title"));
    // Built and added step by step, because the tally card belongs between the form and the
    // buttons. The options row has a layout but no key or member, so current_values and write_edit
    // deal with the options themselves.
    form_.build(
        this, fields(), r,
        {{.key = QStringLiteral("title"), .label = QStringLiteral("Title *"), .stored = &PollRecord::title,
          .value = &Values::title, .placeholder = QStringLiteral("e.g. Pick the colour for the new gate")},
         {.key = QStringLiteral("description"), .label = QStringLiteral("Description"),
          .stored = &PollRecord::description, .value = &Values::description, .edit = &PollEdit::description,
          .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Optional context \u2014 what residents need to know before voting."),
          .height = 60},
         {.label = QStringLiteral("Options *"), .layout = options_col},
         {.key = QStringLiteral("one_vote_per"), .label = QStringLiteral("One vote per"),
          .stored = &PollRecord::one_vote_per, .value = &Values::one_vote_per, .edit = &PollEdit::one_vote_per,
          .kind = FieldKind::Code, .choices = &PollsService::VALID_VOTE_PER, .fallback = QStringLiteral("FLAT")},
         {.key = QStringLiteral("opens_at"), .label = QStringLiteral("Opens at"), .value = &Values::opens_at,
          .edit = &PollEdit::opens_at, .own = opens},
         {.key = QStringLiteral("closes_at"), .label = QStringLiteral("Closes at"), .value = &Values::closes_at,
          .edit = &PollEdit::closes_at, .own = closes},
         {.key = QStringLiteral("status"), .label = QStringLiteral("Status"), .stored = &PollRecord::status,
          .value = &Values::status, .edit = &PollEdit::status, .kind = FieldKind::Code,
          .choices = &PollsService::VALID_STATUS, .fallback = PollsService::STATUS_DRAFT}});
    add_form(fields().rows());

    if (existing_ && !existing_->tally.isEmpty()) {
        tally_ = tally_card(this, *existing_);
        root->addWidget(tally_);
    }

    add_buttons();
    // Never below what the form needs: a fixed minimum would squeeze the rows.
    setMinimumHeight(qMax(520, root->minimumSize().height()));
    // Taken after the list, the dates and the fields are filled; an earlier reading would make the
    // stored options look changed on the next save.
    loaded_ = current_values();
}

// Returns the texts in row order, which is the order votes refer to.
QStringList PollDialog::options() const
{
    QStringList out;
    for (int i = 0; i < options_->count(); ++i)
        out << options_->item(i)->text();
    return out;
}

// Locks removal for a stored option of a poll with votes. With no row selected (-1) the button
// stays enabled, and remove_option then does nothing.
void PollDialog::update_remove_button()
{
    const int row = options_->currentRow();
    const bool fixed = row >= 0 && row < fixed_options_;
    remove_option_btn_->setEnabled(!fixed);
    remove_option_btn_->setToolTip(fixed ? OPTIONS_FROZEN : QString());
}

void PollDialog::add_option()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("New option"), QStringLiteral("Option text:"), QLineEdit::Normal,
                              QString(), &ok)
            .trimmed();
    // Cancelling, or entering only blanks, adds nothing. New options go to the end, so the
    // positions of the stored ones don't shift.
    if (ok && !text.isEmpty())
        options_->addItem(text);
}

void PollDialog::remove_option()
{
    const int row = options_->currentRow();
    // Applies the same boundary as the button, so the rule doesn't hang on the button's state
    // alone.
    if (row < 0 || row < fixed_options_)
        return;
    // takeItem takes the item out of the list and hands over its ownership, so it has to be
    // deleted here.
    delete options_->takeItem(row);
    // Removing row 3 above three locked rows can make row 2 current, and the button must then be
    // disabled.
    update_remove_button();
}

PollDialog::Values PollDialog::current_values() const
{
    Values v;
    form_.read(v);
    v.options = options();
    return v;
}

qint64 PollDialog::write_new()
{
    const Values v = current_values();
    const qint64 id = acting(svc_).add(v);
    loaded_ = v;
    return id;
}

void PollDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    PollEdit e = text_changes(v);
    e.title = v.title;
    // The lists are compared as a whole: one option added to three makes them differ, and all four
    // go into the edit in row order.
    register_ui::set_if_changed(e.options, v.options, loaded_.options);
    set_status_changed(e.status.has_value());
    acting(svc_).update(id, e);
    // Comes after update, so a write that throws leaves the former snapshot in place for the next
    // attempt.
    loaded_ = v;
}
