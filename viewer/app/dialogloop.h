// Running a dialog the way the viewer's DoModal with no owner does: shown, with
// an event loop of its own, while every other window of the program stays
// usable. wx's ShowModal is not used: on GTK it grabs input for the dialog, so
// the fifth-channel window, the magnifier and the progress dialog's Cancel
// would stop responding.
#pragma once

class wxDialog;

// Shows dlg and runs an event loop until the dialog's close path ends it: the
// dialog is hidden (EndDialog hides a dialog run this way, so does the default
// close handling) or destroyed. The caller destroys the dialog afterwards
// (unless its close path already did).
void RunDialogLoop(wxDialog& dlg);
