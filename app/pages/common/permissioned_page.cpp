#include "app/pages/common/permissioned_page.h"

#include "ui/kit/error_box.h"

void PermissionedPage::refresh()
{
    update_permissions();
    run_or_report(this, [this] { reload(); });
}

void PermissionedPage::act_for(const Actor& actor)
{
    actor_ = actor;
    update_permissions();
}
