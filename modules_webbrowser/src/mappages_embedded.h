// The page files, put into the program by the build.
#pragma once

extern const char kEmbeddedMapPage195[];
extern const char kEmbeddedMapPage358[];
