/*
 * Builds a screen with a header above an initially empty tab widget, and answers can_edit() from
 * the Actor taken out of the session at construction.
 */
#include "app/pages/common/tabbed_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"

#include <QTabWidget>
#include <QVBoxLayout>

TabbedRegisterPage::TabbedRegisterPage(const CompanySession& session, const char* permission, const QString& title,
                                       const QString& subtitle, QWidget* parent)
    : ScreenPage(parent), actor_(session.actor), permission_(QString::fromLatin1(permission))
{
    set_audit_context(this, session);
    QVBoxLayout* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, title, subtitle);
    tabs_ = new QTabWidget(this);
    // The stretch of 1 gives the tabs the height the header leaves over.
    root->addWidget(tabs_, 1);
}

bool TabbedRegisterPage::can_edit() const { return actor_.can(permission_); }
