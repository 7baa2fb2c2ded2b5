// Where the older map view finds the GPS list: the main dialog's record
// store, registered by the dialog while it lives. None registered means no
// main window.
#pragma once

#include <functional>

#include "playbackrecords.h"
#include "textdata.h"

// The dialog registers its store at construction and clears it (null) at
// destruction.
void RegisterMapRecords(CVistrelRecords* records);
// The same through any accessor; an empty one clears.
void SetMapGpsSource(std::function<CTextData*()> source);
// The registered store's GPS list holder, or null.
CTextData* GetMapGpsSource();
