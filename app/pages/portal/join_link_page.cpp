/*
 * Shows the committee the society's resident join code and link, or the steps still missing before
 * there is one. refresh() reads the stored code and token and shows one of the two cards made by
 * build_ui(), which therefore has to run first. The copy, share and open actions take their text
 * from current_join_targets() again rather than from the widgets, and do nothing when it is empty.
 * Sending diagnostics needs the member-editing permission and leaves an audit entry.
 */
#include "app/pages/portal/join_link_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/messaging/messaging_dialog_parts.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/session_host.h"
#include "app/services/portal/diagnostics.h"
#include "app/services/society/society_profile.h"
#include "app/pages/common/theme.h"
#include "core/platform/errors.h"
#include "core/books/companies.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace sk = settings_keys;

using messaging_ui::plain_box;
using portal_ui::theme_colour;

namespace {

const char* const WHATSAPP_SHARE = "https://wa.me";

// `extra` is pasted on the end of the style sheet, so it has to be whole CSS declarations, such as
// " margin-top:8px;". Both values go in through one arg() call, so a "%" in the first is not taken
// for a placeholder.
QLabel* caption(const QString& text, const QString& extra, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:11px; letter-spacing:1px;%2")
                         .arg(theme_colour("text_secondary", QStringLiteral("#94A3B8")), extra));
    return l;
}


} // namespace

JoinLinkPage::JoinLinkPage(const CompanySession& session, QWidget* parent)
    : PortalPage(session, parent)
{
    build_ui();
    refresh();
}

// A key that isn't stored and one that holds only spaces both read as "", which lets the callers
// use isEmpty() as their test for "not set".
QString JoinLinkPage::setting(const char* key) const
{
    return settings.get(QString::fromLatin1(key)).value_or(QString()).trimmed();
}

// Makes both cards whatever the settings hold; refresh() decides which is visible and fills in the
// code, the link and the steps.
void JoinLinkPage::build_ui()
{
    auto* layout = page_frame::root_layout(this, 12);
    page_frame::add_header(this, layout, QStringLiteral("Resident sign-up link"),
        QStringLiteral("Share this link or short code with your society. Residents open it, pick their flat, fill "
                       "name + mobile + email, prove their phone via a WhatsApp code, and land in your approvals "
                       "queue. You decide who gets in."));

    ready_card = add_card();
    auto* ready = new QVBoxLayout(ready_card);
    ready->setSpacing(12);
    ready->addWidget(caption(QStringLiteral("Short code"), QString(), ready_card));
    auto* code_row = new QHBoxLayout();
    code_row->setSpacing(10);
    lbl_code = new QLabel(QStringLiteral("\u2014"), ready_card);
    // The code comes from the settings, so it is shown literally instead of being examined for
    // markup.
    lbl_code->setTextFormat(Qt::PlainText);
    lbl_code->setStyleSheet(QStringLiteral("font-size:28px; font-weight:800; letter-spacing:2px; color:%1;")
                                .arg(theme_colour("accent")));
    lbl_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code_row->addWidget(lbl_code);
    code_row->addStretch();
    auto* copy_code = new QPushButton(QStringLiteral("Copy code"), ready_card);
    code_row->addWidget(copy_code);
    ready->addLayout(code_row);
    ready->addWidget(caption(QStringLiteral("Join URL (recommended \u2014 opens the form on tap)"),
                             QStringLiteral(" margin-top:8px;"), ready_card));
    auto* url_row = new QHBoxLayout();
    url_row->setSpacing(8);
    url_edit = new QLineEdit(ready_card);
    // Read-only, because copying and opening read the settings again: text typed here would have
    // no effect.
    url_edit->setReadOnly(true);
    url_edit->setStyleSheet(QStringLiteral("font-family:'Consolas','Courier New',monospace; font-size:13px;"));
    url_row->addWidget(url_edit, 1);
    auto* copy_url = new QPushButton(QStringLiteral("Copy URL"), ready_card);
    url_row->addWidget(copy_url);
    ready->addLayout(url_row);
    auto* share_row = new QHBoxLayout();
    share_row->setSpacing(8);
    share_row->addStretch();
    btn_whatsapp = new QPushButton(QStringLiteral("\U0001F4E4  Share on WhatsApp"), ready_card);
    btn_whatsapp->setStyleSheet(
        QStringLiteral("QPushButton { background:#25D366; color:white; font-weight:700; padding:8px 16px; "
                       "border:none; border-radius:6px; }QPushButton:hover { background:#1FAD52; }"));
    share_row->addWidget(btn_whatsapp);
    btn_open = new QPushButton(QStringLiteral("Open in browser"), ready_card);
    share_row->addWidget(btn_open);
    ready->addLayout(share_row);
    auto* hint = new QLabel(QStringLiteral("Tip: paste the link into your society WhatsApp group. Residents who tap "
                                           "it see your society's flat list and can sign up themselves \u2014 you "
                                           "only approve."),
                            ready_card);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:12px; margin-top:6px;")
                            .arg(theme_colour("text_secondary", QStringLiteral("#94A3B8"))));
    ready->addWidget(hint);
    layout->addWidget(ready_card);

    not_ready_card = new QFrame(this);
    // QLabel is itself a QFrame, so the style is tied to this object name; a bare QFrame selector
    // would draw the border and padding round every label in the card too.
    not_ready_card->setObjectName(QStringLiteral("card"));
    not_ready_card->setStyleSheet(QStringLiteral("QFrame#card { background:rgba(245,165,36,0.08); border:1px solid "
                                                 "rgba(245,165,36,0.4); border-radius:10px; padding:18px; }"));
    auto* nr = new QVBoxLayout(not_ready_card);
    nr->setSpacing(8);
    auto* nr_title = new QLabel(QStringLiteral("Not set up yet"), not_ready_card);
    nr_title->setStyleSheet(QStringLiteral("color:%1; font-size:16px; font-weight:700;")
                                .arg(theme_colour("warning", QStringLiteral("#F5A524"))));
    nr->addWidget(nr_title);
    nr_steps = new QLabel(QStringLiteral("Before residents can self-sign-up, you need to:"), not_ready_card);
    nr_steps->setWordWrap(true);
    nr->addWidget(nr_steps);
    nr_step_list = new QLabel(not_ready_card);
    nr_step_list->setWordWrap(true);
    // The steps carry bold tags and are joined by line-break tags, so the format is fixed as rich
    // text and not left to detection.
    nr_step_list->setTextFormat(Qt::RichText);
    nr_step_list->setStyleSheet(QStringLiteral("padding-left:12px;"));
    nr->addWidget(nr_step_list);
    auto* diag_row = new QHBoxLayout();
    diag_row->addWidget(new QLabel(QStringLiteral("Followed the steps and still stuck?"), not_ready_card));
    diag_row->addStretch();
    btn_diag = new QPushButton(QStringLiteral("\U0001FA7A Send diagnostics to support"), not_ready_card);
    diag_row->addWidget(btn_diag);
    nr->addLayout(diag_row);
    layout->addWidget(not_ready_card);

    layout->addStretch(1);
    // Placed outside both cards, so the settings can be read again in either state, for example
    // after a sync has stored the code.
    auto* btn_refresh = portal_ui::add_refresh_row(this, layout);

    connect(copy_code, &QPushButton::clicked, this, [this] { on_copy_code(); });
    connect(copy_url, &QPushButton::clicked, this, [this] { on_copy_url(); });
    connect(btn_whatsapp, &QPushButton::clicked, this, [this] { share_whatsapp(); });
    connect(btn_open, &QPushButton::clicked, this, [this] { open_browser(); });
    connect(btn_diag, &QPushButton::clicked, this, [this] { on_send_diag(); });
    connect(btn_refresh, &QPushButton::clicked, this, [this] { refresh(); });
}

// The link depends on the token alone: with a code but no token the pair is (code, ""), which
// refresh() treats as not ready.
QPair<QString, QString> JoinLinkPage::current_join_targets() const
{
    const QString code = setting(sk::CLOUD_JOIN_CODE);
    const QString token = setting(sk::CLOUD_JOIN_TOKEN);
    if (token.isEmpty())
        return {code, QString()};
    // Percent-encoding turns a token "a/b" into "a%2Fb", so it stays a single path segment after
    // "/join/".
    const QString base = svc.server_url(); // without a trailing "/"
    // Minted by the portal; still kept out of the path's structure.
    return {code, base + QStringLiteral("/join/") + QString::fromLatin1(QUrl::toPercentEncoding(token))};
}

// Postal code and activation are tested separately, so both can be listed, while syncing is
// suggested only once those two are done and the code is still absent. With the postal code set
// but neither sync token nor code, the list is just the activation step.
QStringList JoinLinkPage::missing_steps() const
{
    const bool pin = !setting(sk::SOCIETY_PINCODE).isEmpty();
    const bool token = !svc.sync_token().trimmed().isEmpty();
    const bool code = !setting(sk::CLOUD_JOIN_CODE).isEmpty();
    QStringList steps;
    if (!pin)
        steps << QStringLiteral("Set the society's <b>%1</b> on the Society Settings page (required for resident "
                                "self-sign-up).")
                     .arg(SocietyProfileService::postal_code_name());
    if (!token)
        steps << QStringLiteral("Open <b>Cloud Sync</b> and click <b>Activate cloud</b>.");
    if (pin && token && !code)
        steps << QStringLiteral("Open <b>Cloud Sync</b> and click <b>Sync now</b> \u2014 the server mints your link on "
                                "first push.");
    // Reached when all three values are present, for instance with the code stored but the join
    // token not; the card then still has a step to show.
    if (steps.isEmpty())
        steps << QStringLiteral("Open <b>Cloud Sync</b> to check the connection status.");
    return steps;
}

void JoinLinkPage::refresh()
{
    const auto [code, url] = current_join_targets();
    const bool is_ready = !code.isEmpty() && !url.isEmpty();
    ready_card->setVisible(is_ready);
    not_ready_card->setVisible(!is_ready);
    // The button only mirrors the permission; on_send_diag() checks it again on the click.
    btn_diag->setEnabled(actor_.can(QString::fromLatin1(auth::EDIT_MEMBERS)));
    if (is_ready) {
        lbl_code->setText(code);
        url_edit->setText(url);
        return;
    }
    QStringList lines;
    const QStringList steps = missing_steps();
    // Numbers start at 1. The step is filled in by the last arg(), so a "%" in its text is not
    // replaced again.
    for (int i = 0; i < steps.size(); ++i)
        lines << QStringLiteral("&nbsp;&nbsp;%1. %2").arg(i + 1).arg(steps[i]);
    nr_step_list->setText(lines.join(QStringLiteral("<br>")));
}

void JoinLinkPage::on_copy_code() { copy(current_join_targets().first, QStringLiteral("Short code")); }

void JoinLinkPage::on_copy_url() { copy(current_join_targets().second, QStringLiteral("Join URL")); }

void JoinLinkPage::copy(const QString& text, const QString& what)
{
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    plain_box(this, QMessageBox::Information, QStringLiteral("Copied"), what + QStringLiteral(" copied:\n\n") + text);
}

QUrl JoinLinkPage::whatsapp_share_url() const
{
    const auto [code, url] = current_join_targets();
    if (url.isEmpty())
        return {};
    QString name = companies::company_name(db, company_id).value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("our society");
    // The empty strings become blank lines that set the link, the code and the instructions apart.
    const QString message =
        QStringList{QStringLiteral("Sign up for the ") + name + QStringLiteral(" resident portal:"), url, QString(),
                    QStringLiteral("Short code: ") + code, QString(),
                    QStringLiteral("Pick your flat, enter your details, and confirm a code on WhatsApp. I'll approve "
                                   "you after that.")}
            .join(QLatin1Char('\n'));
    // Spaces become %20 and line breaks %0A, so the whole message stays one query value; "/" is
    // left as it is. The "%" of an already encoded link is encoded once more, "a%2Fb" to
    // "a%252Fb", so that a single decoding gives the link back.
    const QByteArray encoded = QUrl::toPercentEncoding(message, "/");
    return QUrl::fromEncoded(QByteArray(WHATSAPP_SHARE) + "/?text=" + encoded, QUrl::StrictMode);
}

void JoinLinkPage::share_whatsapp()
{
    const QUrl share = whatsapp_share_url();
    if (!share.isEmpty())
        QDesktopServices::openUrl(share);
}

void JoinLinkPage::open_browser()
{
    const QString url = current_join_targets().second;
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void JoinLinkPage::on_send_diag()
{
    if (!require_permission(this, actor_, QString::fromLatin1(auth::EDIT_MEMBERS)))
        return;
    // No value ends the action without an audit entry. A value may still be empty: the entry then
    // says "reference none", while say_diagnostics_sent() gets the empty text itself.
    const std::optional<QString> ref = send_diagnostics(btn_diag);
    if (!ref)
        return;
    page_audit(this, actor_, QStringLiteral("send_diagnostics"), QStringLiteral("society"), company_id,
               QStringLiteral("Diagnostics sent to support (reference %1)").arg(ref->isEmpty() ? QStringLiteral("none") : *ref));
    say_diagnostics_sent(*ref, QStringLiteral("why the link isn't ready"));
}
