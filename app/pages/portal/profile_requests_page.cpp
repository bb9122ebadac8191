/*
 * Shows residents' profile-change requests in a filtered table and lets a permitted user approve
 * or reject the selected one. refresh() is the hub: it reads the requests of the chosen status,
 * fills the table, announces the pending count and updates the counters and tiles. It runs at
 * construction, on a change of status filter and after a successful decision. A decision starts in
 * decidable(), which checks the permission and reads the selected request again, then asks the
 * user, calls the service, writes the audit entry and refreshes. The table's row key is the
 * request id, and that id is what ties the selection back to the database.
 */
#include "app/pages/portal/profile_requests_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using messaging_ui::plain_box;
using portal_ui::theme_colour;

namespace {

// The permission is tested twice: refresh() uses it to enable the buttons, and decidable() checks
// it again at the moment of the click.
const QString kRequestsEditMembers = QString::fromLatin1(auth::EDIT_MEMBERS);

// Returns the name of a theme colour, not a colour; the caller passes it on to theme_colour(). A
// status outside the three known ones gets the ordinary text colour, so it still shows in the
// table.
QString status_colour_key(const QString& status)
{
    if (status == QLatin1String(profile_requests::PENDING))
        return QStringLiteral("warning");
    if (status == QLatin1String(profile_requests::APPLIED))
        return QStringLiteral("success");
    if (status == QLatin1String(profile_requests::REJECTED))
        return QStringLiteral("text_dim");
    return QStringLiteral("text_primary");
}

// The first character goes to upper case and the rest to lower, so "ABC" becomes "Abc". An empty
// status comes back unchanged.
QString title_case(const QString& status)
{
    return status.isEmpty() ? status : status.left(1).toUpper() + status.mid(1).toLower();
}

// Makes an empty side of a change visible: adding a first phone number reads "(blank) → 123" and
// not an arrow with nothing before it.
QString or_blank(const QString& s) { return s.isEmpty() ? QStringLiteral("(blank)") : s; }

// Residents' text goes into the boxes as it stands, never as markup.
QMessageBox::StandardButton ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}


} // namespace

// build_ui() must come before refresh(), which uses the filter, the buttons, the table and the
// counters label without null checks.
ProfileRequestsPage::ProfileRequestsPage(const CompanySession& session, QWidget* parent)
    : QWidget(parent), svc(session), actor_(session.actor)
{
    set_audit_context(this, session);
    build_ui();
    refresh();
}

void ProfileRequestsPage::build_ui()
{
    auto* layout = page_frame::root_layout(this);
    const page_frame::Header header = page_frame::add_header(this, layout, QStringLiteral("Profile Requests"),
        QStringLiteral("Contact-detail changes residents submitted from the web portal. "
                       "Approving writes the change onto the member register."));
    // This page's subtitle keeps to one line.
    header.subtitle->setWordWrap(false);

    // The tiles are optional. If building them throws, the page goes on without them and the
    // widgets below are still made.
    try {
        auto* tiles = new QHBoxLayout();
        tiles->setSpacing(12);
        kpi_pending = new bento::KPITile(QStringLiteral("Pending"), QStringLiteral("0"), QString(), QStringLiteral("warn"), this);
        kpi_approved = new bento::KPITile(QStringLiteral("Approved"), QStringLiteral("0"), QString(), QStringLiteral("good"), this);
        kpi_rejected = new bento::KPITile(QStringLiteral("Rejected"), QStringLiteral("0"), QString(), QStringLiteral("bad"), this);
        kpi_total = new bento::KPITile(QStringLiteral("Total"), QStringLiteral("0"), QString(), QString(), this);
        for (bento::KPITile* tile : {kpi_pending, kpi_approved, kpi_rejected, kpi_total}) {
            tile->setMaximumHeight(96);
            tiles->addWidget(tile, 1);
        }
        layout->addLayout(tiles);
    } catch (...) {
        // All four are cleared together, including any that were already built, because refresh()
        // tests these pointers before it touches a tile.
        kpi_pending = kpi_approved = kpi_rejected = kpi_total = nullptr;
    }

    counters = new QLabel(this);
    counters->setStyleSheet(QStringLiteral("color:%1; font-size:12px; padding:6px 4px;").arg(theme_colour("text_secondary")));
    layout->addWidget(counters);

    page_frame::Bar bar(this, layout);
    filter_edit = bar.add_filter(QStringLiteral("\U0001F50D Filter by member / name / phone / email\u2026"));
    // The item text is for the user and the item data is the status code that refresh() hands to
    // the service. The first item added becomes the current one, so the page opens on pending
    // requests. The items are added before the signal is connected below, so filling the box does
    // not call refresh() while the table is still null.
    status_filter = bar.add_combo();
    status_filter->addItem(QStringLiteral("Pending"), QString::fromLatin1(profile_requests::PENDING));
    status_filter->addItem(QStringLiteral("Approved"), QString::fromLatin1(profile_requests::APPLIED));
    status_filter->addItem(QStringLiteral("Rejected"), QString::fromLatin1(profile_requests::REJECTED));
    approve_btn = bar.add_button(QStringLiteral("Approve"));
    approve_btn->setObjectName(QStringLiteral("btn_primary"));
    reject_btn = bar.add_button(QStringLiteral("Reject"));

    table = new record_table::RecordTable({QStringLiteral("Submitted"), QStringLiteral("Member"), QStringLiteral("Name"),
                                           QStringLiteral("Phone"), QStringLiteral("Email"), QStringLiteral("Status")},
                                          this);
    // Columns 2 and 4 are Name and Email, counted from zero in the header list above. Moving a
    // column means changing these indexes and the order of the column calls in refresh().
    table_utils::style_table(table, {2, 4});
    layout->addWidget(table, 1);

    // The text filter works on the rows already in the table, while a change of status reads the
    // requests again.
    connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString& text) { table_utils::apply_text_filter(table, text); });
    connect(status_filter, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(approve_btn, &QPushButton::clicked, this, [this] { on_approve(); });
    connect(reject_btn, &QPushButton::clicked, this, [this] { on_reject(); });
}

void ProfileRequestsPage::refresh()
{
    // The status code comes from the item data, so the wording shown to the user can change
    // without affecting the query.
    const QString status = status_filter->currentData().toString();
    const QList<ProfileChangeRequest> rows = svc.list_requests(status);
    const bool pending_view = status == QLatin1String(profile_requests::PENDING);
    // Both buttons need the pending view as well as the permission, since approved and rejected
    // requests are not open to a decision.
    approve_btn->setEnabled(pending_view && actor_.can(kRequestsEditMembers));
    reject_btn->setEnabled(pending_view && actor_.can(kRequestsEditMembers));

    using R = ProfileChangeRequest;
    const QString accent = theme_colour("accent");
    // Builds the look callback for one column from two member pointers: the register's value and
    // the proposed one. The returned lambda captures by value, so it does not depend on this
    // call's parameters still existing. With an empty cur_phone and a primary_phone of "123", the
    // cell is accented and its tooltip reads "Current: (blank)"; with equal values it keeps the
    // default look.
    const auto diff = [accent](QString R::*current, QString R::*proposed) {
        // The proposed value; when it differs from the register it is
        // highlighted and the old value is the tooltip.
        return [=](const R& r) {
            return r.*proposed == r.*current
                       ? record_table::Look{}
                       : record_table::Look{accent, {}, false, QStringLiteral("Current: ") + or_blank(r.*current)};
        };
    };
    const record_table::Look unmatched{
        theme_colour("danger"), {}, false,
        QStringLiteral("This request isn't linked to a member on this device. Sync the member "
                       "register, then it can be approved.")};
    // The table keeps the sort and the filter text over the new rows.
    table->show_rows(
        record_table::RowsOf<R>(QVector<R>(rows.begin(), rows.end()))
            .date_shown([](const R& r) { return r.requested_at.value_or(QString()); },
                        [](const R& r) { return date_format::local_date_text(r.requested_at.value_or(QString())); })
            .text([](const R& r) { return r.cur_name.isEmpty() ? QStringLiteral("(unmatched member)") : r.cur_name; },
                  [unmatched](const R& r) { return r.owner_known() ? record_table::Look{} : unmatched; })
            .text([](const R& r) { return r.name; }, diff(&R::cur_name, &R::name))
            .text([](const R& r) { return r.primary_phone; }, diff(&R::cur_phone, &R::primary_phone))
            .text([](const R& r) { return r.email; }, diff(&R::cur_email, &R::email))
            .text([](const R& r) { return title_case(r.status); },
                  [](const R& r) {
                      // The temporary byte array lives until the end of this full expression, so
                      // the pointer from constData() stays valid for the call to theme_colour().
                      return record_table::Look{theme_colour(status_colour_key(r.status).toLatin1().constData())};
                  })
            .key([](const R& r) { return r.id; }));

    // Asked of the service and not counted from the rows, because the rows hold just the chosen
    // status. With the filter on Approved the rows contain no pending request, yet the label and
    // the signal must still give the real number.
    const int pending = svc.pending_count();
    // The first emission happens inside the constructor, before a caller can have connected to the
    // new page. A listener that needs the starting number has to get it another way, such as
    // calling refresh() after connecting.
    Q_EMIT pending_count_changed(pending);
    if (pending) {
        // The format is set on both branches because the label is reused: this text needs markup
        // for its colour and bold number, the other one does not. Just a theme colour and a number
        // are inserted into the markup.
        counters->setTextFormat(Qt::RichText);
        counters->setText(QStringLiteral("<span style='color:%1;'><b>%2</b> awaiting review</span>")
                              .arg(theme_colour("warning"))
                              .arg(pending));
    } else {
        counters->setTextFormat(Qt::PlainText);
        counters->setText(QStringLiteral("No requests awaiting review."));
    }

    try {
        // Counts within the rows on show, unlike the pending tile. With the filter on Approved, 7
        // matching rows and 3 requests pending elsewhere, the tiles read Pending 3, Approved 7,
        // Rejected 0 and Total 7.
        const auto count_of = [&rows](const char* s) {
            return std::count_if(rows.begin(), rows.end(),
                                 [s](const ProfileChangeRequest& r) { return r.status == QLatin1String(s); });
        };
        if (kpi_pending) {
            kpi_pending->set_value(QString::number(pending));
            kpi_pending->set_delta(QStringLiteral("across all statuses"));
        }
        if (kpi_approved) {
            kpi_approved->set_value(QString::number(count_of(profile_requests::APPLIED)));
            kpi_approved->set_delta(QStringLiteral("in current view"));
        }
        if (kpi_rejected) {
            kpi_rejected->set_value(QString::number(count_of(profile_requests::REJECTED)));
            kpi_rejected->set_delta(QStringLiteral("in current view"));
        }
        if (kpi_total) {
            kpi_total->set_value(QString::number(rows.size()));
            kpi_total->set_delta(QStringLiteral("filter: ") + status);
        }
    } catch (...) {
        // The tiles are a summary; the table and the counters stand.
    }
}

// Takes the id from the current row and looks it up in a fresh list of pending requests. A request
// that was decided after the table was filled is therefore not found, and the result is the same
// as for no selection.
std::optional<ProfileChangeRequest> ProfileRequestsPage::picked() const
{
    // Without a current row there is no key to look up.
    if (!table->currentIndex().isValid())
        return std::nullopt;
    const qint64 id = table->current_key().toLongLong();
    for (const ProfileChangeRequest& r : svc.list_requests(QString::fromLatin1(profile_requests::PENDING)))
        if (r.id == id)
            return r;
    return std::nullopt;
}

// The common gate of on_approve() and on_reject(). The permission comes first, so a user who lacks
// it is not told to pick a request.
std::optional<ProfileChangeRequest> ProfileRequestsPage::decidable(const QString& action)
{
    if (!require_permission(this, actor_, kRequestsEditMembers))
        return std::nullopt;
    const std::optional<ProfileChangeRequest> r = picked();
    if (!r)
        plain_box(this, QMessageBox::Information, QStringLiteral("No request selected"),
                  QStringLiteral("Pick a pending request first, then click %1.").arg(action));
    return r;
}

// Works from one copy of the request, read before the write. The question, the service call and
// the audit entry all use that copy.
void ProfileRequestsPage::on_approve()
{
    const std::optional<ProfileChangeRequest> r = decidable(QStringLiteral("Approve"));
    if (!r)
        return;
    // An unlinked request has no register entry to change. This check also has to stand before the
    // audit text below, which dereferences owner_id.
    if (!r->owner_known()) {
        plain_box(this, QMessageBox::Warning, QStringLiteral("Member not linked"),
             QStringLiteral("This request isn't linked to a member on this device. Run a cloud sync so the member "
                            "register is up to date, then try again."));
        return;
    }
    // The names tested here must match the strings that changed_fields() returns; a name that
    // matches none of them is left out of the question. The lines appear in the order name, phone,
    // email, whatever the order of the list.
    const QStringList changed = r->changed_fields();
    QStringList lines;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a resident's text is
    // not taken for a placeholder.
    if (changed.contains(QStringLiteral("name")))
        lines << QStringLiteral("  \u2022 Name:  %1  \u2192  %2").arg(or_blank(r->cur_name), or_blank(r->name));
    if (changed.contains(QStringLiteral("primary_phone")))
        lines << QStringLiteral("  \u2022 Phone: %1  \u2192  %2").arg(or_blank(r->cur_phone), or_blank(r->primary_phone));
    if (changed.contains(QStringLiteral("email")))
        lines << QStringLiteral("  \u2022 Email: %1  \u2192  %2").arg(or_blank(r->cur_email), or_blank(r->email));
    // The question still opens when no listed field differs, and says so, instead of showing an
    // empty gap.
    if (lines.isEmpty())
        lines << QStringLiteral("  \u2022 (no field differs)");
    const QString question = QStringLiteral("Apply this change to ") + r->cur_name + QStringLiteral("'s record?\n\n") +
                             lines.join(QLatin1Char('\n')) +
                             QStringLiteral("\n\nDirectory-sharing preferences are updated on the portal at the next sync.");
    // Closing the box or pressing Escape counts as No, so nothing is written without an explicit
    // Yes.
    if (ask(this, QStringLiteral("Approve profile change"), question) != QMessageBox::Yes)
        return;
    // A refusal by the service ends here with its message: no audit entry is written and the table
    // is not reloaded.
    try {
        acting(actor_, svc).approve(r->id);
    } catch (const UserError& e) {
        plain_box(this, QMessageBox::Warning, QStringLiteral("Cannot approve"), e.message());
        return;
    }
    // Written after approve() has returned, so the entry records a change that took place. The
    // first snapshot is the register as it was before the write, because r was read earlier; the
    // second holds the proposed values without surrounding spaces.
    page_audit(this, actor_, QStringLiteral("approve_profile_request"), QStringLiteral("profile_request"), r->id,
               QStringLiteral("Profile change applied to member %1").arg(*r->owner_id),
               AuditSnapshot{{QStringLiteral("name"), r->cur_name}, {QStringLiteral("primary_phone"), r->cur_phone},
                             {QStringLiteral("email"), r->cur_email}},
               AuditSnapshot{{QStringLiteral("name"), r->name.trimmed()},
                             {QStringLiteral("primary_phone"), r->primary_phone.trimmed()},
                             {QStringLiteral("email"), r->email.trimmed()}});
    refresh();
}

// Unlike on_approve(), this does not ask for a linked member: a rejection leaves the register
// alone, so an unmatched request can be rejected too.
void ProfileRequestsPage::on_reject()
{
    const std::optional<ProfileChangeRequest> r = decidable(QStringLiteral("Reject"));
    if (!r)
        return;
    // An unmatched request has no register name, so the question and the audit text use a general
    // wording.
    const QString who = r->cur_name.isEmpty() ? QStringLiteral("this resident") : r->cur_name;
    if (ask(this, QStringLiteral("Reject profile change"),
            QStringLiteral("Reject ") + who + QStringLiteral("'s request? The member register stays unchanged.")) !=
        QMessageBox::Yes)
        return;
    try {
        acting(actor_, svc).reject(r->id);
    } catch (const UserError& e) {
        plain_box(this, QMessageBox::Warning, QStringLiteral("Cannot reject"), e.message());
        return;
    }
    // Carries no before and after snapshots, since no member data changes.
    page_audit(this, actor_, QStringLiteral("reject_profile_request"), QStringLiteral("profile_request"), r->id,
               QStringLiteral("Profile change rejected for ") + who);
    refresh();
}
