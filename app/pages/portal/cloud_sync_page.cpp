/*
 * Shows the state of the cloud sync and runs activation, reconnecting and syncing as background
 * jobs. The buttons lead to kick_worker, which starts one CloudSyncWorker and keeps it as
 * current_job; its outcome arrives in on_done, which writes the result, refreshes the page and
 * signals the end. refresh is the one place that turns the service's status into texts, colours
 * and enabled buttons, so the other methods call it after a change. A cancelled job skips on_done
 * and only clears the busy state.
 */
#include "app/pages/portal/cloud_sync_page.h"

#include "app/services/portal/cloud_sync_worker.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/session_host.h"
#include "app/services/portal/diagnostics.h"
#include "app/pages/common/theme.h"
#include "ui/kit/theme_follow.h"
#include "core/platform/date_format.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Counts of 12 for "flats" and 3 for "polls" give "flats: 12  ·  polls: 3". An empty list gives
// the caller's own wording, so the summary never ends in a bare heading.
QString counts_text(const cloud_sync::Counts& counts, const QString& none)
{
    QStringList parts;
    for (const auto& [name, count] : counts)
        parts << name + QStringLiteral(": ") + QString::number(count);
    return parts.isEmpty() ? none : parts.join(QStringLiteral("  \u00B7  "));
}

const QString kEditSettings = QString::fromLatin1(auth::EDIT_SETTINGS);

} // namespace

CloudSyncPage::CloudSyncPage(const CompanySession& session, QWidget* parent)
    : PortalPage(session, parent)
{
    // refresh writes into labels and buttons straight away, so they have to be built first.
    build_ui();
    refresh();
}

CloudSyncPage::~CloudSyncPage()
{
    // Nothing of a job may outlive the page, also one whose job has reported
    // but whose thread is still winding down.
    current_job.stop();
}

// Creates the widgets from top to bottom and connects the buttons at the very end. Texts such as
// "…" and "never" are placeholders that refresh overwrites right after the build.
void CloudSyncPage::build_ui()
{

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Cloud Sync"), this);
    title->setObjectName(QStringLiteral("page_title"));
    layout->addWidget(title);
    auto* subtitle = new QLabel(
        QStringLiteral("Pushes flats / residents / notices / polls to the resident portal so members can log in and use "
                       "the web app. Runs automatically \u2014 there's nothing you need to do once it's on. "
                       "Resident-filed complaints flow back here on each sync."),
        this);
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    QBoxLayout* banner_row = page_frame::framed_box(banner, this, QStringLiteral("sync_banner"), Qt::Horizontal,
                                                    QMargins(16, 12, 16, 12), 12);
    lbl_state = new QLabel(QStringLiteral("\u2026"), banner);
    lbl_state->setStyleSheet(QStringLiteral("font-size:16px; font-weight:700;"));
    banner_row->addWidget(lbl_state, 1);
    btn_reconnect = new QPushButton(QStringLiteral("\U0001F504 Reconnect"), banner);
    btn_reconnect->setFixedHeight(30);
    btn_reconnect->setToolTip(QStringLiteral("Re-register with the server and sync. Fixes 'sync token rejected' / "
                                             "link-not-appearing problems."));
    banner_row->addWidget(btn_reconnect);
    btn_toggle = new QPushButton(QStringLiteral("Turn OFF"), banner);
    btn_toggle->setFixedHeight(30);
    banner_row->addWidget(btn_toggle);
    layout->addWidget(banner);
    // The banner's tone is the sync's state; its colours are the theme's.
    theme_follow::follow_theme(banner, [this] { return banner_sheet(); });

    status_card = new QFrame(this);
    status_card->setObjectName(QStringLiteral("card"));
    // Colours come from the window's stylesheet so the card follows a theme switch.
    status_card->setStyleSheet(QStringLiteral("QFrame#card { padding:14px; }"));
    auto* form = new QFormLayout(status_card);
    form->setSpacing(6);
    // Plain text keeps values that come from the sync status, such as the slug, from being read as
    // markup.
    const auto value_label = [this](const QString& text) {
        auto* l = new QLabel(text, status_card);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lbl_status = value_label(QStringLiteral("\u2026"));
    lbl_status->setStyleSheet(QStringLiteral("font-weight:bold; color:%1;").arg(portal_ui::theme_colour("accent")));
    lbl_slug = value_label(QStringLiteral("\u2026"));
    lbl_pushed = value_label(QStringLiteral("never"));
    lbl_pulled = value_label(QStringLiteral("never"));
    form->addRow(QStringLiteral("Status:"), lbl_status);
    form->addRow(QStringLiteral("Society slug:"), lbl_slug);
    form->addRow(QStringLiteral("Last pushed:"), lbl_pushed);
    form->addRow(QStringLiteral("Last pulled:"), lbl_pulled);
    layout->addWidget(status_card);

    btn_bootstrap = new QPushButton(QStringLiteral("\U0001F511 Activate cloud sync"), this);
    btn_bootstrap->setObjectName(QStringLiteral("btn_primary"));
    btn_bootstrap->setFixedHeight(34);
    layout->addWidget(btn_bootstrap);

    btn_adv_toggle = new QPushButton(QStringLiteral("\u25B8 Advanced"), this);
    btn_adv_toggle->setFlat(true);
    btn_adv_toggle->setStyleSheet(QStringLiteral("text-align:left; padding:4px; color:#94A3B8;"));
    layout->addWidget(btn_adv_toggle);

    QBoxLayout* adv_box =
        page_frame::framed_box(adv, this, QStringLiteral("card"), Qt::Vertical, QMargins(12, 8, 12, 8), 8);
    auto* adv_row = new QHBoxLayout();
    adv_row->addWidget(new QLabel(QStringLiteral("<b>Force a sync</b> \u2014 auto-sync already runs every 30 min."), adv));
    adv_row->addStretch();
    btn_sync = new QPushButton(QStringLiteral("\u27F2 Sync now"), adv);
    btn_sync->setFixedHeight(28);
    adv_row->addWidget(btn_sync);
    adv_box->addLayout(adv_row);
    // Starts closed, in step with the arrow on the button above it; set_advanced_open keeps the
    // two together from then on.
    adv->hide();
    layout->addWidget(adv);

    result_label = new QLabel(this);
    result_label->setWordWrap(true);
    result_label->setTextFormat(Qt::PlainText);
    result_label->setObjectName(QStringLiteral("card"));
    result_label->setStyleSheet(QStringLiteral("font-size:11px; padding:8px;"));
    // Stays hidden until the first job has something to say.
    result_label->hide();
    layout->addWidget(result_label);

    layout->addStretch(1);

    auto* diag_row = new QHBoxLayout();
    auto* diag_hint = new QLabel(
        QStringLiteral("Something not working? Send the details to support and we'll see exactly what's wrong."), this);
    diag_hint->setWordWrap(true);
    diag_hint->setObjectName(QStringLiteral("bento_delta"));
    diag_row->addWidget(diag_hint, 1);
    btn_diag = new QPushButton(QStringLiteral("\U0001FA7A Send diagnostics to support"), this);
    btn_diag->setFixedHeight(30);
    diag_row->addWidget(btn_diag);
    layout->addLayout(diag_row);

    connect(btn_reconnect, &QPushButton::clicked, this, &CloudSyncPage::on_reconnect);
    connect(btn_toggle, &QPushButton::clicked, this, &CloudSyncPage::on_toggle_btn);
    connect(btn_bootstrap, &QPushButton::clicked, this, &CloudSyncPage::on_bootstrap);
    connect(btn_adv_toggle, &QPushButton::clicked, this, &CloudSyncPage::on_toggle_advanced);
    connect(btn_sync, &QPushButton::clicked, this, &CloudSyncPage::on_sync_now);
    connect(btn_diag, &QPushButton::clicked, this, &CloudSyncPage::on_send_diag);
}

// Builds the sheet from the current tone. A tone of "warn" takes the theme colour "warn_bg" for
// the background and "warn" for the border and text, so a new tone needs both names in the theme.
// It is also called again by the theme follower, and so looks the colours up each time.
QString CloudSyncPage::banner_sheet() const
{
    const QString tone = QString::fromLatin1(banner_tone_);
    return QStringLiteral("QFrame#sync_banner { background:%1; border:1px solid %2; border-radius:10px; } "
                          "QLabel { color:%2; }")
        .arg(portal_ui::theme_colour((tone + QStringLiteral("_bg")).toLatin1().constData()),
             portal_ui::theme_colour(banner_tone_));
}

void CloudSyncPage::set_banner_tone(const char* tone)
{
    // The tone is stored first because banner_sheet reads it, and a later theme switch then
    // rebuilds the banner in the same tone.
    banner_tone_ = tone;
    banner->setStyleSheet(banner_sheet());
}

// Takes one status reading and derives the whole page from it, so the banner, the labels and the
// buttons cannot disagree. It may be called at any time, also while a job is running, since busy()
// is taken into account for the buttons that start one.
void CloudSyncPage::refresh()
{
    // The service is told who is acting before it is asked for anything.
    svc.act_for(actor_);
    const SyncStatus st = svc.status();
    const bool may_edit = actor_.can(kEditSettings);

    btn_reconnect->setVisible(st.bootstrapped);
    btn_reconnect->setEnabled(may_edit);
    // Activation is tested before the on/off switch, because without it the switch has no meaning:
    // the toggle is hidden and the banner warns, whatever enabled says.
    if (!st.bootstrapped) {
        lbl_state->setText(QStringLiteral("Cloud sync \u00B7 Not activated yet"));
        set_banner_tone("warn");
        btn_toggle->hide();
    } else if (st.enabled) {
        lbl_state->setText(QStringLiteral("Cloud sync \u00B7 ON \u2014 auto-syncing every 30 min"));
        set_banner_tone("good");
        btn_toggle->setText(QStringLiteral("Turn OFF"));
        btn_toggle->show();
    } else {
        lbl_state->setText(QStringLiteral("Cloud sync \u00B7 OFF"));
        set_banner_tone("bad");
        btn_toggle->setText(QStringLiteral("Turn ON"));
        btn_toggle->show();
    }
    btn_toggle->setEnabled(may_edit);

    lbl_slug->setText(st.society_slug);
    // An empty time means that no push has been recorded yet; otherwise the stored time is shown
    // in local time.
    lbl_pushed->setText(st.last_pushed_at.isEmpty() ? QStringLiteral("never")
                                                    : date_format::local_time_text(st.last_pushed_at));
    lbl_pulled->setText(st.last_pulled_at.isEmpty() ? QStringLiteral("never")
                                                    : date_format::local_time_text(st.last_pulled_at));

    if (st.bootstrapped) {
        lbl_status->setText(QStringLiteral("\u2713 Bootstrapped \u2014 sync is ready"));
        btn_bootstrap->hide();
    } else {
        lbl_status->setText(QStringLiteral("\u26A0 Not bootstrapped \u2014 click Activate below"));
        btn_bootstrap->setText(QStringLiteral("\U0001F511 Activate cloud sync"));
        btn_bootstrap->show();
        // Gives back the button that kick_worker disabled, but only once no job is running and if
        // the user may edit the settings.
        btn_bootstrap->setEnabled(may_edit && !busy());
    }
    // All three conditions must hold: the society is activated, sync is switched on and no job is
    // under way.
    btn_sync->setEnabled(st.bootstrapped && st.enabled && !busy());
    btn_diag->setEnabled(may_edit);
}

// Starts one background job and returns at once. The action travels as an int and is cast back to
// the worker's enum here, so callers must pass a value of CloudSyncWorker::Action. They check
// busy() beforehand, because current_job is replaced without a look at the old one.
void CloudSyncPage::kick_worker(int action)
{
    // Disabled by hand, as refresh does not run again until the job is over.
    btn_bootstrap->setEnabled(false);
    btn_sync->setEnabled(false);
    const auto kind = CloudSyncWorker::Action(action);
    // The label may still be in rich text from the last summary, so the format is set back before
    // the new text.
    result_label->setTextFormat(Qt::PlainText);
    result_label->setText(QStringLiteral("Running %1\u2026")
                              .arg(kind == CloudSyncWorker::Action::bootstrap ? QStringLiteral("bootstrap")
                                                                              : QStringLiteral("sync")));
    result_label->show();

    // The worker gets a session acting for this page's user.
    auto* worker = new CloudSyncWorker(session.acting_for(actor_), kind);
    // A close or company switch of the window cancels the job.
    current_job = JobRunner::of(this)->place(worker, QStringLiteral("the cloud sync"), &CloudSyncWorker::run,
                                      &CloudSyncWorker::done, worker->canceller());
    JobRunner::deliver(current_job, worker, &CloudSyncWorker::done, this,
                       [this](const QVariant& report, const QString& err) { on_done(report, err); });
    // A job stopped by the window reports nothing; the page only leaves its
    // busy state.
    JobRunner::when_over(current_job, this, [this] {
        // This runs for every ending, but a job that finished by itself is left to on_done. Only a
        // cancelled one is cleared here, and the "Running" text is hidden because no result will
        // replace it.
        if (current_job.cancelled()) {
            current_job = Job();
            result_label->hide();
            refresh();
        }
    });
    // Started last, when both handlers are in place, so that even a very short job cannot end
    // unheard.
    current_job.start();
}

// Tells the outcomes apart by the two arguments. No report with an error is a failure, and no
// report without one is a finished bootstrap. A valid report is a sync, which may have been
// skipped or may carry an error text as a warning.
void CloudSyncPage::on_done(const QVariant& report, const QString& err)
{
    // Cleared before anything else, so that the refresh at the end no longer finds the page busy
    // and can enable the buttons.
    current_job = Job();
    // Called with an empty text as well, so it runs after each reported job and not just after a
    // failed one.
    diagnostics::record_last_error(session, err);
    if (!report.isValid()) {
        if (!err.isEmpty()) {
            result_label->setTextFormat(Qt::PlainText);
            result_label->setText(QStringLiteral("\u274C ") + err);
            // The box blocks until it is closed, so the refresh and the signal below wait for the
            // user.
            show_box(QMessageBox::Critical, QStringLiteral("Sync failed"), err);
        } else {
            result_label->setTextFormat(Qt::PlainText);
            // "Sync now" lives under Advanced: the panel is opened where the text points.
            result_label->setText(QStringLiteral("\u2713 Bootstrap done. The next auto-sync (every 30 min) pushes the "
                                                 "society's data; to push it now, click \u27F2 Sync now under "
                                                 "Advanced, opened above."));
            set_advanced_open(true);
        }
    } else {
        const SyncReport r = report.value<SyncReport>();
        // A skipped sync has no counts worth showing, so it gets a sentence of its own instead of
        // an empty summary.
        if (r.skipped) {
            result_label->setTextFormat(Qt::PlainText);
            result_label->setText(QStringLiteral("Another sync of this society is running \u2014 try again in a moment."));
        } else {
            // Bold headings; every other character shown as it is.
            QString html = summary_text(r, err).toHtmlEscaped();
            // Escaping has to come before these replacements: the other way round, the bold and
            // line break tags would be escaped too and appear as text.
            html.replace(QStringLiteral("Pushed:"), QStringLiteral("<b>Pushed:</b>"));
            html.replace(QStringLiteral("Pulled:"), QStringLiteral("<b>Pulled:</b>"));
            html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            // The only place that turns on rich text; the other writers of this label set plain
            // text again first.
            result_label->setTextFormat(Qt::RichText);
            result_label->setText(html);
        }
    }
    // The page is brought up to date before the signal, so a listener finds it with the job
    // already cleared.
    refresh();
    Q_EMIT job_finished();
}

// With 12 flats pushed, nothing pulled and no error, this gives "✓ Sync complete.", "Pushed:
// flats: 12" and "Pulled: (nothing new pulled)" on three lines. An error adds a fourth line with a
// warning sign. The two headings must keep the exact wording that on_done looks for to make them
// bold.
QString CloudSyncPage::summary_text(const SyncReport& report, const QString& err)
{
    return QStringLiteral("\u2713 Sync complete.\nPushed: ") + counts_text(report.pushed, QStringLiteral("(nothing pushed)"))
           + QStringLiteral("\nPulled: ") + counts_text(report.pulled, QStringLiteral("(nothing new pulled)"))
           + (err.isEmpty() ? QString() : QStringLiteral("\n\u26A0 ") + err);
}

void CloudSyncPage::on_reconnect()
{
    // Being busy is tested first, so a click during a job ends quietly without a message about
    // rights.
    if (busy() || !require_permission(this, actor_, kEditSettings))
        return;
    result_label->setTextFormat(Qt::PlainText);
    result_label->setText(QStringLiteral("Reconnecting and syncing\u2026"));
    result_label->show();
    kick_worker(int(CloudSyncWorker::Action::reconnect));
}

void CloudSyncPage::on_toggle_btn()
{
    if (!require_permission(this, actor_, kEditSettings))
        return;
    svc.act_for(actor_);
    // The new state is the opposite of what the service reports now, not of what the button says,
    // which may be out of date.
    svc.set_enabled(!svc.status().enabled);
    refresh();
}

void CloudSyncPage::on_bootstrap()
{
    if (busy() || !require_permission(this, actor_, kEditSettings))
        return;
    // Cast to int to match kick_worker, which turns it back into the enum.
    kick_worker(int(CloudSyncWorker::Action::bootstrap));
}

// isHidden tells whether the panel itself was closed. isVisible would also be false whenever the
// page around it is not on screen.
void CloudSyncPage::on_toggle_advanced() { set_advanced_open(adv->isHidden()); }

// Also called by on_done after a bootstrap, so it sets a given state instead of flipping the
// present one; opening an open panel changes nothing.
void CloudSyncPage::set_advanced_open(bool open)
{
    adv->setVisible(open);
    btn_adv_toggle->setText(open ? QStringLiteral("\u25BE Advanced") : QStringLiteral("\u25B8 Advanced"));
}

void CloudSyncPage::on_sync_now()
{
    // One job at a time: a second click while a sync runs is dropped and not queued.
    if (busy())
        return;
    kick_worker(int(CloudSyncWorker::Action::sync));
}

void CloudSyncPage::on_send_diag()
{
    if (!require_permission(this, actor_, kEditSettings))
        return;
    // The confirmation needs the reference, so it appears only when sending returned one.
    if (const std::optional<QString> ref = send_diagnostics(btn_diag))
        say_diagnostics_sent(*ref, QStringLiteral("your sync settings and the last error"));
}

// The icon comes as an int and is cast back to QMessageBox::Icon, so callers pass one of its
// values.
void CloudSyncPage::show_box(int icon, const QString& title, const QString& text)
{
    // Portal and error texts come from outside: never read as markup.
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
