#include "ui/shell/sidebar_sections.h"

#include "ui/shell/nav_flyout.h"

namespace sidebar_sections {

nav_flyout::SectionFlyout* regroup_into_sections(MainWindow& window) { return nav_flyout::build_flyout_rail(window); }

} // namespace sidebar_sections
