#include "ui/help/manual_page.h"

#include "core/help/manual_download.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/setup_wizard/wizard_frame.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString manual_colour(const char* key) { return theme::at(QString::fromLatin1(key)); }

struct ManualFetch {
    QString path;
    QString save_error;
    QString answered_error; // the server answered with an error status
};

} // namespace

ManualPage::ManualPage(QWidget* parent, Seams seams) : QWidget(parent), seams_(std::move(seams))
{
    if (!seams_.manual_url)
        seams_.manual_url = [] { return setup_wizard::manual_url(); };
    if (!seams_.downloads_folder)
        seams_.downloads_folder = [] { return manual_download::default_downloads_folder(); };
    if (!seams_.open_file)
        seams_.open_file = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!seams_.warn)
        seams_.warn = [this](const QString& title, const QString& text) {
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
            // The reason comes from the server or the file system.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(28, 24, 28, 24);
    lay->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("User Manual"));
    // Every colour follows a theme switch.
    theme_follow::follow_theme(title, [] {
        return QStringLiteral("font-size:20px; font-weight:bold; color:%1;").arg(manual_colour("text_primary"));
    });
    lay->addWidget(title);
    auto* text = new QLabel(QStringLiteral(
        "Download the latest user manual (PDF) and open it. The newest version is fetched from the server each "
        "time, so it always matches the current app \u2014 and you keep an offline copy in your Downloads folder."));
    text->setWordWrap(true);
    theme_follow::follow_theme(
        text, [] { return QStringLiteral("color:%1; font-size:13px;").arg(manual_colour("text_secondary")); });
    lay->addWidget(text);
    // "&&" shows one "&" (a single one would mark the next letter as the shortcut).
    button_ = new QPushButton(QStringLiteral("\u2B07  Download && open the manual"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFixedHeight(42);
    theme_follow::follow_theme(button_, [] {
        return QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:8px;"
                              " font-size:13px; font-weight:bold; padding:0 18px; }"
                              " QPushButton:hover { background:%1; opacity:0.9; }"
                              " QPushButton:disabled { background:%2; }")
            .arg(manual_colour("accent"), manual_colour("text_dim"));
    });
    connect(button_, &QPushButton::clicked, this, &ManualPage::download);
    lay->addWidget(button_, 0, Qt::AlignLeft);
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    theme_follow::follow_theme(
        status_, [] { return QStringLiteral("color:%1; font-size:12px;").arg(manual_colour("text_secondary")); });
    lay->addWidget(status_);
    lay->addStretch(1);
}

ManualPage::~ManualPage() { end_wait(); }

QString ManualPage::failure_text(const QString& reason)
{
    return QStringLiteral("Could not download the manual.\n\n%1\n\nCheck your internet connection and try again.")
        .arg(reason);
}

QString ManualPage::answered_failure_text(const QString& reason)
{
    return QStringLiteral("Could not download the manual.\n\n%1\n\nThe connection worked; the maker's server did "
                          "not give the manual. Try again later, or ask the maker for a copy.")
        .arg(reason);
}

QString ManualPage::opened_text(const QString& path, bool opened)
{
    const QString where = QDir::toNativeSeparators(path);
    if (opened)
        return QStringLiteral("Saved to %1  \u2014  opened.").arg(where);
    return QStringLiteral("Saved to %1, but no program on this computer could open it. Open that file with a PDF "
                          "reader.")
        .arg(where);
}

QString ManualPage::save_failure_text(const QString& reason)
{
    return QStringLiteral("The manual was downloaded but could not be saved.\n\n%1\n\nCheck that the folder can be "
                          "written to, then try again.")
        .arg(reason);
}

void ManualPage::end_wait()
{
    if (cursor_set_) {
        QApplication::restoreOverrideCursor();
        cursor_set_ = false;
    }
}

void ManualPage::download()
{
    if (downloading_)
        return;
    const QString url = seams_.manual_url();
    const QString folder = seams_.downloads_folder();
    downloading_ = true;
    button_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursor_set_ = true;
    status_->setText(QStringLiteral("Downloading the latest manual\u2026"));

    manual_download::Options options;
    options.ca_file = seams_.ca_file;
    JobRunner::of(this)->run(
        this, QStringLiteral("the manual download"),
        [url, folder, options](const CancelToken& token) mutable {
            options.cancel = &token;
            // Saved, or why the arrived manual could not be saved; a failed
            // download is the job's own error.
            ManualFetch fetched;
            try {
                fetched.path = manual_download::download(url, folder, options);
            } catch (const manual_download::SaveError& e) {
                fetched.save_error = QString::fromUtf8(e.what());
            } catch (const manual_download::ServerAnswered& e) {
                fetched.answered_error = QString::fromUtf8(e.what());
            }
            return fetched;
        },
        [this](JobOutcome<ManualFetch> outcome) {
            downloading_ = false;
            button_->setEnabled(true);
            end_wait();
            if (!outcome.ok() || !outcome.value->save_error.isEmpty() || !outcome.value->answered_error.isEmpty()) {
                status_->clear();
                seams_.warn(QStringLiteral("User Manual"),
                            !outcome.ok()                            ? failure_text(outcome.error)
                            : !outcome.value->save_error.isEmpty() ? save_failure_text(outcome.value->save_error)
                                                                     : answered_failure_text(outcome.value->answered_error));
                Q_EMIT download_finished(false);
                return;
            }
            const QString path = outcome.value->path;
            // Without a program for PDFs nothing opens: the user is told where the file is.
            status_->setText(opened_text(path, seams_.open_file(QUrl::fromLocalFile(path))));
            Q_EMIT download_finished(true);
        });
}
