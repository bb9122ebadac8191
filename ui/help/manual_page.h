#pragma once
// The "User Manual" page: fetches the running product's current manual (PDF)
// from the maker's download server into the Downloads folder and opens it.
// The download runs on a worker under the wait cursor; only a complete,
// verified PDF replaces an earlier copy and is opened. An outcome that
// arrives after the page has gone is dropped.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QUrl;

class ManualPage : public QWidget {
    Q_OBJECT
public:
    struct Seams {
        std::function<QString()> manual_url;       // the setup wizard's manual address
        std::function<QString()> downloads_folder; // the platform's, or ~/Downloads
        std::function<bool(const QUrl&)> open_file; // false: nothing could open it
        std::function<void(const QString& title, const QString& text)> warn;
        QString ca_file; // trusted roots for the download; empty = the system's
    };

    explicit ManualPage(QWidget* parent = nullptr, Seams seams = {});
    ~ManualPage() override;

    void download();
    bool downloading() const { return downloading_; }
    QLabel* status_label() const { return status_; }
    QPushButton* download_button() const { return button_; }

    // The download itself failed.
    static QString failure_text(const QString& reason);
    // The maker's server was reached and answered with an error status.
    static QString answered_failure_text(const QString& reason);
    // The manual arrived but could not be saved.
    static QString save_failure_text(const QString& reason);
    // The status once the saved manual at `path` was handed to the system's
    // PDF program: opened, or where it is when nothing opened it.
    static QString opened_text(const QString& path, bool opened);

Q_SIGNALS:
    // After a download has ended, saved or not.
    void download_finished(bool saved);

private:
    void end_wait();

    Seams seams_;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    bool downloading_ = false;
    bool cursor_set_ = false;
};
