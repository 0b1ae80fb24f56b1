/*
 * Turns a reply into the timed segments to send, altered by the faults switched on. shapeReply
 * first builds the whole reply in one buffer, with junk, filler and line endings, and cuts it up
 * last, so a cut may fall anywhere, even between CR and LF. Random bytes are drawn from the
 * caller's generator, whose state moves on with each use.
 */
#include "sim/core/Faults.h"

namespace sim {

namespace {

QByteArray garbageBurst(std::mt19937& rng) {
  QByteArray burst = garbageMarker();
  std::uniform_int_distribution<int> count(0, 4);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = count(rng); n > 0; --n) {
    char c = char(byte(rng));
    if (c == '\r' || c == '\n') c = '\x7f';  // junk must not end a line
    burst.append(c);
  }
  return burst;
}

}  // namespace

QByteArray babble(int bytes, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  QByteArray junk(qMax(0, bytes), Qt::Uninitialized);
  // The last byte of every full kBabbleLine bytes is a CR, so the junk arrives as lines; random
  // bytes may add further CRs.
  for (qsizetype i = 0; i < junk.size(); ++i) junk[i] = i % kBabbleLine == kBabbleLine - 1 ? '\r' : char(byte(rng));
  return junk;
}

QList<Segment> shapeReply(const Reply& reply, const QByteArray& lineEnding, const FaultSettings& faults,
                          std::mt19937& rng) {
  if (faults.silent || reply.lines.isEmpty()) return {};

  QByteArray ending = lineEnding;
  if (faults.crLf) ending = QByteArrayLiteral("\r\n");

  QByteArray wire;
  for (qsizetype i = 0; i < reply.lines.size(); ++i) {
    const bool last = i == reply.lines.size() - 1;
    if (faults.garbage) wire += garbageBurst(rng);
    wire += reply.lines[i];
    if (last && faults.longLine) wire += QByteArray(qMax(0, faults.longLength), kLongLineFiller);
    if (last && faults.noCr)
      wire += QByteArray(ending).replace('\r', QByteArray());
    else
      wire += ending;
  }

  if (!faults.pieces || faults.pieceSize <= 0) return {Segment{0, wire}};
  QList<Segment> out;
  // Ten bytes in pieces of 4 give 4, 4 and 2, with the pause before the second and third.
  for (qsizetype at = 0; at < wire.size(); at += faults.pieceSize)
    out.append(Segment{at == 0 ? 0 : faults.piecePauseMs, wire.mid(at, faults.pieceSize)});
  return out;
}

}  // namespace sim
