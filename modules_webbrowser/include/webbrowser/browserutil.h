// Display-free helpers of the map window: URL forms, the marker script, the
// engine's runtime and user-data folders.
#pragma once

#include <string>

// "a://b" as it is; "about:..." as it is; "/path" and "C:..." get "file://";
// anything else "http://".
std::string NormalizeBrowserUrl(const std::string& url);

// "javascript:DrawCurrent('%lf', '%lf')" from latitude and longitude, always
// with a '.' decimal point whatever the process locale.
std::string FormatDrawCurrentScript(double latitude, double longitude);

// The first entry of folder, in directory order, that is a folder whose name
// reads as four numbers "%d.%d.%d.%d"; its path, or empty.
std::string FindRuntimeFolderOnDisk(const std::string& folder);
// No registry here: always empty.
std::string FindRuntimeFolderInRegistry(bool browserEntry);
// Registry, then the folder scan, for the runtime and then for the browser;
// the first non-empty result (empty: the system's engine is used).
std::string FindWebViewRuntimeFolder();
// $XDG_DATA_HOME/Korvane/KorvaneData, created on the way.
std::string WebViewUserDataFolder();
