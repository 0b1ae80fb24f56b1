#pragma once
// One group of register writes that can be trusted: the values about to be
// overwritten go to the journal first; each "!SE" must be answered or the
// group stops; after "!SU" and "!SC" every register is read back ("!VE")
// and compared with what was sent. A register that differs, or that did not
// answer, is named to the operator in one message, and the grid shows what
// the transmitter holds, not what was sent.

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/Station.h"

namespace core {

class CheckedWrites {
 public:
  // `nextStep`: what the operator can do when a write was not kept, in a
  // sentence ("Match the point again, or ...").
  CheckedWrites(Station& station, Station::Run& run, QString nextStep);

  // Journals what the transmitter is known to hold in `registers` before
  // anything is written (the registers it has no value for are left out).
  void holdCopy(const QList<int>& registers);

  // One "!SE" of `value` to `reg`. False when it was not answered: the
  // group sends nothing more.
  bool write(int reg, const QString& value);
  // The default table's form of it (two blanks before the value).
  bool writeDefault(int reg, int value);
  // A write whose text stands as given (CR included), of `value` to `reg`.
  bool write(int reg, const QString& value, const QString& command);
  // "!SU", then "!SC" even when the first was not answered.
  void saveAndCommit();

  struct Check {
    int reg = 0;
    std::optional<QString> sent;  // none: the group stopped before it
    std::optional<QString> held;  // none: no answer to the read-back
    bool kept() const;
  };
  // Reads back every register written and those of `alsoRead` (registers
  // the group was to write), in the order they were meant to go. A grid
  // register that was not kept shows what the transmitter holds ("?" when
  // it did not say). True when every register holds what was sent.
  bool check(const QList<int>& alsoRead = {});
  const QList<Check>& checks() const { return checks_; }

 private:
  QString message() const;

  Station& s_;
  Station::Run& run_;
  QString nextStep_;
  QList<int> order_;         // registers in the order first written
  QMap<int, QString> sent_;  // the last value sent to each
  QList<Check> checks_;
};

// The text a grid label shows for a table register's reply line, as Read
// settings shows it; "?" when it is no number.
QString TableCaption(const std::optional<QString>& held);

}  // namespace core
