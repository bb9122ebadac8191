/*
 * Shows the financial years and the date-range locks in two tables whose rows carry their own
 * action buttons, and holds the dialog that asks for a new lock. Each change takes the same path:
 * a confirmation or the dialog, one call to the lock service, then a full reload of both tables.
 * The buttons find their record by its position in the vectors of the last load, so vectors and
 * tables are replaced together. Permissions are applied separately from the data, because the
 * acting user can change while the page stands.
 */
#include "ui/ledgers/period_locks_page.h"

#include "core/platform/date_format.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table_actions.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* section_label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size:13px; font-weight:bold; color:%1; padding:4px 0 6px 0;")
                         .arg(theme::at("text_primary")));
    return l;
}

// Wraps a table in a bordered card and hands it over to the card's layout, so the table is then
// owned by the card.
QFrame* card_around(QWidget* table)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    // The #card part matters: labels and table views are QFrames too, and a plain QFrame rule
    // would draw this border around whatever stands inside the card as well.
    card->setStyleSheet(QStringLiteral("QFrame#card { background:%1; border:1px solid %2; border-radius:10px; }")
                            .arg(theme::at("bg_card"), theme::at("border")));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(8);
    lay->addWidget(table);
    return card;
}

// An outlined 28 px row button in `colour`, filled while hovered, greyed
// for a user who may not use it; at least 76 px wide with its padding and
// border.
QString periodlocks_button_style(const QString& colour, int side_padding)
{
    // In a Qt style sheet min-width covers the content alone, so the padding and the two 1 px
    // borders are taken off 76. A side padding of 12 gives 76 - 24 - 2 = 50, and one of 10 gives
    // 54; both buttons come out 76 wide.
    return QStringLiteral("QPushButton { background:transparent; color:%1; border:1px solid %1; "
                          "border-radius:6px; padding:2px %2px; min-width:%3px; font-size:11px; font-weight:bold; }"
                          "QPushButton:hover { background:%1; color:white; }"
                          "QPushButton:disabled { color:%4; border-color:%4; }")
        .arg(colour)
        .arg(side_padding)
        .arg(76 - 2 * side_padding - 2)
        .arg(theme::at("text_dim"));
}

// The last of `headers` (a blank one) holds the row buttons.
RecordTable* list_table(const QStringList& headers, int stretch, int min_height)
{
    auto* t = new RecordTable(headers);
    t->verticalHeader()->setVisible(false);
    // Rows cannot be selected: everything here is done through the buttons in the row itself.
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Five headers give 4, the same column number that build_ui passes to the row actions. A
    // change in the number of headers has to be made in both places.
    const int buttons = int(headers.size()) - 1;
    // One column takes the spare width and the others fit their content; the buttons' column is
    // left out and set below.
    for (int i = 0; i < buttons; ++i)
        t->horizontalHeader()->setSectionResizeMode(i, i == stretch ? QHeaderView::Stretch
                                                                    : QHeaderView::ResizeToContents);
    // The buttons' column is as wide as its buttons (the row actions widen it).
    t->horizontalHeader()->setSectionResizeMode(buttons, QHeaderView::Fixed);
    t->setColumnWidth(buttons, 0);
    t->setMinimumHeight(min_height);
    // Room for the 28px row buttons; the rows keep only side padding.
    t->verticalHeader()->setDefaultSectionSize(40);
    t->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 10px; }"));
    table_utils::make_sortable(t);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------

AddLockDialog::AddLockDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add period lock"));
    setMinimumWidth(420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    auto* hint = new QLabel(QStringLiteral("Lock a date range so vouchers in it cannot be posted, edited, or "
                                           "cancelled. Bank reconciliation clearing is still allowed."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:11px;").arg(theme::at("text_secondary")));
    root->addWidget(hint);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    // Starts with the current month so far: opened on the 18th, the range reads from the 1st to
    // the 18th.
    const QDate today = date_format::local_today();
    from_edit_ = page_parts::date_field(QDate(today.year(), today.month(), 1), 34);
    to_edit_ = page_parts::date_field(today, 34);
    reason_edit_ = new QLineEdit;
    reason_edit_->setPlaceholderText(QStringLiteral("e.g. GST return filed; April month closed"));
    reason_edit_->setFixedHeight(34);
    form->addRow(widgets::make_label(QStringLiteral("Lock from"), true), from_edit_);
    form->addRow(widgets::make_label(QStringLiteral("Lock to"), true), to_edit_);
    form->addRow(widgets::make_label(QStringLiteral("Reason")), reason_edit_);
    root->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFixedHeight(34);
    // Keeps the Enter key away from Cancel. In a QDialog, Enter presses an auto-default button,
    // and this leaves only Add lock for that, even when the user is still in the reason field.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    add_btn_ = new QPushButton(QStringLiteral("Add lock"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    add_btn_->setFixedHeight(34);
    // Goes to on_accept and not straight to accept, so a range the wrong way round cannot close
    // the dialog as accepted.
    connect(add_btn_, &QPushButton::clicked, this, &AddLockDialog::on_accept);
    buttons->addWidget(add_btn_);
    root->addLayout(buttons);
}

void AddLockDialog::on_accept()
{
    const QString from = from_edit_->date().toString(Qt::ISODate);
    const QString to = to_edit_->date().toString(Qt::ISODate);
    // ISO text has the year first and pads month and day with zeros, so comparing the strings
    // compares the dates. Equal dates pass, which allows a lock of a single day.
    if (to < from) {
        QMessageBox::warning(this, QStringLiteral("Bad range"),
                             QStringLiteral("'Lock to' must be on or after 'Lock from'."));
        // The dialog stays open with what was typed, ready to be corrected.
        return;
    }
    // Stored before accept, because the caller reads the values as soon as exec returns. A reason
    // left blank is taken as an empty string.
    result_ = {from, to, reason_edit_->text().trimmed()};
    accept();
}

// ---------------------------------------------------------------------------

PeriodLocksPage::PeriodLocksPage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), session_(session), locks_(session)
{
    build_ui();
    refresh();
}

void PeriodLocksPage::build_ui()
{
    QLabel* subtitle = nullptr;
    QVBoxLayout* outer = page_parts::titled_column(
        this, QStringLiteral("Period Locks"),
        QStringLiteral("Close financial years and lock date ranges to prevent further changes. Every action is "
                       "recorded in the audit log."),
        0, &subtitle);
    // titled_column hands the label back through the pointer passed to it; the long sentence needs
    // to wrap in a narrow window.
    subtitle->setWordWrap(true);

    auto* body = new QVBoxLayout;
    body->setSpacing(16);
    body->addWidget(section_label(QStringLiteral("Financial Years")));
    fy_table_ = list_table({QStringLiteral("FY"), QStringLiteral("Start"), QStringLiteral("End"),
                            QStringLiteral("Status"), QString()},
                           3, 120);
    // Each button acts on its row's year as last read; the service checks
    // the year's state again.
    const auto may_change = [this](int) { return locks_.can_change(); };
    // The row is copied, not referenced. toggle_year takes the name by reference and ends in a
    // refresh that replaces years_, so a reference into that vector would be left dangling.
    const auto toggle = [this](int i, const QPoint&) {
        const FinancialYearRow y = years_.at(i);
        toggle_year(y.id, y.fy, y.closed);
    };
    const QString year_style = periodlocks_button_style(theme::at("accent"), 12);
    // Both buttons run the same handler, which tells the direction from the row's closed flag.
    // Their conditions are exact opposites, so one of them holds for any year, never both. The
    // object is not stored in the page; apply_permissions gets at it through the table.
    new record_table::RowActions(
        fy_table_, 4,
        {{QStringLiteral("Close"), {}, toggle, may_change, [this](int i) { return !years_.at(i).closed; }, year_style},
         {QStringLiteral("Reopen"), {}, toggle, may_change, [this](int i) { return years_.at(i).closed; }, year_style}});
    body->addWidget(card_around(fy_table_));
    auto* head = new QHBoxLayout;
    head->addWidget(section_label(QStringLiteral("Date-range locks")));
    head->addStretch();
    add_btn_ = new QPushButton(QStringLiteral("+ Add lock"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    add_btn_->setFixedHeight(34);
    connect(add_btn_, &QPushButton::clicked, this, [this] { add_lock(); });
    head->addWidget(add_btn_);
    body->addLayout(head);
    lk_table_ = list_table({QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Reason"),
                            QStringLiteral("Locked at"), QString()},
                           2, 140);
    // Delete has no condition on the row, so only the permission limits it. may_change reads
    // locks_ through the page on each call and therefore follows act_for without being set up
    // again.
    new record_table::RowActions(lk_table_, 4,
                                 {{QStringLiteral("Delete"), {},
                                   [this](int i, const QPoint&) {
                                       // Copied for the same reason as the year above: the reload
                                       // at the end of delete_lock replaces locks_shown_ while its
                                       // arguments are still in scope.
                                       const PeriodLockRow l = locks_shown_.at(i);
                                       delete_lock(l.id, l.lock_from, l.lock_to);
                                   },
                                   may_change, {}, periodlocks_button_style(theme::at("danger"), 10)}});
    body->addWidget(card_around(lk_table_));
    body->addStretch();
    outer->addLayout(body, 1);
}

void PeriodLocksPage::refresh()
{
    run_or_report(this, [this] {
        // Both read before either table changes: a failure leaves both as shown.
        QVector<FinancialYearRow> years = locks_.financial_years();
        QVector<PeriodLockRow> locks = locks_.locks();
        // The vectors are set before the tables are filled, since the conditions of the row
        // buttons look up years_ by row number and must find the new rows there.
        years_ = std::move(years);
        locks_shown_ = std::move(locks);
        fill_year_table();
        fill_lock_table();
    }, QStringLiteral("Period Locks"));
    // Stands outside the reported block so that the buttons match the user's rights even when the
    // load failed.
    apply_permissions();
}

// Switches the page to another user. The session comes first, because the new service object is
// built from it; keeping the old one would leave the former user's rights in force. The rows are
// not read again, only the buttons are brought up to date.
void PeriodLocksPage::act_for(const Actor& actor)
{
    session_ = session_.acting_for(actor);
    locks_ = PeriodLocks(session_);
    apply_permissions();
}

void PeriodLocksPage::apply_permissions()
{
    // Offered only to whom the service lets change them; the handlers still
    // go through its check.
    const bool may = locks_.can_change();
    add_btn_->setEnabled(may);
    // Makes the row buttons ask may_change again. Both tables must have had their row actions
    // attached by build_ui before this runs, as the result is used without a test.
    for (RecordTable* table : {fy_table_, lk_table_})
        record_table::row_actions(table)->refresh();
}

void PeriodLocksPage::fill_year_table()
{
    record_table::Look open;
    open.colour = theme::at("success");
    open.bold = true;
    // Starts as a copy of the open look, so both states share the bold type and differ in colour
    // alone.
    record_table::Look closed = open;
    closed.colour = theme::at("danger");
    // Fills the first four columns in the order of the headers. The fifth is left to the row
    // buttons and gets no entry here.
    fy_table_->show_rows(
        record_table::RowsOf<FinancialYearRow>(years_)
            .text([](const FinancialYearRow& y) { return y.fy; })
            .date([](const FinancialYearRow& y) { return y.start_date; })
            .date([](const FinancialYearRow& y) { return y.end_date; })
            .text([](const FinancialYearRow& y) { return y.closed ? QStringLiteral("Closed") : QStringLiteral("Open"); },
                  [open, closed](const FinancialYearRow& y) { return y.closed ? closed : open; })
            .key([](const FinancialYearRow& y) { return y.id; }));
}

void PeriodLocksPage::fill_lock_table()
{
    // Rows go in as they stand in locks_shown_, because the Delete button uses the row number to
    // look up its lock there.
    lk_table_->show_rows(record_table::RowsOf<PeriodLockRow>(locks_shown_)
                             .date([](const PeriodLockRow& l) { return l.lock_from; })
                             .date([](const PeriodLockRow& l) { return l.lock_to; })
                             .text([](const PeriodLockRow& l) { return l.reason; })
                             // Local time, to the minute.
                             .text([](const PeriodLockRow& l) { return date_format::local_time_text(l.locked_at).left(16); })
                             .key([](const PeriodLockRow& l) { return l.id; }));
}

// The common end of each change. The reload does not depend on how the action went, so after a
// refusal the tables still show what is stored, including changes made elsewhere. The action must
// run before this returns, as the callers' lambdas refer to their local variables.
void PeriodLocksPage::change(const std::function<void()>& action)
{
    run_reported(this, QStringLiteral("Period Locks"), action);
    refresh();
}

// was_closed is the state the user saw on the button's row. It picks the wording of the question
// and goes on to the service along with the id.
void PeriodLocksPage::toggle_year(qint64 fy_id, const QString& fy, bool was_closed)
{
    const QString verb = was_closed ? QStringLiteral("reopen") : QStringLiteral("close");
    // Raises the first letter only: "close" gives "Close FY ...?" and "reopen" gives "Reopen FY
    // ...?".
    const QString title = verb.at(0).toUpper() + verb.mid(1) + QStringLiteral(" FY ") + fy + QStringLiteral("?");
    const QString text = was_closed
        ? QStringLiteral("Reopen FY ") + fy + QStringLiteral(" so users can post / edit / cancel vouchers in that year again?")
        : QStringLiteral("Close FY ") + fy +
              QStringLiteral("? All post / edit / cancel operations for dates in this FY will be blocked until you "
                             "reopen it.");
    // No is the default button, so a stray Enter changes nothing, and any answer other than Yes
    // leaves the year alone.
    if (QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    change([&] { locks_.toggle_year(fy_id, was_closed); });
}

void PeriodLocksPage::add_lock()
{
    AddLockDialog dialog(this);
    // An accepted dialog has been through on_accept, so from here on the end is known not to lie
    // before the start.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto [from, to, reason] = dialog.values();
    // Names from a structured binding cannot be captured by reference in a lambda before C++20, so
    // each is copied into a capture of the same name.
    change([&, from = from, to = to, reason = reason] { locks_.add_lock(from, to, reason); });
}

// The two dates serve the question only; the lock to remove is found by its id, so two locks over
// the same range are not mixed up.
void PeriodLocksPage::delete_lock(qint64 lock_id, const QString& lo, const QString& hi)
{
    if (QMessageBox::question(this, QStringLiteral("Remove lock?"),
                              QStringLiteral("Remove the lock for ") + lo + QStringLiteral(" \u2192 ") + hi +
                                  QStringLiteral("? Vouchers in that range can be posted / edited / cancelled again."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    change([&] { locks_.delete_lock(lock_id); });
}
