// An empty player class the map view carries; nothing makes one.
#pragma once

class CPlayerWin32 {
 public:
  virtual ~CPlayerWin32() {}
};
