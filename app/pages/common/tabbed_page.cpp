#include "app/pages/common/tabbed_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"

#include <QTabWidget>
#include <QVBoxLayout>

TabbedRegisterPage::TabbedRegisterPage(const Database& db, qint64 company_id, const Actor& actor,
                                       const char* permission, const QString& title, const QString& subtitle,
                                       QWidget* parent)
    : ScreenPage(parent), actor_(actor), permission_(QString::fromLatin1(permission))
{
    set_audit_context(this, db, company_id);
    QVBoxLayout* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, title, subtitle);
    tabs_ = new QTabWidget(this);
    root->addWidget(tabs_, 1);
}

bool TabbedRegisterPage::can_edit() const { return actor_.can(permission_); }
