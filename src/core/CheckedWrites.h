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
#include <functional>
#include <optional>

#include "core/Station.h"

namespace core {

class CheckedWrites {
 public:
  // Whether the answers to the group's commands become the station's last
  // reply. A match judges its readings by the last reply, so the writes of
  // its point leave it as the last reading left it.
  enum class Replies { Kept, NotKept };
  // `nextStep`: what the operator can do when a write was not kept, in a
  // sentence ("Match the point again, or ...").
  CheckedWrites(Station& station, Station::Run& run, QString nextStep, Replies replies = Replies::Kept);

  // Journals what the transmitter is known to hold in `registers` before
  // anything is written (the registers it has no value for are left out).
  void holdCopy(const QList<int>& registers);

  struct Write {
    int reg = 0;
    QString value;
    QString command;  // as sent, CR included; empty: the plain "!SE" of value to reg
  };
  // The group's writes, one after the other, up to the first that is not
  // answered. `next(i)` forms write i just before it goes out (nullopt:
  // none can be formed, and nothing more is sent); `answered(i)` follows
  // its answer. True when all `count` were answered.
  bool writeEach(int count, const std::function<std::optional<Write>(int i)>& next,
                 const std::function<void(int i)>& answered = {});
  bool writeEach(const QList<Write>& writes);
  // "!SU", then "!SC" even when the first was not answered; `after(k)`
  // follows the first (k 0) and the second (k 1).
  void saveAndCommit(const std::function<void(int k)>& after = {});
  static constexpr int kSaveAndCommitCommands = 2;

  struct Check {
    int reg = 0;
    std::optional<QString> sent;  // none: the group stopped before it
    std::optional<QString> held;  // none: no answer to the read-back, or none sent
    bool readBack = false;        // its read-back was sent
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
  // One "!SE" whose text stands as given (CR included), of `value` to
  // `reg`. False when it was not answered.
  bool write(int reg, const QString& value, const QString& command);
  // Keeps a reply as the group keeps them; false for "BAD COMMS READING".
  bool answered(const QString& reply);

  Station& s_;
  Station::Run& run_;
  QString nextStep_;
  Replies replies_;
  QList<int> order_;         // registers in the order first written
  QMap<int, QString> sent_;  // the last value sent to each
  QList<Check> checks_;
};

// The text a grid label shows for a table register's reply line, as Read
// settings shows it; "?" when it is no number.
QString TableCaption(const std::optional<QString>& held);

}  // namespace core
