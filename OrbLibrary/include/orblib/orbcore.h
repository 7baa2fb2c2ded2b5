// The image core in one include: assertion report, points, arrays, the IPL
// header layer, the image handle and the typed image template.
#pragma once

#include "orblib/orbarray.h"
#include "orblib/orbassert.h"
#include "orblib/orbimgbase.h"
#include "orblib/orbimgtempl.h"
#include "orblib/orbipl.h"
#include "orblib/orbpoint.h"
