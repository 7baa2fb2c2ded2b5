// Template 115 of the settings dialog, made in code.
#pragma once

#include <wx/window.h>
#include <wx/radiobut.h>

#include <functional>
#include <vector>

// Creates every control of the template on pane (whose font, the dialog's,
// is already set), hidden ones included. noneRadios receives each radio
// group's hidden "none checked" button, in group order (storage split,
// driving mode, parking mode); makeBar creates a storage bar.
void CreateSettingTemplate(wxWindow* pane, std::vector<wxRadioButton*>* noneRadios,
                           const std::function<wxWindow*(int id, wxPoint pos)>& makeBar);
// The number of the template's controls (the radio groups' "none" buttons aside).
int SettingTemplateControlCount();
