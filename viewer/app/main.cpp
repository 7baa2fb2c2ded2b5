// The viewer's entry point.
#include <wx/app.h>

#include "platform/ui.h"

int main(int argc, char** argv) {
  SetDefaultGdkBackend();  // before wx starts
  return wxEntry(argc, argv);
}
