#pragma once
// A society list page whose buttons follow the acting user's permissions:
// they are set again when the page is attached or shown, when its acting
// user changes, and on every refresh, before the rows are read again (a
// failing read is shown in a box over the page).

#include "ui/kit/page.h"

class PermissionedPage : public Page, public ActsForUser {
    Q_OBJECT
public:
    PermissionedPage(const Actor& actor, QWidget* parent) : Page(parent), actor_(actor) {}

    void refresh() override;
    void act_for(const Actor& actor) override;
    void apply_permissions() override { update_permissions(); }

protected:
    virtual void update_permissions() = 0;
    virtual void reload() = 0;

    // Who the page acts for.
    Actor actor_;
};
