#include "mapgps.h"

namespace {
// Window-thread only, as the map view that reads it.
std::function<CTextData*()> g_source;
}

void RegisterMapRecords(CVistrelRecords* records) {
  if (records)
    g_source = [records] { return &records->GetTextData(); };
  else
    g_source = nullptr;
}

void SetMapGpsSource(std::function<CTextData*()> source) { g_source = std::move(source); }

CTextData* GetMapGpsSource() { return g_source ? g_source() : nullptr; }
