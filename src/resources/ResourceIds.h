#pragma once

// Resource numbers of the module, shared by the resource script and the code that loads them.
#define IDC_CHOICE 100    // cursor of the selectors, drop-down lists and the modulation source selector
#define IDR_LOGO_PNG 215  // the logo, of type "PNG"

// The cursors of a patch manager drag: the drop would insert, or replace one item.
#define IDC_DRAG_INSERT 201
#define IDC_DRAG_REPLACE 202

// The cursors of an envelope drag: what a drop there would copy (an envelope, an envelope with its
// keyboard scaling, a whole operator) or that nothing would be dropped.
#define IDC_DRAG_ENVELOPE 203
#define IDC_DRAG_OPERATOR 204
#define IDC_DRAG_ENVELOPE_SCALING 205
#define IDC_DRAG_NONE 206

// The settings dialog: labels and their value controls (class "Controls::SliderAndText").
#define IDD_SETTINGS 200
#define IDC_WHEEL_VALUES_LABEL 207
#define IDC_WHEEL_VALUES 208
#define IDC_THEME_LABEL 209
#define IDC_THEME 210
#define IDC_VOICES_OFF_LABEL 211
#define IDC_VOICES_OFF 212
#define IDC_METER_RATE_LABEL 213
#define IDC_METER_RATE 214
#define IDC_WHEEL_LISTS_LABEL 215
#define IDC_WHEEL_LISTS 216

// The info dialog, a child of the settings dialog: the information text and the credits (RichEdit 2.0).
#define IDD_INFO 3001
#define IDC_INFO_TEXT 3000
#define IDC_INFO_CREDITS 3010
