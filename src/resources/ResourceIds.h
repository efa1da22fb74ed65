#pragma once

// Resource numbers of the module, shared by the resource script and the code that loads them.
#define IDC_CHOICE 100    // cursor of the selectors, drop-down lists and the modulation source selector
#define IDR_LOGO_PNG 215  // the logo, of type "PNG"
