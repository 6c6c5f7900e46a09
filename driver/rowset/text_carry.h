// The tail of a character that a piece of text read by SQLGetData had no
// room for. Applications take a cut piece as a full buffer (BufferLength
// less the terminator) and join the pieces, so a piece ends with as much of
// its last character as fits, and the next piece of the value begins with
// the rest.
#ifndef QMR_DRIVER_ROWSET_TEXT_CARRY_H
#define QMR_DRIVER_ROWSET_TEXT_CARRY_H

#include <cstdint>

struct TextCarry {
  unsigned char bytes[4] = {};  // in the target's encoding
  int count = 0;
  // The length in the target's units of the source's rest that starts at
  // `rest` and is `restUnits` source units long, measured once a value: a
  // later piece takes off what it converted instead of measuring the rest
  // again. -1: not measured.
  const void* rest = nullptr;
  int64_t restUnits = 0;
  int64_t restTarget = -1;
};

#endif
