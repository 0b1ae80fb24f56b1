// Matching one calibration point: the flow window, the averaged readings of
// both instruments, the acceptance test and the write of the point into the
// transmitter's linearisation table. The row's three captions are the run's
// working store: each value is written there and read back from its text.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <optional>

#include "common/Numbers.h"
#include "link/TransmitterCommands.h"
#include "matching/MeterReading.h"
#include "shell/FrmMain.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kCannotMatch = QStringLiteral("CANNOT MATCH!");

constexpr int kFirstNegativeRow = 5;
constexpr double kFullScaleBits = 25000;

// Row i of the table: 0..4 are +20..+100 %, 5..9 are -20..-100 %.
bool isNegativeRow(int index) { return index >= kFirstNegativeRow; }
int calibrationPercent(int index) { return isNegativeRow(index) ? 20 * (index - 4) : 20 * (index + 1); }

// The x1000 step: the reading times 1000, brought to the field's 8
// characters. A short text is padded with blanks, never zeros, because the
// caption is read back as the reading's flow and zeros behind a whole
// number ("12345" from 12.345) would multiply it.
QString timesThousand(const QString& caption) {
  const QString text = num::General(num::LeadingNumber(caption) * 1000);
  if (text.size() >= 8) return text.left(8);
  return text.leftJustified(8, QLatin1Char(' '));
}

QString magnitude(const QString& caption) { return num::General(std::fabs(num::LeadingNumber(caption))); }

QString rejectionText() {
  return QStringLiteral("SORRY, the average flow is out side the selected tollerence level or the") + kCRLF +
         QStringLiteral("             pressure tubing connected to your Vkr7K4 is reversed.") + kCRLF + kCRLF +
         QStringLiteral("                                            Please try again.");
}

QString corruptMeasurementText(const QString& reply) {
  return QStringLiteral(
             "The VKR7K4 sent \"%1\" for its X bits, which is not a whole number.\n"
             "The readings stopped here; nothing was written to the transmitter.")
      .arg(tx::ReadableReply(reply));
}

}  // namespace

void FrmMain::btnAbort_Click() {
  // No guard: it has to reach the run that is waiting in an exchange. The
  // run tests the flag after each reading.
  mdl.blnAbort = true;
}

void FrmMain::btnSet_Click(int Index) {
  if (Index < 0 || Index > 9) return;
  Operation op(*this);
  if (!op) return;

  const bool negative = isNegativeRow(Index);
  QLabel* const flowCaption = strActFlow[Index];
  QLabel* const yCaption = strYBits[Index];
  QLabel* const xCaption = strXBits[Index];

  // What the run needs from the window, refused before the prompt when it is
  // missing: a full scale of zero or no number gives no window and no Y bits.
  const double fsLead = num::LeadingNumber(dblDISP_HI->text());
  const std::optional<double> fsStrict = num::StrictNumber(dblDISP_HI->text());
  if (!fsStrict || *fsStrict == 0 || fsLead == 0) {
    MsgBox(QStringLiteral("The full scale flow (Display High) is empty, not a number or zero.") + kCRLF + kCRLF +
               QStringLiteral("Please read the 7K4 settings with 'Get 7K4 Settings' on the '7K4 Settings' tab "
                              "before matching."),
           MsgButtons::Ok, kCannotMatch);
    return;
  }
  if (lst7K4Averages->currentIndex() < 0) {
    MsgBox(QStringLiteral("Please choose the Number of Readings to Average before matching."), MsgButtons::Ok,
           kCannotMatch);
    return;
  }
  // Without a choice the tolerance would read as 0 %: a window of one exact
  // flow, which the operator never chose.
  if (lstFlowTol->currentIndex() < 0) {
    MsgBox(QStringLiteral("Please choose a Flow Tollerence (FSD) before matching."), MsgButtons::Ok, kCannotMatch);
    return;
  }

  // The flow window of the point.
  const int p = calibrationPercent(Index);
  const double t = num::LeadingNumber(lstFlowTol->currentText().left(3));
  double lowerLimit = (p / 100.0) * fsLead - *fsStrict * (t / 100.0);
  double upperLimit = (p / 100.0) * fsLead + *fsStrict * (t / 100.0);
  if (negative) {
    lowerLimit = -lowerLimit;
    upperLimit = -upperLimit;
  }

  // The operator sets the flow.
  const QString units = strDISP_UN->text();
  const bool go = MsgBox(QStringLiteral("Please set a flow between ") + num::General(lowerLimit) + QLatin1Char(' ') +
                             units + QStringLiteral("  and  ") + num::General(upperLimit) + QLatin1Char(' ') + units,
                         MsgButtons::OkCancel, QStringLiteral("SET FLOW"));
  if (go) {
    // The counter and ABORT stand at the row being matched.
    setTop(lblReadingNo, Top(flowCaption));
    lblReadingNo->setVisible(true);
    setTop(lblAbortMsg, Top(lblReadingNo) - 740);
    setTop(btnAbort, Top(lblReadingNo) - 420);
    lblAbortMsg->setVisible(true);
    btnAbort->setVisible(true);
    lblReadingNo->raise();
    lblAbortMsg->raise();
    btnAbort->raise();

    // N is fixed here; a later change of the list does not reach this run.
    const int N = lst7K4Averages->currentIndex() + 1;
    double F = 0, SY = 0, SX = 0;
    bool clear = false;

    if (N < 1) {
      clear = true;  // the choice vanished while the prompt was shown
    } else {
      for (int i = 1; i <= N; ++i) {
        lblReadingNo->setText(QStringLiteral("Rdg (%1 of %2) >").arg(i).arg(N));

        const std::optional<QString> field = TakeReferenceReading(*this, negative);
        if (!field) break;
        flowCaption->setText(*field);
        if (optTimesTen->isChecked()) flowCaption->setText(timesThousand(flowCaption->text()));

        const double flow = num::LeadingNumber(flowCaption->text());
        F += flow;
        // Divide first, then scale, then floor (toward minus infinity).
        const double y = num::Floor((flow / num::LeadingNumber(dblDISP_HI->text())) * kFullScaleBits);
        yCaption->setText(num::General(y));
        SY += num::LeadingNumber(yCaption->text());

        mdl.strLastReply = GetCommsReading(*MSComm7K4, tx::MeasureCommand(), 2, 2);
        if (mdl.strLastReply == kBadCommsReading) break;
        const std::optional<double> xBits = tx::MeasuredXBits(mdl.strLastReply);
        if (!xBits) {
          // A corrupt reply must not be averaged into a point.
          MsgBox(corruptMeasurementText(mdl.strLastReply), MsgButtons::Ok, QStringLiteral("BAD 7K4 READING!"));
          mdl.strLastReply = kBadCommsReading;
          break;
        }
        xCaption->setText(num::General(*xBits));
        SX += num::LeadingNumber(xCaption->text());

        // This reading shows at once: the counter and the row's captions.
        for (QWidget* shown : std::initializer_list<QWidget*>{lblReadingNo, flowCaption, yCaption, xCaption})
          shown->repaint();

        if (mdl.blnAbort) {
          MsgBox(QStringLiteral("Aborting Readings. "), MsgButtons::Ok, QStringLiteral("RUN ABORTED!"));
          mdl.blnAbort = false;
          mdl.strLastReply = kBadCommsReading;
          break;
        }
      }

      // A failed reading or an abort ends the run.
      if (mdl.strLastReply == kBadCommsReading) {
        clear = true;
      } else {
        // The averages, shown and then taken from their captions.
        flowCaption->setText(num::General(F / N));
        yCaption->setText(num::General(num::Floor(SY / N)));
        xCaption->setText(num::General(num::Floor(SX / N)));

        // Both limits inclusive, by magnitude on either side; X bits of
        // zero pass on both sides.
        const std::optional<double> a = num::StrictNumber(flowCaption->text());
        const std::optional<double> x = num::StrictNumber(xCaption->text());
        const bool rejected = !a || !x || std::fabs(lowerLimit) > std::fabs(*a) ||
                              std::fabs(*a) > std::fabs(upperLimit) || (!negative && *x < 0) || (negative && *x > 0);
        if (rejected) {
          // Nothing reaches the transmitter.
          MsgBox(rejectionText(), MsgButtons::Ok, QStringLiteral("FLOW OUTSIDE TOLLERENCE!"));
          clear = true;
        } else {
          // The point goes into the grid first, then into the transmitter.
          const QString X = xCaption->text();
          const QString Y = yCaption->text();
          QStringList commands;
          if (!negative) {
            const int r = Index;
            commands << tx::WriteCommand(tx::kRegPositiveX + r, X) << tx::WriteCommand(tx::kRegPositiveY + r, Y);
            LinBits[r]->setText(magnitude(X));
            LinBits[r + 5]->setText(magnitude(Y));
            // The LHZ scale has no negative flows: the negative half of the
            // table mirrors the positive points.
            if (optScaleType[0]->isChecked()) {
              commands << tx::WriteCommand(tx::kRegNegativeX + r, X) << tx::WriteCommand(tx::kRegNegativeY + r, Y);
              LinBits[r + 10]->setText(magnitude(X));
              LinBits[r + 15]->setText(magnitude(Y));
            }
          } else {
            // The negative side of the table holds magnitudes.
            const int k = Index - kFirstNegativeRow;
            commands << tx::WriteCommand(tx::kRegNegativeX + k, magnitude(X))
                     << tx::WriteCommand(tx::kRegNegativeY + k, magnitude(Y));
            LinBits[Index + 5]->setText(magnitude(X));
            LinBits[Index + 10]->setText(magnitude(Y));
          }
          commands << tx::SaveCommand() << tx::CommitCommand();
          // A write that is not answered has shown its message; the rest are
          // still sent. The replies are not kept.
          for (const QString& command : commands) GetCommsReading(*MSComm7K4, command, 2, 2);
        }
      }
    }

    // The end of a run that got past the prompt.
    if (clear) {
      flowCaption->setText(kClearedRow);
      yCaption->setText(kClearedRow);
      xCaption->setText(kClearedRow);
    }
    // An ABORT pressed during an exchange that then failed belonged to this
    // run; it must not end the next one after its first reading.
    mdl.blnAbort = false;
    lblReadingNo->setVisible(false);
    repaint();
  }

  lblAbortMsg->setVisible(false);
  btnAbort->setVisible(false);
}
