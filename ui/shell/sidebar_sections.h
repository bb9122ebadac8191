#pragma once
// The engine window's sidebar grouping: the entry point its finalising hook
// calls once every page is registered.

class MainWindow;

namespace nav_flyout {
class SectionFlyout;
}

namespace sidebar_sections {

// Rebuilds the page list into the flyout rail; returns the flyout (none when
// the window has no page list). Errors pass to the hook.
nav_flyout::SectionFlyout* regroup_into_sections(MainWindow& window);

} // namespace sidebar_sections
