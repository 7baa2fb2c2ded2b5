// Command-line front of the test-recording generator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recgen/recgen.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vantel-recgen -o FILE [-c CHANNELS] [-s SECONDS] [-W WIDTH] [-H HEIGHT]\n"
               "                     [-r FPS] [-k KEY_SECONDS] [--no-audio] [--variant NAME] [--work DIR]\n"
               "variants:");
  for (eRecGenVariant e : RecGenAllVariants()) std::fprintf(stderr, " %s", RecGenVariantName(e));
  std::fprintf(stderr, "\n");
}

// Succeeds only when the whole text is a base-10 number within ±1000000, so "", "12x" and
// "2000000" all fail and leave *pValue unchanged.
bool Int(const char* s, int* pValue) {
  char* pEnd = nullptr;
  long v = std::strtol(s, &pEnd, 10);
  if (!*s || *pEnd || v < -1000000 || v > 1000000) return false;
  *pValue = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tRecGenOptions o;
  int nKeySeconds = 0;  // 0: one key frame a second
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option except --no-audio consumes the next argument, so a value option given last,
    // such as a bare "-c", fails here and prints the usage.
    const bool bHasValue = i + 1 < argc;
    bool bOk = true;
    if (a == "--no-audio") {
      o.bAudio = false;
    } else if (!bHasValue) {
      bOk = false;
    } else if (a == "-o") {
      o.strOutput = argv[++i];
    } else if (a == "--work") {
      o.strWorkDir = argv[++i];
    } else if (a == "-c") {
      bOk = Int(argv[++i], &o.nChannels);
    } else if (a == "-s") {
      bOk = Int(argv[++i], &o.nSeconds);
    } else if (a == "-W") {
      bOk = Int(argv[++i], &o.nWidth);
    } else if (a == "-H") {
      bOk = Int(argv[++i], &o.nHeight);
    } else if (a == "-r") {
      bOk = Int(argv[++i], &o.nFps);
    } else if (a == "-k") {
      // Only 1 to 600 seconds are accepted; 0 is reserved in nKeySeconds for "not given".
      bOk = Int(argv[++i], &nKeySeconds) && nKeySeconds >= 1 && nKeySeconds <= 600;
    } else if (a == "--variant") {
      bOk = RecGenVariantFromName(argv[++i], &o.eVariant);
    } else {
      bOk = false;
    }
    if (!bOk) {
      Usage();
      return 2;
    }
  }
  // The frame interval is computed after the loop so that -r still counts when it comes after -k;
  // for example, -k 3 -r 30 gives 90 frames. Without -k, the option's own nKeyInterval default is
  // kept.
  if (nKeySeconds > 0) o.nKeyInterval = nKeySeconds * o.nFps;
  if (o.strOutput.empty()) {
    Usage();
    return 2;
  }
  tRecGenResult r;
  // Exit codes: 2 for bad usage, 1 when generation fails, and 0 on success.
  if (!RecGenWrite(o, &r)) {
    std::fprintf(stderr, "vantel-recgen: %s\n", r.strError.c_str());
    return 1;
  }
  std::printf("%s: %lld bytes, %zu chunks, plan %s\n", o.strOutput.c_str(), (long long)r.nFileLength,
              r.plan.size(), r.strPlan.c_str());
  return 0;
}
