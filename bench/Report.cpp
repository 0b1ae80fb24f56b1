/*
 * Turns the samples of finished runs into Markdown tables and an exit status. `print()` points the
 * file-level `out` at a list of its own, `printTables()` fills that list through `printLine()`,
 * and the joined lines become the caller's text. On the way `met` drops to false at a missed goal
 * and `problems` collects failed or unmeasured runs; both are weighed only after the last table,
 * so a failure does not cut the report short. Since `out` is shared by the whole file, two reports
 * must not be printed at the same time.
 */
#include "Report.h"

#include <QThread>

#include "Variants.h"
#include <functional>

namespace {

// Wall time over wire bound. An operation whose bound is 2 s may take 2.010 s. The match's
// read-back is held to the same limit.
constexpr double kRatioTarget = 1.005;
// Added to the script's ratio: with the script at 1.0020, the program may reach 1.0030.
constexpr double kAboveScriptTarget = 0.001;  // the ratio above the plain script's, same run
constexpr double kScriptShareTarget = 0.5;    // of the plain script's processor time
// CPU-seconds per second of waiting, so a 2 s time-out may use 0.4 ms of processor time.
constexpr double kSilentCpuTarget = 0.0002;
constexpr double kWindowRatioTarget = 0.001;  // the match's ratio with the Traffic window, above without
constexpr double kWindowHoldTargetMs = 2;     // the Traffic window's longest hold of the GUI thread
constexpr double kStoreP99TargetMs = 0.1;     // storing a reading, on the operation's thread

// Null except while `print()` runs. `printLine()` dereferences it without a check, so it may be
// called only from within `printTables()`.
QStringList* out = nullptr;  // where print() writes its lines
void printLine(const QString& s) { *out << s; }
QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }
QString mark(bool ok) { return ok ? QStringLiteral("yes") : QStringLiteral("**no**"); }
QString row(const QStringList& cells) {
  return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}
// Makes the line under a table's header from one letter a column: r is right, c is centred, any
// other letter is left. "lrc" gives "| --- | ---: | :---: |". The string needs as many letters as
// the header has cells.
QString rule(const QString& aligns) {
  QStringList c;
  for (QChar a : aligns)
    c << (a == u'r' ? QStringLiteral("---:") : a == u'c' ? QStringLiteral(":---:") : QStringLiteral("---"));
  return row(c);
}

// A row's label with a pointer to the member of ProgramRun that holds its sample. The same table
// code can thus read that operation from a program run, the script or the spin baseline with
// `run.*op.sample`.
struct Op {
  QString name;
  const Sample ProgramRun::*sample;
};

}  // namespace

// Gives back the status of `printTables()` unchanged: 0 when all goals are met, 1 when a run went
// wrong, 3 when goals alone were missed.
int Report::print(QString* text) const {
  QStringList lines;
  out = &lines;
  const int status = printTables();
  out = nullptr;
  *text = lines.join(u'\n') + u'\n';
  return status;
}

// Needs at least one entry in `program`: the first display is used as the reference without a
// check for an empty list. Goals and problems are gathered while the rows are printed, so leaving
// out a judged row also leaves out its goals.
int Report::printTables() const {
  bool met = true;
  QStringList problems;
  // Takes over a sample's own problem under the label given. A sample without one adds nothing, so
  // it can be called for every sample.
  const auto note = [&](const QString& what, const Sample& s) {
    if (!s.problem.isEmpty()) problems << what + QStringLiteral(": ") + s.problem;
  };
  // Failures of whole processes are listed ahead of those of single operations, which are added as
  // the tables reach them.
  for (const auto* r : {&spin, &script})
    if (!r->problem.isEmpty()) problems << r->problem;
  for (const ProgramEntry& e : program)
    if (!e.run.problem.isEmpty())
      problems << e.variant + QStringLiteral(" on ") + e.display + QStringLiteral(": ") + e.run.problem;

  // The silent-transmitter sample is not among these; it has a table of its own with another goal.
  const std::vector<Op> ops = {{QStringLiteral("Read settings"), &ProgramRun::read},
                               {QStringLiteral("Reset"), &ProgramRun::reset},
                               {QStringLiteral("Match, %1 readings").arg(readings), &ProgramRun::match},
                               {QStringLiteral("Verification, %1 readings").arg(readings), &ProgramRun::verify}};
  // Each name once, in the order the entries first bring it. The order matters: the first display
  // supplies the exchange count, the wire bound and the processor share of each row in the main
  // table.
  QStringList displays, variants;
  for (const ProgramEntry& e : program) {
    if (!displays.contains(e.display)) displays << e.display;
    if (!variants.contains(e.variant)) variants << e.variant;
  }
  // Null when that variant was not run on that display; the Traffic window's table relies on this
  // to tell a missing baseline from a measured one.
  const auto find = [&](const QString& v, const QString& d) -> const ProgramRun* {
    for (const ProgramEntry& e : program)
      if (e.variant == v && e.display == d) return &e.run;
    return nullptr;
  };
  const auto entry = [&](const QString& v, const QString& d) -> const ProgramRun& {
    const ProgramRun* r = find(v, d);
    return r ? *r : program.front().run;
  };

  printLine(QStringLiteral("## vkr-bench: Read settings, Reset, a match and a verification against the wire limit"));
  printLine(QString());
  printLine(
      QStringLiteral(
          "The program in its own process (the real window, comms::QtSerialPort on the simulator's ptys), the "
          "simulator paced at %1 and %2 baud, 10 bits a character. Wire bound = sum over the exchanges of "
          "(request + reply characters) x 10 / baud. CPU = CPU-seconds of the whole process (all threads, "
          "read from outside) per wall-second of the operation, its trailing paint included; X server = "
          "Xvfb's own CPU meanwhile. Script = a plain pyserial script making the same exchanges against the "
          "same simulator in this run; its ratio uses the program's wire bound. Spin = the program with the "
          "spin-polling clock, offscreen. Every goal is judged on every row but the Traffic window's, "
          "whose goals are its own table's; a goal missed is marked **no**.%3 %4 cores; load average at the end %5.")
          .arg(sim::Simulator::kTransmitterBaud)
          .arg(sim::Simulator::kMeterBaud)
          .arg(repeat > 1 ? QStringLiteral(" Median of %1 runs.").arg(repeat) : QString())
          .arg(QThread::idealThreadCount())
          .arg(load));
  printLine(QString());

  // The header, the alignment letters and each row's cells are built in three places and must stay
  // in step. A display adds three columns and Xvfb a fourth, so one other display with Xvfb makes
  // 4 + 3 + 4 + 10 = 21 columns.
  QStringList head = {QStringLiteral("Operation"), QStringLiteral("Variant"), QStringLiteral("Exchanges"),
                      QStringLiteral("Wire bound s")};
  QString aligns = QStringLiteral("llrr");
  for (const QString& d : displays) {
    head << d + QStringLiteral(" s") << QStringLiteral("Ratio") << QStringLiteral("CPU ") + d;
    aligns += QStringLiteral("rrr");
    if (d == QLatin1String("Xvfb")) {
      head << QStringLiteral("X server CPU");
      aligns += u'r';
    }
  }
  head << QStringLiteral("Script s") << QStringLiteral("Ratio") << QStringLiteral("Script CPU")
       << QStringLiteral("CPU %1 / script").arg(displays.front()) << QStringLiteral("Spin s") << QStringLiteral("Ratio")
       << QStringLiteral("Spin CPU") << QStringLiteral("Ratio <= %1").arg(kRatioTarget)
       << QStringLiteral("Ratio <= script + %1").arg(kAboveScriptTarget)
       << QStringLiteral("CPU <= %1 x script").arg(kScriptShareTarget);
  aligns += QStringLiteral("rrrrrrrccc");
  printLine(row(head));
  printLine(rule(aligns));
  for (const Op& op : ops) {
    const Sample& sc = script.*op.sample;
    const Sample& sp = spin.*op.sample;
    note(op.name + QStringLiteral(" (script)"), sc);
    note(op.name + QStringLiteral(" (spin)"), sp);
    for (const QString& v : variants) {
      const Sample& first = entry(v, displays.front()).*op.sample;
      // This bound, from the first display, is the one printed and the one the script is measured
      // against. The ratio of each display below uses that display's own bound.
      const double bound = first.wireBoundS();
      QStringList cells = {op.name, v, QString::number(first.txExchanges + first.meterExchanges), fixed(bound, 3)};
      bool ratioOk = true, scriptOk = true;
      // The script is divided by the program's bound, so both ratios have the same footing: a
      // bound of 2.000 s and a script time of 2.006 s give 1.0030.
      const double scriptRatio = sc.wallS / bound;
      for (const QString& d : displays) {
        const Sample& s = entry(v, d).*op.sample;
        note(QStringLiteral("%1 (%2 on %3)").arg(op.name, v, d), s);
        const double ratio = s.wallS / s.wireBoundS();
        // The verdict is for the row as a whole: one display above the limit is enough to fail it,
        // whatever the others reach.
        ratioOk = ratioOk && ratio <= kRatioTarget;
        scriptOk = scriptOk && ratio <= scriptRatio + kAboveScriptTarget;
        cells << fixed(s.wallS, 3) << fixed(ratio, 4) << fixed(s.cpuPerSecond(), 4);
        if (d == QLatin1String("Xvfb")) cells << fixed(s.serverCpuS / s.wallS, 4);
      }
      // Compares processor use per second of wall time, not the totals, and for the first display
      // only. 0.012 against the script's 0.040 is a share of 0.30, within the goal of 0.5.
      const double share = first.cpuPerSecond() / sc.cpuPerSecond();
      const bool cpuOk = share <= kScriptShareTarget;
      // The Traffic window's variant has goals of its own (below); its
      // painting is the window's work, not the operation's.
      const bool judged = v != kTrafficWindowVariant;
      // A row that is not judged leaves `met` as it was, though its ratios are still worked out
      // and printed.
      met = met && (!judged || (ratioOk && scriptOk && cpuOk));
      const auto goal = [&](bool ok) { return judged ? mark(ok) : QStringLiteral("(see below)"); };
      cells << fixed(sc.wallS, 3) << fixed(scriptRatio, 4) << fixed(sc.cpuPerSecond(), 4) << fixed(share, 2)
            << fixed(sp.wallS, 3) << fixed(sp.wallS / sp.wireBoundS(), 4) << fixed(sp.cpuPerSecond(), 4)
            << goal(ratioOk) << goal(scriptOk) << goal(cpuOk);
      printLine(row(cells));
    }
  }
  printLine(QString());

  // What each operation does outside its exchanges: before its first
  // command (the click's own work) and after its last reply (its end: the
  // record, the traffic kept, the last paint).
  printLine(row({QStringLiteral("Outside the exchanges, ms"), QStringLiteral("Variant"), QStringLiteral("Display"),
                 QStringLiteral("Before the first command"), QStringLiteral("Reply to next command, median"),
                 QStringLiteral("99th percentile"), QStringLiteral("After the last reply")}));
  printLine(rule(QStringLiteral("lllrrrr")));
  for (const Op& op : ops)
    for (const ProgramEntry& e : program) {
      // `beforeS` and `afterS` are in seconds and are scaled to ms here; the two gap figures are
      // in ms already. No goal hangs on this table.
      const Sample& s = e.run.*op.sample;
      printLine(row({op.name, e.variant, e.display, fixed(s.beforeS * 1000, 2), fixed(s.gapMedianMs, 3),
                     fixed(s.gapP99Ms, 3), fixed(s.afterS * 1000, 2)}));
    }
  printLine(QString());

  // The Traffic window open and following, against the same program
  // without it, on each display.
  bool windowed = false;
  // Looked for beforehand, so that without such a run the table is left out, header and all.
  for (const ProgramEntry& e : program) windowed = windowed || e.variant == kTrafficWindowVariant;
  if (windowed) {
    printLine(row({QStringLiteral("The match with the Traffic window following"), QStringLiteral("Ratio without"),
                   QStringLiteral("Ratio with"), QStringLiteral("Difference"),
                   QStringLiteral("Within %1").arg(kWindowRatioTarget), QStringLiteral("Window's events"),
                   QStringLiteral("Its hold of the GUI thread, median ms"), QStringLiteral("99th percentile ms"),
                   QStringLiteral("Longest ms"), QStringLiteral("Longest <= %1 ms").arg(kWindowHoldTargetMs),
                   QStringLiteral("The longest")}));
    printLine(rule(QStringLiteral("lrrrcrrrrcl")));
    for (const QString& d : displays) {
      const ProgramRun* with = find(kTrafficWindowVariant, d);
      const ProgramRun* without = find(kAsUsedVariant, d);
      // A display without a windowed run gets no row, and that is not counted as a problem.
      if (!with) continue;
      const Sample& w = with->match;
      // Minus one is the sample's mark for no window. It makes the whole report end with status 1,
      // even if the hold and the ratio shown are within their goals.
      if (w.windowEvents < 0) problems << QStringLiteral("the Traffic window was not measured on ") + d;
      const double ratioWith = w.wallS / w.wireBoundS();
      const bool holdOk = w.windowHoldMs <= kWindowHoldTargetMs;
      QString ratioWithout = QStringLiteral("(not run)"), diff = ratioWithout, within = ratioWithout;
      // Stays true when there is no run without the window to compare with. The row then shows
      // "(not run)" and only the longest hold is judged.
      bool ratioOk = true;
      if (without) {
        const double r0 = without->match.wallS / without->match.wireBoundS();
        // The goal is on the difference of the two ratios, not on the ratio itself: 1.0031 with
        // the window and 1.0024 without differ by 0.0007, which is within 0.001.
        ratioOk = ratioWith - r0 <= kWindowRatioTarget;
        ratioWithout = fixed(r0, 4);
        diff = fixed(ratioWith - r0, 4);
        within = mark(ratioOk);
      }
      met = met && ratioOk && holdOk;
      printLine(row({d, ratioWithout, fixed(ratioWith, 4), diff, within, QString::number(w.windowEvents),
                     fixed(w.windowHoldMedianMs, 3), fixed(w.windowHoldP99Ms, 3), fixed(w.windowHoldMs, 3),
                     mark(holdOk), w.windowLongest}));
    }
    printLine(QString());
  }

  printLine(row({QStringLiteral("Simulator's lateness per character"), QStringLiteral("Run"),
                 QStringLiteral("7K4 characters"), QStringLiteral("7K4 median us"), QStringLiteral("7K4 max us"),
                 QStringLiteral("9M2 characters"), QStringLiteral("9M2 median us"), QStringLiteral("9M2 max us")}));
  printLine(rule(QStringLiteral("llrrrrrr")));
  for (const Op& op : ops) {
    // Lateness is only shown: neither `met` nor `problems` changes here. Each operation gets a
    // line for each program entry, then one for the script and one for the spin baseline.
    const auto late = [&](const QString& who, const Sample& s) {
      printLine(row({op.name, who, QString::number(s.late7K4.characters), fixed(s.late7K4.medianUs, 1),
                     fixed(s.late7K4.maxUs, 1), QString::number(s.late9M2.characters), fixed(s.late9M2.medianUs, 1),
                     fixed(s.late9M2.maxUs, 1)}));
    };
    for (const ProgramEntry& e : program) late(e.variant + QStringLiteral(" on ") + e.display, e.run.*op.sample);
    late(QStringLiteral("script"), script.*op.sample);
    late(QStringLiteral("spin"), spin.*op.sample);
  }
  printLine(QString());

  // The wait from the command to the time-out, its processor time read by
  // the process itself at both ends; and the whole exchange with its
  // not-responding message and the paint after it, read from outside.
  printLine(row({QStringLiteral("Silent transmitter, one 2 s time-out"), QStringLiteral("Waiting s"),
                 QStringLiteral("CPU a second of waiting"), QStringLiteral("CPU <= %1").arg(kSilentCpuTarget),
                 QStringLiteral("Whole exchange s"), QStringLiteral("Its CPU a second, message and paint included")}));
  printLine(rule(QStringLiteral("lrrcrr")));
  // Prints one waiter's line. `judged` decides whether its result counts towards `met`; unjudged
  // rows show "(no goal)" but the same figures.
  const auto silentRow = [&](const QString& who, const Sample& s, bool judged) {
    const double perSecond = s.waitS > 0 ? s.waitCpuS / s.waitS : 0;
    // An unmeasured wait has 0 as its processor use, which would pass the limit, so the wait's
    // length is checked as well. For a real one, 0.6 ms used in 2 s is 0.0003 a second and misses
    // 0.0002.
    const bool ok = s.waitS > 0 && perSecond <= kSilentCpuTarget;
    if (judged) {
      met = met && ok;
      // If the sample already carries a problem, `note()` has listed it before this call, so a
      // second entry is not added.
      if (s.waitS <= 0 && s.problem.isEmpty()) problems << who + QStringLiteral(": the silent wait was not measured");
    }
    printLine(row({who, fixed(s.waitS, 3), fixed(perSecond, 5), judged ? mark(ok) : QStringLiteral("(no goal)"),
                   fixed(s.wallS, 3), fixed(s.cpuPerSecond(), 5)}));
  };
  for (const ProgramEntry& e : program) {
    note(QStringLiteral("silent (%1 on %2)").arg(e.variant, e.display), e.run.silent);
    silentRow(e.variant + QStringLiteral(" on ") + e.display, e.run.silent, e.variant != kTrafficWindowVariant);
  }
  note(QStringLiteral("silent (spin)"), spin.silent);
  silentRow(QStringLiteral("spin baseline"), spin.silent, false);
  printLine(QString());

  // What the read-back after "!SC" adds to the match: a "!VE" for each of
  // the point's four registers on the LHZ scale, against their wire bound.
  printLine(row({QStringLiteral("The match's read-back after \"!SC\" (4 exchanges)"), QStringLiteral("Chars 7K4"),
                 QStringLiteral("Wire bound s"), QStringLiteral("Time s"), QStringLiteral("Ratio"),
                 QStringLiteral("Ratio <= %1").arg(kRatioTarget)}));
  printLine(rule(QStringLiteral("lrrrrc")));
  for (const ProgramEntry& e : program) {
    const Sample& s = e.run.match;
    // Without characters the wire bound is zero and there is no ratio to form. The entry becomes a
    // problem and gets no row.
    if (s.tailChars <= 0) {
      problems << e.variant + QStringLiteral(" on ") + e.display +
                      QStringLiteral(": the match's read-back was not measured");
      met = false;
      continue;
    }
    // At 2400 baud, 120 characters have a bound of 120 x 10 / 2400 = 0.5 s, so the four exchanges
    // may take up to 0.5025 s.
    const double ratio = s.tailS / s.tailWireBoundS();
    const bool ok = ratio <= kRatioTarget;
    met = met && ok;
    printLine(row({e.variant + QStringLiteral(" on ") + e.display, QString::number(s.tailChars),
                   fixed(s.tailWireBoundS(), 3), fixed(s.tailS, 3), fixed(ratio, 3), mark(ok)}));
  }
  printLine(QString());

  // The record's own cost, where it was kept: the time each reading took
  // to store, between that reading and the next request.
  bool recorded = false;
  for (const ProgramEntry& e : program) recorded = recorded || e.run.match.stored > 0;
  if (recorded) {
    printLine(row({QStringLiteral("Storing one reading in the record, during the match"), QStringLiteral("Readings"),
                   QStringLiteral("Kept before the next request, median ms"), QStringLiteral("99th percentile ms"),
                   QStringLiteral("99th < %1 ms").arg(kStoreP99TargetMs),
                   QStringLiteral("Committed in the wait after it, median ms"), QStringLiteral("99th percentile ms")}));
    printLine(rule(QStringLiteral("lrrrcrr")));
    for (const ProgramEntry& e : program) {
      const Sample& m = e.run.match;
      // A run that stored no readings is passed over without a problem; keeping the record is
      // optional here.
      if (m.stored <= 0) continue;
      // Strictly below the limit, as the column's heading says, where the other goals also accept
      // the limit itself.
      const bool ok = m.storeP99Ms < kStoreP99TargetMs;
      met = met && ok;
      // With no commits counted apart from the storing, the commit's median reads "(at once)" and
      // its percentile stays blank.
      printLine(row({e.variant + QStringLiteral(" on ") + e.display, QString::number(m.stored),
                     fixed(m.storeMedianMs, 3), fixed(m.storeP99Ms, 3), mark(ok),
                     m.committed > 0 ? fixed(m.commitMedianMs, 3) : QStringLiteral("(at once)"),
                     m.committed > 0 ? fixed(m.commitP99Ms, 3) : QStringLiteral("")}));
    }
    printLine(QString());
  }

  printLine(
      row({QStringLiteral("Start-up and memory"), QStringLiteral("Process start to window shown and ports open, ms"),
           QStringLiteral("Of it: window built to shown, ms"), QStringLiteral("Peak memory MiB")}));
  printLine(rule(QStringLiteral("lrrr")));
  // The first time runs from the start of the process, the second covers only the window's part of
  // it. KiB are divided by 1024 to give MiB, and nothing in this table is judged.
  for (const ProgramEntry& e : program)
    printLine(row({e.variant + QStringLiteral(" on ") + e.display, fixed(e.run.spawnToReadyS * 1000, 1),
                   fixed(e.run.startupS * 1000, 1), fixed(double(e.run.peakKiB) / 1024, 1)}));
  printLine(QString());

  for (const QString& p : problems) printLine(QStringLiteral("PROBLEM: ") + p);
  // Problems outrank goals: one of them gives status 1 even when `met` is still true, and the line
  // on the targets is then not printed.
  if (!problems.isEmpty()) {
    printLine(QStringLiteral("Some runs went wrong (see PROBLEM above): their figures do not count."));
    return 1;
  }
  printLine(met ? QStringLiteral("All targets met.") : QStringLiteral("Targets missed: see **no** above."));
  // Reached only when no problem was listed, so 3 means that the runs were measured and at least
  // one goal was missed.
  return met ? 0 : 3;
}
