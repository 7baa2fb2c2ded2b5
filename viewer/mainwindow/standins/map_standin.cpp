// Stand-in for the map page connection until it is built.
#include "vistreldlg.h"

void CVistrelDlg::ConnectMap() {}
