#include "TrafficCost.h"

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "link/CommsClock.h"
#include "link/TrafficLog.h"

namespace {

// Median of `rounds` rounds of `perRound` calls, in ns a call.
template <typename F>
double medianNs(int rounds, int perRound, F&& f) {
  std::vector<double> t;
  QElapsedTimer timer;
  for (int r = 0; r < rounds; ++r) {
    timer.start();
    for (int i = 0; i < perRound; ++i) f(i);
    t.push_back(double(timer.nsecsElapsed()) / perRound);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

QString trafficCostReport() {
  comms::EventLoopClock clock;
  comms::traffic::TrafficLog log(clock);
  const char c = 'X';
  // One character at a time, alternating lines now and then as the
  // exchanges do; the ring fills and trims as in a long session.
  const double perChar = medianNs(9, 200'000, [&](int i) {
    log.data(i % 64 == 0 ? comms::traffic::Line::Meter : comms::traffic::Line::Transmitter, comms::traffic::Kind::In,
             &c, 1);
  });
  const double perMarks = medianNs(9, 100'000, [&](int) {
    log.mark(comms::traffic::Line::Transmitter, comms::traffic::Kind::Begin, 2);
    log.mark(comms::traffic::Line::Transmitter, comms::traffic::Kind::End, 2);
  });
  const double charWireNs = 10.0 * 1e9 / 9600;
  return QStringLiteral(
             "traffic log: one character logged %1 ns (%2 % of its wire time at 9600 baud); an exchange's two marks "
             "%3 ns; bound %4 MiB in memory")
      .arg(perChar, 0, 'f', 0)
      .arg(perChar / charWireNs * 100, 0, 'f', 4)
      .arg(perMarks, 0, 'f', 0)
      .arg(comms::traffic::kDefaultCapacity / (1024 * 1024));
}
