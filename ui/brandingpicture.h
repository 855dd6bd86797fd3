// Putting a branding picture of the resources folder into a widget or an
// image list through the branding settings (TOEMIni::AssignResource).
#pragma once

class QObject;

// Loads picture into control when the branding settings exist; a picture
// that does not load leaves the control as it was (TOEMIni shows its boxes).
void AssignBrandingPicture(const char* picture, QObject* control);
