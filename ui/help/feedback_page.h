#pragma once
// The "Feedback" page: a feature request or bug report sent to the maker's
// server, or, when that does not succeed, opened as a pre-filled web form in
// the browser. The send runs on a worker; Submit stays disabled meanwhile and
// an outcome that arrives after the page has gone is dropped. No refresh: what
// the user typed stays while they visit other pages.

#include "core/help/feedback.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QLineEdit;
class QTextEdit;
class QUrl;

class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    // Where the page reaches out: tests point them elsewhere.
    struct Seams {
        std::function<QString()> server_base;   // the maker's server (InstallationIdentity's base)
        std::function<QString()> form_base_url; // the web form's fill-in page (a setting)
        std::function<void(const QUrl&)> open_url;
        std::function<QString()> os_info;       // taken once, when the page is built
        std::function<void(const QString& title, const QString& text)> inform;
    };

    explicit FeedbackPage(QWidget* parent = nullptr, Seams seams = {});

    // "feature" or "bug".
    void set_type(const QString& type);
    const QString& current_type() const { return current_type_; }
    void submit();
    void clear();
    bool sending() const { return sending_; }

    // The form base in force: the setting when it is acceptable, else the
    // built-in address.
    static QString form_base_url();

    struct Parts {
        QPushButton* feature_button = nullptr;
        QPushButton* bug_button = nullptr;
        QLineEdit* subject_edit = nullptr;
        QTextEdit* description_edit = nullptr;
        QLabel* steps_label = nullptr;
        QTextEdit* steps_edit = nullptr;
        QPushButton* submit_button = nullptr;
        QPushButton* clear_button = nullptr;
    };
    const Parts& parts() const { return ui_; }
    const QString& os_text() const { return os_; }

Q_SIGNALS:
    // After a send has ended: true when the server took it, false when the
    // web form was opened instead.
    void sent(bool delivered);

private:
    void build_ui();
    void update_toggle_style(const QString& type);
    QString error_style(const char* widget) const;
    void finish(bool delivered, const feedback::Feedback& f);

    Seams seams_;
    QString os_;
    QString current_type_ = QStringLiteral("feature");
    bool sending_ = false;
    Parts ui_;
};
