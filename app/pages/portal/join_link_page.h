#pragma once
// The society's resident join code and join URL, as the portal minted them at
// the first push: copy, share on WhatsApp, open. Until both are stored the page
// lists the steps still missing and offers to send diagnostics to support.
// Everything is re-read from the settings at each use; nothing is cached.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/users/settings.h"
#include "app/pages/portal/portal_page_parts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QPair>
#include <QUrl>

class JoinLinkPage : public PortalPage {
    Q_OBJECT
public:
    explicit JoinLinkPage(const CompanySession& session, QWidget* parent = nullptr);

    void refresh() override;

private:
    // (join code, join URL); each "" when not stored.
    QPair<QString, QString> current_join_targets() const;
    // The steps still missing (HTML fragments), in display order; never empty.
    QStringList missing_steps() const;
public:
    // WhatsApp's share link carrying the invitation; empty without a join URL.
    QUrl whatsapp_share_url() const;

    void on_copy_code();
    void on_copy_url();
    void share_whatsapp();
private:
    void open_browser();
    void on_send_diag();
public:

    QFrame* ready_card = nullptr;
    QLabel* lbl_code = nullptr;
    QLineEdit* url_edit = nullptr;
    QPushButton* btn_whatsapp = nullptr;
    QPushButton* btn_open = nullptr;
    QFrame* not_ready_card = nullptr;
    QLabel* nr_steps = nullptr;
    QLabel* nr_step_list = nullptr;
    QPushButton* btn_diag = nullptr;

private:
    void build_ui();
    QString setting(const char* key) const;
    // Puts the text (when there is one) on the clipboard and says so.
    void copy(const QString& text, const QString& what);
};
