#include "core/TableHoldings.h"

#include "core/Station.h"
#include "link/RegisterTable.h"

namespace core {

// What the session knows live, as the record's answer to what the
// transmitter holds (record/report/Holdings.h) tells it afterwards: the reads and
// read-backs. A write not read back is not known here; its register is read.
std::array<std::optional<QString>, 20> TableTheTransmitterHolds(const Station& station) {
  std::array<std::optional<QString>, 20> table;
  for (int i = 0; i < comms::tx::kTableSize; ++i)
    table[size_t(i)] = station.knowledge().holdings().value(comms::tx::TableRegister(i));
  return table;
}

int ReadTheUnknownTable(Station& s) {
  int read = 0;
  for (int i = 0; i < comms::tx::kTableSize; ++i) {
    const int reg = comms::tx::TableRegister(i);
    if (s.knowledge().holdings().value(reg)) continue;
    if (!s.readRegister(reg)) return -1;
    ++read;
  }
  return read;
}

}  // namespace core
