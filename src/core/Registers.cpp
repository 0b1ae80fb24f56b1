/*
 * Compares and rewrites register texts by their numbers instead of their spelling, with one parser
 * behind both so that they accept the same texts.
 */
#include "core/Registers.h"

#include <QStringList>
#include <cmath>

#include "common/Numbers.h"
#include "link/RegisterTable.h"

namespace core {

journal::TransmitterSnapshot SnapshotOf(const journal::TransmitterSnapshot& from, const QList<int>& regs) {
  journal::TransmitterSnapshot out;
  for (int reg : regs) out.set(reg, from.value(reg));
  return out;
}

namespace {

// The numbers of a value text, or nullopt when any part is no number.
std::optional<QList<double>> Numbers(int reg, const QString& text) {
  const comms::tx::RegisterInfo* r = comms::tx::FindRegister(reg);
  // A register the table doesn't list is parsed as a single number, without splitting at commas.
  const bool list = r && r->decoding == comms::tx::Decoding::RangeConstants;
  const QStringList parts = list ? text.split(QLatin1Char(',')) : QStringList{text};
  QList<double> out;
  for (const QString& part : parts) {
    const std::optional<double> v = common::num::StrictNumber(part);
    if (!v) return std::nullopt;
    out << *v;
  }
  return out;
}

}  // namespace

bool SameValue(int reg, const QString& sent, const QString& held) {
  const auto a = Numbers(reg, sent);
  const auto b = Numbers(reg, held);
  // Two unreadable texts never match, even when identical: without the checks on a and b, two
  // empty optionals would compare equal. Lists must also agree in length and order.
  return a && b && *a == *b;
}

std::optional<QString> WritableValue(int reg, const QString& recorded) {
  const auto numbers = Numbers(reg, recorded);
  if (!numbers) return std::nullopt;
  QStringList parts;
  for (double v : *numbers) {
    // Every register this program writes holds whole numbers.
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) return std::nullopt;
    parts << common::num::General(v);
  }
  return parts.join(QLatin1Char(','));
}

}  // namespace core
