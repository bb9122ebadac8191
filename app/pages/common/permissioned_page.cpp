#include "app/pages/common/permissioned_page.h"

#include "ui/kit/error_box.h"

void PermissionedPage::refresh()
{
    update_permissions();
    run_or_report(this, [this] { reload(); });
}

void PermissionedPage::showEvent(QShowEvent* event)
{
    // The page may be built before it is placed in a signed-in window.
    update_permissions();
    Page::showEvent(event);
}
