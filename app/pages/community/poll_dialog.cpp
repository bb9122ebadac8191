#include "app/pages/community/poll_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_POLLS);
const QString GONE = QStringLiteral("This poll no longer exists.");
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
    const int total = qMax(sum, 1);
    const QString note_style = QStringLiteral("color:%1; font-size:11px;")
                                   .arg(theme::THEME().value(QStringLiteral("text_secondary")));
    for (int i = 0; i < poll.options.size(); ++i) {
        const int count = i < poll.tally.size() ? poll.tally[i] : 0;
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(poll.options[i], card);
        name->setTextFormat(Qt::PlainText);
        name->setMinimumWidth(140);
        auto* bar = new QProgressBar(card);
        bar->setRange(0, total);
        bar->setValue(count);
        bar->setTextVisible(false);
        bar->setFixedHeight(14);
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

PollDialog::PollDialog(const PollsService& service, std::optional<qint64> poll_id, QWidget* parent)
    : QDialog(parent), svc_(service), id_(poll_id && *poll_id != 0 ? poll_id : std::nullopt)
{
    std::optional<PollRecord> existing;
    if (id_)
        existing = svc_.get(*id_);
    setWindowTitle(id_ ? QStringLiteral("Edit Poll") : QStringLiteral("New Poll"));
    setMinimumWidth(560);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);
    header_ = register_ui::dialog_heading(this, existing ? QStringLiteral("\u270E Edit Poll")
                                                         : QStringLiteral("+ New Poll"));
    root->addWidget(header_);

    const PollRecord r = existing.value_or(PollRecord{});
    title_ = register_ui::line_edit(this, r.title, QStringLiteral("e.g. Pick the colour for the new gate"));
    description_ = new QPlainTextEdit(this);
    description_->setPlainText(r.description);
    description_->setPlaceholderText(QStringLiteral("Optional context \u2014 what residents need to know before voting."));
    description_->setFixedHeight(60);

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
    if (existing && existing->vote_count > 0) {
        fixed_options_ = int(r.options.size());
        options_col->addWidget(
            register_ui::dialog_note(this, OPTIONS_FROZEN + QStringLiteral(" New options can still be added.")));
    }
    connect(add_option_btn_, &QPushButton::clicked, this, &PollDialog::add_option);
    connect(remove_option_btn_, &QPushButton::clicked, this, &PollDialog::remove_option);
    connect(options_, &QListWidget::currentRowChanged, this, [this] { update_remove_button(); });
    update_remove_button();

    vote_per_ = register_ui::code_combo(this, PollsService::VALID_VOTE_PER, r.one_vote_per, QStringLiteral("FLAT"));
    // Dates are optional: a poll without one shows "Not set", never today.
    opens_ = new OptionalDateEdit(this);
    opens_->setFixedHeight(INPUT_HEIGHT);
    opens_->set_iso(r.opens_at.left(10));
    closes_ = new OptionalDateEdit(this);
    closes_->setFixedHeight(INPUT_HEIGHT);
    closes_->set_iso(r.closes_at.left(10));
    status_ = register_ui::code_combo(this, PollsService::VALID_STATUS, r.status, PollsService::STATUS_DRAFT);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    form->addRow(QStringLiteral("Title *"), title_);
    form->addRow(QStringLiteral("Description"), description_);
    form->addRow(QStringLiteral("Options *"), options_col);
    form->addRow(QStringLiteral("One vote per"), vote_per_);
    form->addRow(QStringLiteral("Opens at"), opens_);
    form->addRow(QStringLiteral("Closes at"), closes_);
    form->addRow(QStringLiteral("Status"), status_);
    register_ui::centre_labels(form);
    root->addLayout(form);

    if (existing && !existing->tally.isEmpty()) {
        tally_ = tally_card(this, *existing);
        root->addWidget(tally_);
    }

    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    connect(save_btn_, &QPushButton::clicked, this, &PollDialog::save);
    register_ui::add_dialog_buttons(this, root, save_btn_, PERMISSION);
    // Never below what the form needs: a fixed minimum would squeeze the rows.
    setMinimumHeight(qMax(520, root->minimumSize().height()));
    loaded_ = current_values();
}

QStringList PollDialog::options() const
{
    QStringList out;
    for (int i = 0; i < options_->count(); ++i)
        out << options_->item(i)->text();
    return out;
}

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
    if (ok && !text.isEmpty())
        options_->addItem(text);
}

void PollDialog::remove_option()
{
    const int row = options_->currentRow();
    if (row < 0 || row < fixed_options_)
        return;
    delete options_->takeItem(row);
    update_remove_button();
}

PollDialog::Values PollDialog::current_values() const
{
    Values v;
    v.title = title_->text().trimmed();
    v.description = description_->toPlainText().trimmed();
    v.options = options();
    v.one_vote_per = vote_per_->currentData().toString();
    v.opens_at = opens_->iso();
    v.closes_at = closes_->iso();
    v.status = status_->currentData().toString();
    return v;
}

void PollDialog::save()
{
    const Values v = current_values();
    if (!register_ui::save_form(this, PERMISSION, QStringLiteral("Cannot save"),
                                [&] { id_ ? save_edit(v) : save_new(v); }))
        return;
    Q_EMIT saved();
    accept();
}

void PollDialog::save_new(const Values& v)
{
    PollFields f;
    f.title = v.title;
    f.options = v.options;
    f.description = v.description;
    f.opens_at = v.opens_at;
    f.closes_at = v.closes_at;
    f.one_vote_per = v.one_vote_per;
    f.status = v.status;
    id_ = acting(this, svc_).add(f);
    added_ = true;
    status_changed_ = false;
    loaded_ = v;
}

void PollDialog::save_edit(const Values& v)
{
    added_ = false;
    PollEdit e;
    e.title = v.title;
    if (v.options != loaded_.options)
        e.options = v.options;
    register_ui::set_if_changed(e.description, v.description, loaded_.description);
    register_ui::set_if_changed(e.one_vote_per, v.one_vote_per, loaded_.one_vote_per);
    register_ui::set_if_changed(e.opens_at, v.opens_at, loaded_.opens_at);
    register_ui::set_if_changed(e.closes_at, v.closes_at, loaded_.closes_at);
    register_ui::set_if_changed(e.status, v.status, loaded_.status);
    status_changed_ = e.status.has_value();
    register_ui::edit_existing([this] { return svc_.get(*id_).has_value(); }, GONE,
                               [&] { acting(this, svc_).update(*id_, e); });
    loaded_ = v;
}
