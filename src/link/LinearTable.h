#pragma once
// The transmitter's linearisation table, its every fact in one place. It
// holds twenty registers (43..62): two sides, positive and negative, of
// five points, each point an X register and a Y register, the negative
// side's values as magnitudes. The Y bits of the table count flow to a full
// scale of 25000.
//
// A match row r (0..4: +20..+100 %, 5..9: -20..-100 %) is point r mod 5 on
// its side; a verification has one row more, the zero (0 %). A table index
// (0..19) is the register minus 43, the position of LinBits.

#include <QString>
#include <array>
#include <optional>

namespace comms::tx {

struct LinearTable {
  static constexpr int kSize = 20;
  static constexpr int kSides = 2;
  static constexpr int kPoints = 5;  // on each side
  static constexpr int kRows = kSides * kPoints;
  static constexpr int kFirstNegativeRow = kPoints;
  // The zero, the flow at rest, verified like a point (its "row" on the
  // Verify tab): percent 0, the flow window 0 +/- the tolerance.
  static constexpr int kZeroRow = kRows;
  static constexpr double kFullScaleBits = 25000;

  // The first register of each run of five: point k of a run is its
  // register + k.
  static constexpr int kFirstRegister = 43;
  static constexpr int kPositiveX = 43;
  static constexpr int kPositiveY = 48;
  static constexpr int kNegativeX = 53;
  static constexpr int kNegativeY = 58;

  // One value per entry, in register order.
  template <class T>
  using Entries = std::array<T, kSize>;

  // The default table holds 5000·(k+1) in all four registers of point k.
  static constexpr int defaultValue(int point) { return 5000 * (point + 1); }

  static constexpr bool holds(int reg) { return reg >= kFirstRegister && reg < kFirstRegister + kSize; }
  static constexpr int indexOf(int reg) { return holds(reg) ? reg - kFirstRegister : -1; }  // 43 -> 0
  static constexpr int registerAt(int index) { return kFirstRegister + index; }             // 0 -> 43

  static constexpr bool isNegativeRow(int row) { return row >= kFirstNegativeRow && row < kRows; }
  // 0 -> 20, 5 -> -20, 9 -> -100, the zero -> 0.
  static constexpr int rowPercent(int row) {
    return row == kZeroRow ? 0 : isNegativeRow(row) ? -20 * (row - kFirstNegativeRow + 1) : 20 * (row + 1);
  }
  // 0 -> "+ 20%", 9 -> "- 100%", the zero -> "Zero", as the rows are
  // captioned on the Match Flow and Verify tabs.
  static QString rowCaption(int row);
  static constexpr int rowPoint(int row) { return row % kPoints; }  // 0..4
  // The registers of a match row's point: 0 -> 43 and 48, 5 -> 53 and 58.
  static constexpr int xRegister(int row) { return (row < kPoints ? kPositiveX : kNegativeX) + rowPoint(row); }
  static constexpr int yRegister(int row) { return (row < kPoints ? kPositiveY : kNegativeY) + rowPoint(row); }
};

// The table's values, each as decoded from its reply line; an empty
// optional is an entry not known.
using TableValues = LinearTable::Entries<std::optional<double>>;
// The table's reply lines as the transmitter gave them (without CR).
using TableLines = LinearTable::Entries<std::optional<QString>>;

}  // namespace comms::tx
