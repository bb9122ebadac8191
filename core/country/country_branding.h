#pragma once
// The product's brand as the installation's country chooses it: the brand
// itself is the platform's (core/platform/branding.h), the choice the
// country's.

namespace branding {

// Switches to the US edition's brand when the active country uses US sales
// tax; otherwise, or when the country cannot be found, changes nothing.
void apply_country_branding();

} // namespace branding
