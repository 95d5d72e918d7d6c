#pragma once

// Registers the UI types of the module "Kvrd.Charts" 1.0 and the value types
// they hand to the UI. The program calls it once at start-up, before the
// engine exists; tests call it before they build their engines. Repeated
// calls are harmless.

namespace vovezero::charts {

void registerChartTypes();

} // namespace vovezero::charts
