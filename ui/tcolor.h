// Colours of the settings files (0x00BBGGRR values and system colours) as
// colours of the GUI.
#pragma once

#include <QColor>
#include <QPalette>

#include "core/oeminterfaces.h"

// The colour value "no colour" and "the control's default colour".
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The GUI colour of color: 0x00BBGGRR gives that RGB colour; 0x80000000 plus
// a system-colour index gives the palette colour that plays that part.
// Returns an invalid QColor (keep the control's own colour) for clNone,
// clDefault and unknown system-colour indexes.
QColor ToQColor(TColor color, const QPalette& palette);
// The same with the application's palette.
QColor ToQColor(TColor color);

// Sets the text colour of a button's palette for its enabled states; the
// disabled state gets a colour halfway between text and the button's
// background, so a disabled button looks disabled whatever colours the
// branding chose.
void SetButtonTextColor(QPalette& palette, const QColor& text);
