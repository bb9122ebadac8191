#pragma once
// The window's update check: once by itself shortly after the window opens
// and on each press of the Settings card's "Check for updates". The network
// call runs on a background call owned by no window; its outcome comes back
// as a queued signal, which a window that has gone simply never receives.
// At most one check runs; a press during the automatic check makes that check
// the user's own (its outcome is then always shown). "Later" on the box puts
// that release off until the next day.

#include "core/platform/cancel_token.h"
#include "core/updates/updater.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QMessageBox;
class QPushButton;
class QUrl;
class QWidget;

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // Where the check asks and tells: tests script them.
    struct Seams {
        // The check itself (on the background thread); by default the maker's
        // server with the default time-out.
        std::function<std::optional<updater::UpdateInfo>(const CancelToken&)> check;
        // An information box (title, text) over the window.
        std::function<void(const QString&, const QString&)> inform;
        // Runs the built "Update available" box modally; returns the clicked
        // button (null when closed otherwise).
        std::function<QAbstractButton*(QMessageBox&)> ask;
        std::function<void(const QUrl&)> open_url;
        // Where "Download" may lead (https on these hosts only).
        std::function<QString()> server_base;
        std::function<QString()> download_origin;
        // Today's local date, for "Later".
        std::function<QDate()> today;
    };

    // "Later" on the update box: the release put off and the day it was, in
    // the user's preferences. The automatic check keeps quiet about that
    // release for the rest of that day; the user's own check always tells.
    static constexpr const char* LATER_KEY = "update_later";
    static bool later_holds(const QJsonValue& stored, const QString& latest, const QDate& today);
    static QJsonObject later_record(const QString& latest, const QDate& today);

    explicit UpdateCheck(QWidget* window, Seams seams = {});

    // Starts a check unless one runs; `manual` when the user asked.
    void start(bool manual);
    bool running() const { return running_; }
    bool manual() const { return manual_; }

    // The card's button: disabled with "Checking…" during a manual check.
    void set_button(QPushButton* button);
    QPushButton* button() const { return button_; }
    // Holds outcomes back while it says so (another start-up box is open):
    // `later(fn)` runs fn now or once the hold ends.
    void set_deferral(std::function<void(std::function<void()>)> later);
    void set_seams(Seams seams);

    // Shows what the outcome calls for (null: the check failed).
    void on_update_result(const QVariant& res);

    // Texts of the boxes.
    static QString up_to_date_text(const QString& current);
    static QString update_available_text(const updater::UpdateInfo& info);

Q_SIGNALS:
    // After the outcome was shown (or held back and then shown).
    void outcome_shown();

private:
    void set_busy();
    void set_idle();
    void show_outcome(bool manual, const QVariant& res);

    QWidget* window_;
    Seams seams_;
    QPointer<QPushButton> button_;
    std::function<void(std::function<void()>)> later_;
    bool running_ = false;
    bool manual_ = false;
};

// The worker's report: carries the update result or a null value.
class UpdateCheckReport : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(const QVariant& result);
};
