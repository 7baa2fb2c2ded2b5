// The two map pages the program carries (195: Google Maps, 358: Baidu map)
// and how one is made ready to show: the service script's address and key
// come from the application profile, section "Map", never from the program.
#pragma once

#include <string>

#include "platform/win32.h"

enum { kMapPageGoogle = 195, kMapPageBaidu = 358 };

// 358 for primary language 4 (Chinese), else 195.
int MapPageForLanguage(WORD primaryLanguage);

// The page file as built into the program (placeholders unfilled); null
// for an id that is no page.
const char* EmbeddedMapPage(int id);

// A key is usable when it is not empty and holds only A-Z a-z 0-9 _ -.
bool IsUsableMapKey(const std::string& key);
// An address is usable when it starts with "https://", has something after
// it, and holds no quote, '<', '>', control character or white space.
bool IsUsableMapUrl(const std::string& url);

// The page with the service script's address and key put in. When either is
// not usable, the service script element is left out: the page still loads
// (an empty canvas whose DrawCurrent does nothing). *withService (when given)
// tells which.
std::string FillMapPage(const std::string& page, const std::string& url, const std::string& key,
                        bool* withService = nullptr);

// The page of that id filled from the profile entries "Page<id>Url" and
// "Page<id>Key"; empty for an id that is no page.
std::string LoadMapPage(int id);

// "res://<program>/<id>" from the program file's path (/proc/self/exe).
std::string MakeResourceUrl(const std::string& modulePath, int id);
std::string GetResourceUrl(int id);
