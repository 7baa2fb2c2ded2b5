// Stand-in for the settings exchange with the card until it is built.
#include "vistreldlg.h"

bool CVistrelDlg::OpenSettings() { return true; }

// No channel count: CH_EXT and the fifth mirror controls stay hidden.
int CVistrelDlg::ReadCardChannelCount() { return 0; }
