#pragma once
// The ways an instrument can misbehave on its line, settable at run time,
// and how they bend one reply on its way out.

#include <QByteArray>
#include <QList>
#include <random>

#include "sim/core/Instrument.h"

namespace sim {

struct FaultSettings {
  bool silent = false;    // hears nothing, does nothing, answers nothing
  int delayMs = 0;        // before every reply
  bool pieces = false;    // reply in chunks of pieceSize with pauses
  bool garbage = false;   // a burst of junk (NUL, 0x7F, 0xFF, random) before every line
  bool noCr = false;      // the reply's last line goes without its CR
  bool crLf = false;      // every line ends CR LF (the meter does so anyway)
  bool longLine = false;  // the reply's last line grows by longLength filler characters

  int pieceSize = 3;
  int piecePauseMs = 25;
  int longLength = 4000;

  // One-shot: the next reply goes out this much later, then it is 0 again
  // (a reply that arrives after the host gave up waiting).
  int lateOnceMs = 0;
  // One-shot: the next reply is followed by this many bytes of junk (CRs
  // among them), then the line is quiet again (an instrument that babbled).
  int babbleOnceBytes = 0;

  bool operator==(const FaultSettings&) const = default;
};

// One stretch of output: wait pauseBeforeMs, then send the bytes.
struct Segment {
  int pauseBeforeMs = 0;
  QByteArray bytes;
};

// The reply as it goes on the wire under the faults; an empty list when
// silent. Delays (delayMs, lateOnceMs) are the line's business; the pauses
// here are those between pieces.
QList<Segment> shapeReply(const Reply& reply, const QByteArray& lineEnding, const FaultSettings& faults,
                          std::mt19937& rng);

// `bytes` random bytes, a CR at least every kBabbleLine: lines of junk.
constexpr int kBabbleLine = 64;
QByteArray babble(int bytes, std::mt19937& rng);

// The fixed start of every garbage burst.
inline QByteArray garbageMarker() { return QByteArray("\x00\x7f\xff", 3); }

// The character a long line is padded with: no digit, sign, point or blank,
// so that a number before it still reads as it stands.
constexpr char kLongLineFiller = '#';

}  // namespace sim
