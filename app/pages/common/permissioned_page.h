#pragma once
// A society list page whose buttons follow the acting user's permissions:
// they are set again on every showing and on every refresh, before the rows
// are read again (a failing read is shown in a box over the page).

#include "ui/kit/page.h"

class PermissionedPage : public Page {
    Q_OBJECT
public:
    using Page::Page;

    void refresh() override;

protected:
    void showEvent(QShowEvent* event) override;

    virtual void update_permissions() = 0;
    virtual void reload() = 0;
};
