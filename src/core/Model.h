#pragma once
// What the window shows, held apart from it. Values whose meaning comes from
// re-reading a shown text (Display High, the grid, the captions of a match
// row) are kept as those texts; the operations read them back from here.
// Every change is announced at once, in the order the operations make them;
// settled() says that what changed so far is to be seen now (an operation
// ended, or is about to speak to the operator), for a view that shows
// changes later.

#include <QObject>
#include <QString>
#include <array>
#include <vector>

#include "core/Journal.h"

namespace core {

// What a match row's three value captions show when it holds no match.
inline const QString kClearedRow = QStringLiteral(" ----------");

class Model : public QObject {
  Q_OBJECT
 public:
  enum class Field {
    Gain,
    DpLow,
    DpHigh,
    DisplayLow,
    DisplayHigh,
    DisplayUnit,
    Table,            // index 0..19
    RowFlow,          // index 0..9
    RowY,             // index 0..9
    RowX,             // index 0..9
    ReadProgress,     // Get 7K4 Settings
    PresetProgress,   // PRESET 7K4
    ResetProgress,    // Reset linear table
    Counter,          // "Rdg (i of N) >"
    MatchRun,         // index: the row being matched, or -1 once the counter is hidden
    AbortShown,       // ABORT and its caption
    MatchCovered,     // the Match Flow tab's cover
    NegativeCovered,  // the negative rows' cover
    PresetPanel,      // the preset panel enabled
    VerifyCounter,    // "Rdg (i of N) >" of a verification
    VerifyRun,        // index: the row being verified, or -1 once it ended
    VerifyFlow,       // index 0..9, 10 the zero: the latest reference reading, as a match row's flow
    VerifyIndicated,  // index 0..9, 10 the zero: the flow the transmitter indicates for it
    SeriesProgress,   // where a verification series stands, in words
  };
  Q_ENUM(Field)

  explicit Model(QObject* parent = nullptr);

  // The wait for a steady flow before a run counts its readings: the
  // latest flow, how it stands against the limits, and the flows so far.
  struct Settling {
    bool active = false;
    QString flow;    // the latest, as text with the units
    QString state;   // standard deviation and drift against their limits, time left
    std::vector<double> trace;
    double lower = 0, upper = 0;  // the point's window
  };
  const Settling& settling() const { return settling_; }
  void setSettling(const Settling& settling);

  QString text(Field field, int index = 0) const;
  void setText(Field field, const QString& text, int index = 0);
  int value(Field field) const;
  void setValue(Field field, int value);
  bool flag(Field field) const;
  void setFlag(Field field, bool on);

  // The three captions of match row `row` set to kClearedRow, flow first.
  void clearRow(int row);
  // The counter and ABORT stand at `row` and show; -1 hides the counter.
  void showMatchRun(int row);
  int matchRunRow() const { return matchRow_; }
  // The row being verified; -1 when none.
  void showVerifyRun(int row);
  int verifyRunRow() const { return verifyRow_; }
  // Announces settled() (core/Station.cpp).
  void settle() { emit settled(); }

 signals:
  void changed(core::Model::Field field, int index);
  void settlingChanged();
  void settled();

 private:
  QString* slot(Field field, int index);
  const QString* slot(Field field, int index) const;

  QString gain_, dpLow_, dpHigh_, displayLow_, displayHigh_, displayUnit_, counter_;
  comms::tx::LinearTable::Entries<QString> table_;
  std::array<QString, 10> flow_, y_, x_;
  QString verifyCounter_;
  std::array<QString, comms::tx::LinearTable::kZeroRow + 1> verifyFlow_, verifyIndicated_;
  QString seriesProgress_;
  int readProgress_ = 0, presetProgress_ = 0, resetProgress_ = 0;
  int matchRow_ = -1;
  Settling settling_;
  int verifyRow_ = -1;
  bool abortShown_ = false, matchCovered_ = true, negativeCovered_ = false, presetPanel_ = false;
};

}  // namespace core
