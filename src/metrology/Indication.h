#pragma once
// The transmitter's indication. It has no command that returns its output,
// so the flow it indicates is computed from its measurement, the X bits of
// "!M", through the linearisation table it holds (registers 43..62):
// linear between (0, 0) and the five points of the side of X's sign, the
// last segment extended beyond 100 %, and the Y bits so found turned into
// flow by the full scale (comms::tx::LinearTable::kFullScaleBits at full scale).

#include <optional>

#include "link/LinearTable.h"

namespace metrology {

// The values of twenty reply lines (DecodeTableValue each).
comms::tx::TableValues TableFromReplies(const comms::tx::TableLines& lines);

// The Y bits the table gives for `xBits`. nullopt when the table cannot give
// one: an entry of the side of X's sign is missing, or its X points do not
// rise strictly from zero (a segment of no width has no slope).
std::optional<double> IndicatedYBits(double xBits, const comms::tx::TableValues& table);

// The indicated flow: IndicatedYBits / kFullScaleBits * fullScale.
std::optional<double> IndicatedFlow(double xBits, const comms::tx::TableValues& table, double fullScale);

// Whether both sides of the table can give an indication.
bool TableGivesIndication(const comms::tx::TableValues& table);

}  // namespace metrology
