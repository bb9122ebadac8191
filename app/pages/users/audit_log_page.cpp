/*
 * Lists a company's audit entries in a filterable table and opens one entry at a time to show its
 * stored before and after states. The filter controls feed a reload, which checks the view
 * permission, queries the service, trims by the end date and rebuilds the rows under the entry
 * ids. Opening a row checks the permission again, takes the id from the table and has the service
 * fetch that entry for a modal dialog. The dialog passes both JSON snapshots through a formatter
 * that works on the text itself. The controls must exist before the first reload, because it reads
 * them.
 */
#include "app/pages/users/audit_log_page.h"

#include "app/pages/common/page_frame.h"
#include "app/pages/common/session_host.h"
#include "core/platform/date_format.h"
#include "ui/kit/error_box.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kControlHeight = 30;
// One key serves the load, the refusal text and the details check, so the three can't drift apart.
const QString kViewAudit = QLatin1String(auth::VIEW_AUDIT);
const QString kAuditDash = QStringLiteral("\u2014");

QString audit_colour(const QString& key)
{
    // A key missing from the theme gives a mid grey, so a style sheet built from the result still
    // holds a valid colour.
    return theme::THEME().value(key, QStringLiteral("#888888"));
}

int hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Lays out valid JSON text two spaces per level without reordering anything:
// the stored key order is part of what the entry says. Escapes of printable
// characters are written as the characters themselves.
QString reindent(const QString& json)
{
    // Expects text that has already parsed as JSON: brackets are taken to balance, and strings to
    // be closed. For example, {"a":[1,2]} becomes six lines, with "a" indented by two spaces and
    // the numbers by four.
    QString out;
    int depth = 0;
    // Indents by the depth at the moment of the call, so depth has to be changed before calling
    // it.
    auto newline = [&] {
        out += QLatin1Char('\n');
        out += QString(depth * 2, QLatin1Char(' '));
    };
    const int n = int(json.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = json.at(i);
        // A string is consumed whole here, up to its closing quote, so that brackets, commas,
        // colons and spaces inside it are never taken for structure.
        if (c == QLatin1Char('"')) {
            out += c;
            for (++i; i < n; ++i) {
                const QChar s = json.at(i);
                if (s == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = json.at(i + 1);
                    // The escape spans six characters, from the backslash at i to the last digit
                    // at i + 5, hence the bound.
                    if (e == QLatin1Char('u') && i + 5 < n) {
                        int code = 0;
                        bool ok = true;
                        for (int k = 2; k <= 5; ++k) {
                            const int d = hex_digit(json.at(i + k));
                            ok = ok && d >= 0;
                            code = code * 16 + d;
                        }
                        // Control characters, the quote and the backslash stay escaped: written
                        // out, they would break the line layout or make the string seem to end
                        // early. A character beyond 16 bits comes as two escapes, whose halves are
                        // appended in turn and form the pair that QString stores.
                        if (ok && code >= 0x20 && code != '"' && code != '\\') {
                            out += QChar(char16_t(code));
                            // Moves to the last digit; the loop's own increment then steps past
                            // the escape.
                            i += 5;
                            continue;
                        }
                    } else if (e == QLatin1Char('/')) {
                        // JSON allows a slash to be written with or without a backslash, so
                        // dropping it leaves the value unchanged.
                        out += e;
                        ++i;
                        continue;
                    }
                    out += s;
                    out += e;
                    ++i;
                    continue;
                }
                out += s;
                if (s == QLatin1Char('"'))
                    break;
            }
            continue;
        }
        // Only whitespace between tokens gets this far, so the old layout is dropped while spaces
        // inside strings survive.
        if (c.isSpace())
            continue;
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            // Looks past whitespace for the matching close, so an empty object or array stays on
            // one line as {} or [] and depth is left alone.
            int j = i + 1;
            while (j < n && json.at(j).isSpace())
                ++j;
            const QChar close = c == QLatin1Char('{') ? QLatin1Char('}') : QLatin1Char(']');
            if (j < n && json.at(j) == close) {
                out += c;
                out += close;
                i = j;
                continue;
            }
            out += c;
            ++depth;
            newline();
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            // Depth drops before the line break, which puts the closing bracket level with the
            // line that opened it.
            --depth;
            newline();
            out += c;
        } else if (c == QLatin1Char(',')) {
            out += c;
            newline();
        } else if (c == QLatin1Char(':')) {
            out += QLatin1String(": ");
        } else {
            out += c;
        }
    }
    return out;
}

QString field_or(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString pretty_snapshot(const std::optional<QString>& json_text)
{
    // A missing snapshot and an empty one read the same to the user.
    if (!json_text || json_text->isEmpty())
        return QStringLiteral("(none)");
    // The parse only checks validity and its document is thrown away, since QJsonObject would hand
    // the keys back sorted. Text that fails the check is returned untouched, so a damaged snapshot
    // can still be read.
    QJsonParseError err{};
    QJsonDocument::fromJson(json_text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        return *json_text;
    return reindent(*json_text);
}

// ------------------------------------------------------------ AuditDetailDialog

AuditDetailDialog::AuditDetailDialog(const AuditEntry& rec, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Audit log \u2014 details"));
    setMinimumSize(620, 460);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(8);

    const QString sep = QStringLiteral("  \u00B7  ");
    // The label renders rich text, so the entry's values are escaped: a user name containing < or
    // & shows as it was stored and can't alter the markup. The same holds for the entity line
    // below.
    header_ = new QLabel(QStringLiteral("<b>") + rec.action.toHtmlEscaped() + QStringLiteral("</b>") + sep
                             + rec.username.toHtmlEscaped() + sep
                             + date_format::local_time_text(rec.at).toHtmlEscaped(),
                         this);
    header_->setTextFormat(Qt::RichText);
    header_->setStyleSheet(QStringLiteral("font-size:13px; color:%1;").arg(audit_colour(QStringLiteral("accent"))));
    root->addWidget(header_);

    // Tests whether an id is present, not its value, so a stored id of 0 prints as 0 and only a
    // missing one becomes the dash.
    const QString id_text = rec.entity_id ? QString::number(*rec.entity_id) : kAuditDash;
    entity_ = new QLabel(QStringLiteral("Entity: <b>") + field_or(rec.entity_type, kAuditDash).toHtmlEscaped()
                             + QStringLiteral("</b>") + sep + QStringLiteral("ID: <b>") + id_text
                             + QStringLiteral("</b>") + sep + QStringLiteral("Summary: ")
                             + rec.summary.toHtmlEscaped(),
                         this);
    entity_->setTextFormat(Qt::RichText);
    entity_->setWordWrap(true);
    entity_->setStyleSheet(
        QStringLiteral("color:%1; font-size:11px;").arg(audit_colour(QStringLiteral("text_secondary"))));
    root->addWidget(entity_);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Adds a caption and a read-only text box to the layout, so the order of the calls is the
    // order on screen. Equal stretch makes the two boxes share the spare height.
    auto pane = [&](const QString& caption, const std::optional<QString>& json) {
        root->addWidget(new QLabel(caption, this));
        auto* edit = new QPlainTextEdit(this);
        edit->setReadOnly(true);
        edit->setFont(mono);
        // The application style sheet sets fonts too; name the family there as well.
        edit->setStyleSheet(QStringLiteral("font-family: '%1';").arg(mono.family()));
        edit->setPlainText(pretty_snapshot(json));
        root->addWidget(edit, 1);
        return edit;
    };
    before_ = pane(QStringLiteral("Before:"), rec.before_json);
    after_ = pane(QStringLiteral("After:"), rec.after_json);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    close_btn_ = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(close_btn_);
    root->addLayout(row);
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);
}

// ----------------------------------------------------------------- AuditLogPage

AuditLogPage::AuditLogPage(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), db_(session.db), company_id_(session.company_id), svc_(session), actor_(session.actor)
{
    // Has to come before refresh, which reads the filter controls and fills the table created
    // here.
    build_ui();
    refresh();
}

void AuditLogPage::build_ui()
{
    auto* root = page_frame::root_layout(this);
    title_ = page_frame::add_header(this, root, QStringLiteral("Audit log"),
                                    QStringLiteral("Every state-changing action by every signed-in user. "
                                                   "Append-only \u2014 entries are never edited or deleted from "
                                                   "inside the app."))
                 .title;

    QFrame* card = nullptr;
    QBoxLayout* rows =
        page_frame::framed_box(card, this, QStringLiteral("card"), Qt::Vertical, QMargins(10, 6, 10, 6), 6);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    rows->addLayout(bar);

    user_combo_ = new QComboBox(card);
    // The label is for display only; reload reads the item data, which is empty for this choice
    // and the bare user name for the others.
    user_combo_->addItem(QStringLiteral("All users"), QString());
    // Filled once: a name that first acts later shows in a screen built later.
    for (const QString& name : svc_.distinct_users())
        user_combo_->addItem(name, name);
    entity_combo_ = new QComboBox(card);
    entity_combo_->addItem(QStringLiteral("All entities"), QString());
    // A fixed list: entries of any other entity type have no choice of their own here.
    for (const char* e : {"flat", "owner", "user", "demand", "voucher", "notice", "complaint", "broadcast", "poll",
                          "visitor"})
        entity_combo_->addItem(QLatin1String(e), QLatin1String(e));
    action_edit_ = new QLineEdit(card);
    action_edit_->setPlaceholderText(QStringLiteral("Action contains\u2026"));
    action_edit_->setClearButtonEnabled(true);
    filter_edit_ = new QLineEdit(card);
    filter_edit_->setPlaceholderText(QStringLiteral("\U0001F50D Quick filter rows\u2026"));
    filter_edit_->setClearButtonEnabled(true);
    reload_btn_ = new QPushButton(QStringLiteral("Reload"), card);
    details_btn_ = new QPushButton(QStringLiteral("Details"), card);
    for (QWidget* w : std::initializer_list<QWidget*>{user_combo_, entity_combo_, action_edit_, filter_edit_,
                                                      reload_btn_, details_btn_})
        w->setFixedHeight(kControlHeight);
    bar->addWidget(user_combo_);
    bar->addWidget(entity_combo_);
    bar->addWidget(action_edit_, 2);
    bar->addWidget(filter_edit_, 2);
    bar->addWidget(reload_btn_);
    bar->addWidget(details_btn_);

    // Local dates, as the "When" column shows times; either end may stay open.
    auto* dates = new QHBoxLayout();
    dates->setSpacing(8);
    rows->addLayout(dates);
    // The From date starts 30 days back and To at today, but both editors are disabled until their
    // box is ticked, so the first load has no date bounds.
    const QDate today = date_format::local_today();
    from_check_ = new QCheckBox(QStringLiteral("From"), card);
    from_date_ = new SmartDateEdit(today.addDays(-30), card);
    to_check_ = new QCheckBox(QStringLiteral("To"), card);
    to_date_ = new SmartDateEdit(today, card);
    for (SmartDateEdit* d : {from_date_, to_date_}) {
        d->setFixedHeight(kControlHeight);
        d->setFixedWidth(150);
        d->setEnabled(false);
    }
    dates->addWidget(from_check_);
    dates->addWidget(from_date_);
    dates->addSpacing(8);
    dates->addWidget(to_check_);
    dates->addWidget(to_date_);
    dates->addStretch(1);
    root->addWidget(card);

    // The headings, the COL_ constants and the chain of text columns in reload must keep the same
    // order.
    table_ = new record_table::RecordTable({QStringLiteral("When"), QStringLiteral("User"), QStringLiteral("Action"),
                                            QStringLiteral("Entity"), QStringLiteral("ID"), QStringLiteral("Summary")},
                                           this);
    table_utils::style_table(table_, {COL_SUMMARY});
    // Room for a full time stamp and the longest action keys; Summary takes the rest.
    for (auto [col, width] : {std::pair{COL_WHEN, 160}, {COL_USER, 120}, {COL_ACTION, 190}, {COL_ENTITY, 140},
                              {COL_ID, 70}})
        table_->horizontalHeader()->resizeSection(col, width);
    root->addWidget(table_, 1);

    summary_ = page_frame::add_summary(this, root);

    // Connected after the choices are filled: building the screen reloads once.
    auto reload_slot = [this] { guarded([this] { reload(); }); };
    connect(user_combo_, &QComboBox::currentIndexChanged, this, reload_slot);
    connect(entity_combo_, &QComboBox::currentIndexChanged, this, reload_slot);
    // Each edit of this text queries the service again, while the quick filter next to it only
    // works on the rows already loaded.
    connect(action_edit_, &QLineEdit::textChanged, this, reload_slot);
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    connect(reload_btn_, &QPushButton::clicked, this, reload_slot);
    connect(details_btn_, &QPushButton::clicked, this, &AuditLogPage::on_details);
    connect(table_, &QTableView::doubleClicked, this, [this] { on_details(); });
    for (auto [check, date] : {std::pair{from_check_, from_date_}, std::pair{to_check_, to_date_}}) {
        // The init-captures copy the widget pointers out of the loop's bindings, which are gone by
        // the time the signal fires.
        connect(check, &QCheckBox::toggled, this, [this, date = date, reload_slot](bool on) {
            date->setEnabled(on);
            reload_slot();
        });
        connect(date, &SmartDateEdit::dateChanged, this, [check = check, reload_slot] {
            // A date whose box is unticked isn't part of the filter, so changing it needs no
            // reload.
            if (check->isChecked())
                reload_slot();
        });
    }
}

// The signal handlers run their work through here. The refresh method calls reload directly, so an
// exception from that path goes on to its caller.
void AuditLogPage::guarded(const std::function<void()>& action) { run_reported(this, QStringLiteral("Audit log"), action); }

void AuditLogPage::refresh()
{
    reload();
}

void AuditLogPage::reload()
{
    // Checked on each load. A refusal also empties the table, so rows from an earlier load don't
    // stay on screen beside the refusal text.
    if (!actor_.can(kViewAudit)) {
        table_->clear();
        summary_->setText(permission_refusal(kViewAudit));
        return;
    }
    // Only what is set here reaches the service; the To date is applied to the result afterwards.
    AuditFilter f;
    f.limit = LOAD_LIMIT;
    f.action_substr = action_edit_->text().trimmed();
    f.username = user_combo_->currentData().toString();
    f.entity_type = entity_combo_->currentData().toString();
    if (from_check_->isChecked())
        f.since = date_format::utc_stamp_of_local_day(from_date_->date());
    QList<AuditEntry> entries = svc_.list(f);
    // Taken before the To date removes rows: a load that hit the limit still gets the note when
    // fewer entries remain. Exactly LOAD_LIMIT entries count as capped too, as the size alone
    // can't show whether more exist.
    const bool capped = entries.size() >= LOAD_LIMIT;
    if (to_check_->isChecked()) {
        // Stamps sort as text: everything before the next day's start is in.
        const QString until = date_format::utc_stamp_of_local_day(to_date_->date().addDays(1));
        // The bound itself is excluded. With To set to the 5th it is the start of the 6th, so an
        // entry from late on the 5th stays and one stamped exactly at midnight goes.
        entries.removeIf([&](const AuditEntry& e) { return e.at >= until; });
    }

    // The filter text is kept by the table over the new rows.
    using E = AuditEntry;
    // The entry id is stored as the row's key, and show_details relies on it instead of the row
    // number to find the entry.
    table_->show_rows(record_table::RowsOf<E>(entries)
                          .text([](const E& e) { return date_format::local_time_text(e.at); })
                          .text([](const E& e) { return field_or(e.username, kAuditDash); })
                          .text([](const E& e) { return e.action; })
                          .text([](const E& e) { return e.entity_type; })
                          .text([](const E& e) { return e.entity_id ? QString::number(*e.entity_id) : QString(); })
                          .text([](const E& e) { return e.summary; })
                          .key([](const E& e) { return e.id; }));

    QString text = QStringLiteral("%1 entries shown").arg(entries.size());
    if (capped)
        text += QStringLiteral("  (capped at %1 \u2014 narrow filters for older history)").arg(LOAD_LIMIT);
    summary_->setText(text);
}

void AuditLogPage::on_details()
{
    guarded([this] { show_details(); });
}

void AuditLogPage::show_details()
{
    // Asked again here, because rows loaded earlier may still be on screen when the permission no
    // longer holds.
    if (!require_permission(this, actor_, kViewAudit))
        return;
    if (!table_->currentIndex().isValid()) {
        QMessageBox::information(this, QStringLiteral("Pick a row"), QStringLiteral("Select a row, then click Details."));
        return;
    }
    // Conversion yields 0 when the key is empty or not a number, so 0 is treated as no entry.
    const qint64 id = table_->current_key().toLongLong();
    if (id == 0)
        return;
    // Fetched anew by id rather than kept from the listing; if the service finds no such entry,
    // nothing opens.
    const std::optional<AuditEntry> rec = svc_.detail(id);
    if (!rec)
        return;
    // Lives on the stack, and exec returns only once it is closed, so each opening builds a new
    // dialog from the entry just fetched.
    AuditDetailDialog dlg(*rec, this);
    dlg.exec();
}
