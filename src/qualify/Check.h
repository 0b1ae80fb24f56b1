#pragma once
// One check of the qualification: the requirement it covers (an ID and the
// README's sentence), what is done, what is expected, and the function that
// does it and reports what it observed. The list of them is CheckList.cpp.

#include <QString>
#include <QStringList>

namespace qualify {

class Rig;

enum class Verdict {
  Pass,
  Fail,
  NotApplicable,  // nothing to check where it ran (an installation check on a build tree)
};

struct Observed {
  Verdict verdict = Verdict::Fail;
  QString text;  // what was seen, in words the report prints
};

// Where a check runs, in the report's order.
enum class Part {
  Installation,       // the installed files and libraries
  SimulatedRig,       // the operations on the simulator, through the real serial path
  RealInstruments,    // read only, on the lab's own instruments (only when asked for)
};

struct Check {
  const char* id;           // "OQ-05": stable across versions of the list
  const char* requirement;  // "REQ-MATCH"
  const char* sentence;     // the requirement in the README's words
  const char* what;         // what the check does
  const char* expected;     // the expected result
  Part part;
  Observed (*run)(Rig& rig);
};

// A check's result as the report prints it.
struct Result {
  const Check* check = nullptr;
  Observed observed;
  QStringList labRequirements;  // the lab's own IDs for this check, from the settings
  double seconds = 0;
};

// Builds an observation: passed when `ok`.
inline Observed judged(bool ok, const QString& text) { return {ok ? Verdict::Pass : Verdict::Fail, text}; }

}  // namespace qualify
