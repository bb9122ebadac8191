/*
 * Runs one update check at a time and turns its result into message boxes or silence. start() puts
 * the check on a background call, whose queued report comes back to on_update_result(); that ends
 * the running state and shows the outcome, at once or through the deferral. show_outcome() then
 * picks the box, and a "Later" written there is what a following automatic check reads before it
 * speaks up. Clock, network, browser and boxes are reached through replaceable functions, and
 * set_seams() gives a default to those left empty.
 */
#include "ui/shell/update_check.h"

#include "core/platform/app_release.h"
#include "core/platform/date_format.h"
#include "core/platform/installation_identity.h"
#include "core/platform/user_prefs.h"
#include "core/updates/background_calls.h"
#include "ui/setup_wizard/wizard_frame.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <memory>

namespace {

const QString kCheckText = QStringLiteral("Check for updates");

// The stored "Later"; none when the preferences cannot be read.
QJsonValue stored_update_later()
{
    // Unreadable preferences give a null value, which later_holds() takes as nothing put off, so
    // the update box is shown rather than lost.
    try {
        return prefs().get(QString::fromLatin1(UpdateCheck::LATER_KEY));
    } catch (const std::exception& e) {
        qInfo().noquote() << "\"Later\" not read:" << e.what();
        return {};
    }
}

} // namespace

UpdateCheck::UpdateCheck(QWidget* window, Seams seams) : QObject(window), window_(window)
{
    set_seams(std::move(seams));
}

void UpdateCheck::set_seams(Seams seams)
{
    // Only empty entries get a default, so a caller can replace one and leave the rest. Entries
    // set by an earlier call are not carried over: what the new set leaves empty goes back to the
    // default.
    if (!seams.check)
        seams.check = [](const CancelToken& token) {
            return updater::check_for_update(updater::DEFAULT_TIMEOUT_SECONDS, server_url(), &token);
        };
    if (!seams.inform)
        seams.inform = [this](const QString& title, const QString& text) {
            QMessageBox::information(window_, title, text);
        };
    if (!seams.ask)
        seams.ask = [](QMessageBox& box) {
            box.exec();
            return box.clickedButton();
        };
    if (!seams.open_url)
        seams.open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!seams.server_base)
        seams.server_base = [] { return server_url(); };
    if (!seams.download_origin)
        seams.download_origin = [] { return setup_wizard::manual_url(); };
    if (!seams.today)
        seams.today = [] { return date_format::local_today(); };
    seams_ = std::move(seams);
}

void UpdateCheck::set_button(QPushButton* button)
{
    button_ = button;
    // A button made while the user's check runs shows it running.
    if (running_ && manual_)
        set_busy();
    else
        set_idle();
}

void UpdateCheck::set_deferral(std::function<void(std::function<void()>)> later) { later_ = std::move(later); }

void UpdateCheck::start(bool manual)
{
    if (running_) {
        // A press during the automatic check takes it over as the user's own.
        if (manual && !manual_) {
            // The call under way is not restarted. on_update_result() reads the flag when the
            // result arrives, so setting it now is enough to have even a failure told.
            manual_ = true;
            set_busy();
        }
        return;
    }
    if (manual)
        set_busy();
    manual_ = manual;
    running_ = true;

    // The report belongs to no thread: the call's thread emits it and lets it
    // go; the queued connection dies with this object.
    auto report = std::make_shared<UpdateCheckReport>();
    report->moveToThread(nullptr);
    connect(report.get(), &UpdateCheckReport::done, this, &UpdateCheck::on_update_result, Qt::QueuedConnection);
    // The call takes its own copy of the check function, so a later set_seams() cannot change it
    // while the background thread is using it.
    background_calls::start([report, check = seams_.check](const CancelToken& token) {
        QVariant out;
        // A check that throws and one that returns nothing both leave `out` null, which the
        // receiver treats as a failed check.
        try {
            if (const std::optional<updater::UpdateInfo> r = check(token))
                out = QVariant::fromValue(*r);
        } catch (...) {
        }
        if (!token.cancelled())
            Q_EMIT report->done(out);
    });
}

void UpdateCheck::set_busy()
{
    // The guarded pointer is null before a button is set and again once that button is deleted; a
    // check can run without one.
    if (!button_)
        return;
    button_->setEnabled(false);
    button_->setText(QStringLiteral("Checking\u2026"));
}

void UpdateCheck::set_idle()
{
    if (!button_)
        return;
    button_->setEnabled(true);
    button_->setText(kCheckText);
}

void UpdateCheck::on_update_result(const QVariant& res)
{
    // Copied before the running state is cleared: while the outcome is held back a new check may
    // start and overwrite manual_.
    const bool manual = manual_;
    running_ = false;
    set_idle();
    // A held-back outcome may be run after this object is gone; the guarded pointer then makes it
    // do nothing.
    const QPointer<UpdateCheck> self(this);
    auto show = [self, manual, res] {
        if (!self)
            return;
        self->show_outcome(manual, res);
        Q_EMIT self->outcome_shown();
    };
    if (later_)
        later_(show);
    else
        show();
}

bool UpdateCheck::later_holds(const QJsonValue& stored, const QString& latest, const QDate& today)
{
    // A stored value that is no object becomes an empty one, whose strings are empty, so it holds
    // nothing back. "Later" pressed for 2.1 covers 2.1 on that day only; 2.2 on the same day is
    // announced.
    const QJsonObject o = stored.toObject();
    return !latest.isEmpty() && o.value(QStringLiteral("version")).toString() == latest
           && o.value(QStringLiteral("date")).toString() == today.toString(Qt::ISODate);
}

QJsonObject UpdateCheck::later_record(const QString& latest, const QDate& today)
{
    // The keys and the ISO date form must stay the same as in later_holds(), which compares them
    // as text.
    return {{QStringLiteral("version"), latest}, {QStringLiteral("date"), today.toString(Qt::ISODate)}};
}

QString UpdateCheck::up_to_date_text(const QString& current)
{
    return QStringLiteral("You're on the latest version, %1.").arg(app_release::version_text(current));
}

QString UpdateCheck::update_available_text(const updater::UpdateInfo& info)
{
    // The installed version as the title bar and the Settings card show it.
    QString text = QStringLiteral("A new version (%1) is available.\nYou're on %2.")
                       .arg(info.latest, app_release::version_text(info.current));
    if (!info.notes.isEmpty())
        text += QStringLiteral("\n\n") + info.notes;
    return text;
}

void UpdateCheck::show_outcome(bool manual, const QVariant& res)
{
    if (!res.canConvert<updater::UpdateInfo>()) {
        if (manual)
            seams_.inform(kCheckText, QStringLiteral("Couldn't check for updates right now. Please try again later."));
        return;
    }
    const updater::UpdateInfo info = res.value<updater::UpdateInfo>();
    if (!info.update) {
        if (manual)
            seams_.inform(QStringLiteral("Up to date"), up_to_date_text(info.current));
        return;
    }
    // Read once, so a box left open past midnight still stores the day it was shown on.
    const QDate today = seams_.today();
    if (!manual && later_holds(stored_update_later(), info.latest, today))
        return;
    QMessageBox box(window_);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("Update available"));
    // The notes come from the server: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(update_available_text(info));
    QPushButton* download = box.addButton(QStringLiteral("Download"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    // The answer is compared by pointer with the two buttons, which the box owns, so it must
    // outlive the comparisons. A null answer neither stores nor opens anything.
    QAbstractButton* answer = seams_.ask(box);
    if (answer == later) {
        // A failed write is only logged; the next automatic check will then announce the release
        // again.
        try {
            prefs().set(QString::fromLatin1(LATER_KEY), later_record(info.latest, today));
        } catch (const std::exception& e) {
            qInfo().noquote() << "\"Later\" not stored:" << e.what();
        }
    }
    if (answer != download)
        return;
    // Only an https address on the maker's own hosts is opened; any other
    // counts as none.
    const QString url = updater::trusted_download_url(info.url, seams_.server_base(), seams_.download_origin());
    if (!url.isEmpty())
        seams_.open_url(QUrl(url));
}
