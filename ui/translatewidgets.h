// Translating a window's controls in place: captions, hints, menu items,
// tab titles, labels and group titles go through Translate, and the current
// language's font rules are applied to their fonts. The English texts are
// kept on the controls, so walking a window again translates from English.
#pragma once

class QFont;
class QWidget;

// Translates root and every control and action it owns and applies the font
// rules to labels, buttons, group boxes, tabs, trees and the window. Labels
// are switched to plain text, so a translation is never read as rich text.
// Failures are logged and the walk goes on.
void TranslateComponent(QWidget* root);

// Applies the current language's font rules to font; unchanged while no
// language is active.
void ApplyFontRules(QFont& font);
