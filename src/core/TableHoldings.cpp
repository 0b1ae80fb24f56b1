#include "core/TableHoldings.h"

#include "core/Station.h"
#include "link/RegisterTable.h"

namespace core {

using comms::tx::LinearTable;

// What the session knows live, as the record's answer to what the
// transmitter holds (record/report/Holdings.h) tells it afterwards: the reads and
// read-backs. A write not read back is not known here; its register is read.
comms::tx::TableLines TableTheTransmitterHolds(const Station& station) {
  comms::tx::TableLines table;
  for (int i = 0; i < LinearTable::kSize; ++i)
    table[size_t(i)] = station.knowledge().holdings().value(LinearTable::registerAt(i));
  return table;
}

int ReadTheUnknownTable(Station& s) {
  int read = 0;
  for (int i = 0; i < LinearTable::kSize; ++i) {
    const int reg = LinearTable::registerAt(i);
    if (s.knowledge().holdings().value(reg)) continue;
    if (!s.readRegister(reg)) return -1;
    ++read;
  }
  return read;
}

}  // namespace core
