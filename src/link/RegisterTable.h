#pragma once
// The transmitter's registers, listed once: number, meaning, the column a
// snapshot of it is stored in, how its value line is decoded and the limits
// the program accepts. Snapshots, the record's columns, the reads and the
// decoders loop over this table; nothing else lists the registers.

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "link/LinearTable.h"
#include "link/TransmitterCommands.h"

namespace comms::tx {

// How a register's value line is turned into a number.
enum class Decoding {
  Gain,             // leading number / 10000
  Index,            // leading number rounded into 16 bits, then within limits
  PackedDecimals,   // leading number rounded into 32 bits
  DpCount,          // strict number
  DisplayDecimals,  // strict number, 16 bits, within limits
  DisplayCount,     // leading number
  RangeConstants,   // a comma-separated list; its leading number is the range
  TableValue,       // strict number, floored
  Flag,             // written only (02, 42): never read
};

struct RegisterInfo {
  int number = 0;
  const char* meaning = "";
  const char* column = nullptr;  // the snapshot's column ("r30"); nullptr: not kept in snapshots
  Decoding decoding = Decoding::Flag;
  int low = 0;  // the accepted values, for Index and DisplayDecimals
  int high = 0;
};

// Every register the program touches, 02 and 42 included.
const std::vector<RegisterInfo>& AllRegisters();
// The registers a snapshot holds, in the order of the record's columns
// (30, 03, 40, 04 .. 08, 10, 32, 43 .. 62).
const std::vector<RegisterInfo>& SnapshotRegisters();
inline constexpr int kSnapshotSize = 10 + LinearTable::kSize;
// nullptr for a register the program does not know.
const RegisterInfo* FindRegister(int reg);

// One register's value line decoded: the number, or why it is not one
// ("is not a number", "is outside 0..6", "does not fit 32 bits").
struct Decoded {
  std::optional<double> value;
  QString fault;
  explicit operator bool() const { return value.has_value(); }
};
Decoded Decode(int reg, const QString& line);

// The registers a snapshot holds, as received (the reply line, without
// CR). An empty optional is a register that was not read.
class Snapshot {
 public:
  // The place of `reg`; nullptr for a register a snapshot does not keep.
  std::optional<QString>* slot(int reg);
  const std::optional<QString>* slot(int reg) const;
  // The value of `reg`; empty when not read or not kept.
  std::optional<QString> value(int reg) const;
  void set(int reg, const std::optional<QString>& value);
  bool holdsAny() const;
  bool holdsAnyOf(int firstReg, int lastReg) const;
  bool operator==(const Snapshot&) const = default;

 private:
  std::array<std::optional<QString>, kSnapshotSize> values_;
};

}  // namespace comms::tx
