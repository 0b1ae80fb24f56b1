/*
 * Holds the register table and what is derived from it: lookup by number, decoding of a reply
 * line, and the places in a Snapshot. The order of SnapshotRegisters() is also the order of a
 * Snapshot's values, and position() turns a register number into that index. AllRegisters()
 * extends the same list with two flag registers, which FindRegister therefore knows but a Snapshot
 * has no place for. The lists are built on first use and stay unchanged afterwards.
 */
#include "link/RegisterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/Numbers.h"

namespace comms::tx {

namespace {

// The table's entries: their meaning and column by position.
const char* const kTableMeanings[4] = {"positive X bits", "positive Y bits", "negative X bits (magnitude)",
                                       "negative Y bits (magnitude)"};
// Entry i belongs to register kFirstRegister + i, so the two must stay in step: i = 7 is register
// 50 and "r50".
const char* const kTableColumns[LinearTable::kSize] = {"r43", "r44", "r45", "r46", "r47", "r48", "r49",
                                                       "r50", "r51", "r52", "r53", "r54", "r55", "r56",
                                                       "r57", "r58", "r59", "r60", "r61", "r62"};

// Ten single registers come first, then the kSize table entries. kSnapshotSize is 10 + kSize, so a
// row added here without raising that 10 would give position() an index past the end of Snapshot's
// array.
std::vector<RegisterInfo> snapshotRegisters() {
  std::vector<RegisterInfo> r = {
      {kRegGain, "gain x 10000", "r30", Decoding::Gain, 0, 0},
      {kRegPressureUnit, "pressure unit", "r03", Decoding::Index, 0, 6},
      {kRegPressureDecimals, "pressure decimals of the seven units", "r40", Decoding::PackedDecimals, 0, 0},
      {kRegDpLow, "DP low", "r04", Decoding::DpCount, 0, 0},
      {kRegDpHigh, "DP high", "r05", Decoding::DpCount, 0, 0},
      {kRegDisplayDecimals, "display decimals", "r06", Decoding::DisplayDecimals, 0, 4},
      {kRegDisplayLow, "display low", "r07", Decoding::DisplayCount, 0, 0},
      {kRegDisplayHigh, "display high (full-scale flow)", "r08", Decoding::DisplayCount, 0, 0},
      {kRegDisplayUnit, "display unit", "r10", Decoding::Index, 0, 33},
      {kRegRangeConstants, "range-model constants", "r32", Decoding::RangeConstants, 0, 0},
  };
  for (int i = 0; i < LinearTable::kSize; ++i)
    r.push_back({LinearTable::kFirstRegister + i, kTableMeanings[i / LinearTable::kPoints], kTableColumns[i],
                 Decoding::TableValue, 0, 0});
  return r;
}

// Position of each register in SnapshotRegisters(), by number (0..99).
const std::array<int, 100>& positions() {
  static const std::array<int, 100> at = [] {
    std::array<int, 100> a;
    a.fill(-1);
    const auto& regs = SnapshotRegisters();
    for (std::size_t i = 0; i < regs.size(); ++i) a[size_t(regs[i].number)] = int(i);
    return a;
  }();
  return at;
}

// The bounds are tested first because the array has cells for 0..99 only. -1 also stands for a
// number in that range which snapshots do not keep.
int position(int reg) { return reg >= 0 && reg < 100 ? positions()[size_t(reg)] : -1; }

QString outside(const RegisterInfo& r) { return QStringLiteral("is outside %1..%2").arg(r.low).arg(r.high); }

}  // namespace

const std::vector<RegisterInfo>& SnapshotRegisters() {
  static const std::vector<RegisterInfo> regs = snapshotRegisters();
  return regs;
}

const std::vector<RegisterInfo>& AllRegisters() {
  static const std::vector<RegisterInfo> regs = [] {
    std::vector<RegisterInfo> r = SnapshotRegisters();
    r.push_back({kRegPresetFlagA, "set to 1 by the preset", nullptr, Decoding::Flag, 0, 0});
    r.push_back({kRegPresetFlagB, "set to 1 by the preset", nullptr, Decoding::Flag, 0, 0});
    return r;
  }();
  return regs;
}

// The pointer stays valid for the rest of the run, since it points into a static list that is not
// changed once built.
const RegisterInfo* FindRegister(int reg) {
  for (const RegisterInfo& r : AllRegisters())
    if (r.number == reg) return &r;
  return nullptr;
}

Decoded Decode(int reg, const QString& line) {
  const RegisterInfo* r = FindRegister(reg);
  if (!r) return {std::nullopt, QStringLiteral("is no register this program reads")};
  const QString notANumber = QStringLiteral("is not a number");
  switch (r->decoding) {
    case Decoding::Gain:
      return {DecodeGain(line), {}};
    case Decoding::Index: {
      const std::optional<qint16> v = DecodeIndex(line);
      // An empty result and a number beyond the limits get the same fault, for the pressure unit
      // "is outside 0..6".
      if (!v || *v < r->low || *v > r->high) return {std::nullopt, outside(*r)};
      return {double(*v), {}};
    }
    case Decoding::PackedDecimals: {
      const std::optional<qint32> v = DecodePackedDecimals(line);
      if (!v) return {std::nullopt, QStringLiteral("does not fit 32 bits")};
      return {double(*v), {}};
    }
    case Decoding::DpCount: {
      const std::optional<double> v = DecodeDpCount(line);
      if (!v) return {std::nullopt, notANumber};
      return {v, {}};
    }
    case Decoding::DisplayDecimals: {
      // Tested on its own so that text which is no number is reported as such; a number that then
      // fails, such as 7 against 0..4, is reported as outside the limits.
      if (!common::num::StrictNumber(line)) return {std::nullopt, notANumber};
      const std::optional<qint16> v = DecodeDisplayDecimals(line);
      if (!v || *v < r->low || *v > r->high) return {std::nullopt, outside(*r)};
      return {double(*v), {}};
    }
    case Decoding::DisplayCount:
      return {DecodeDisplayCount(line), {}};
    case Decoding::RangeConstants:
      return {DecodeRangeCount(line), {}};
    case Decoding::TableValue: {
      const std::optional<double> v = DecodeTableValue(line);
      if (!v) return {std::nullopt, notANumber};
      return {v, {}};
    }
    case Decoding::Flag:
      break;
  }
  return {std::nullopt, QStringLiteral("is never read")};
}

std::optional<QString>* Snapshot::slot(int reg) {
  const int at = position(reg);
  return at < 0 ? nullptr : &values_[size_t(at)];
}

const std::optional<QString>* Snapshot::slot(int reg) const {
  const int at = position(reg);
  return at < 0 ? nullptr : &values_[size_t(at)];
}

// A register not read and one without a place both come back empty; only slot() tells them apart,
// by nullptr.
std::optional<QString> Snapshot::value(int reg) const {
  const auto* s = slot(reg);
  return s ? *s : std::nullopt;
}

// A register without a place is ignored silently; an empty `value` clears what was held.
void Snapshot::set(int reg, const std::optional<QString>& value) {
  if (auto* s = slot(reg)) *s = value;
}

bool Snapshot::holdsAny() const {
  return std::any_of(values_.begin(), values_.end(), [](const auto& v) { return v.has_value(); });
}

// Both ends are included. A register received as an empty line counts as held, since only the
// optional is tested, not its text.
bool Snapshot::holdsAnyOf(int firstReg, int lastReg) const {
  for (int reg = firstReg; reg <= lastReg; ++reg)
    if (value(reg)) return true;
  return false;
}

}  // namespace comms::tx
