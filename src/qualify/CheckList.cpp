// The checks of the qualification: one entry each. The requirement is the
// README's sentence; the expected result is what the check's function
// judges.

#include "qualify/CheckList.h"

#include "qualify/RigChecks.h"

namespace qualify {

// The order of the entries carries meaning, since their texts build on one another. OQ-02 verifies
// before any write, so it stands ahead of the preset in OQ-03; OQ-06 resets the table matched in
// OQ-05, OQ-07 restores the copy recorded before that reset, and OQ-08 verifies what was restored.
// OQ-09 goes through the writes made until then. An entry moved or put in between can change what
// a later one finds. The id tells entries apart, not the requirement: REQ-READ and
// REQ-VERIFY-FOUND each appear twice, once for the simulator and once for the lab's instruments.
const std::vector<Check>& checkList() {
  // Built once, on the first call. Each entry fills the fields of Check by position: id,
  // requirement, sentence, what, expected, part, run. The first five are all plain strings, so two
  // of them swapped would still compile and only show as wrong text. Neighbouring literals are
  // joined exactly as they stand, so a piece that continues on the next line needs its own space
  // at the end. When a function's judgement changes, its expected text has to change with it,
  // because nothing ties the two together except this table.
  static const std::vector<Check> checks = {
      {"IQ-01", "REQ-VERSION",
       "The release's version and date come from the changelog's newest entry, which must name the project's version.",
       "Run vkr7k4-flowmatch --version; read the package's list of files; hash the program.",
       "It names this version, the package's list (when installed) is of the same version, and the program's file "
       "can be hashed as the build's identity.",
       Part::Installation, versionAndBuild},
      {"IQ-02", "REQ-PACKAGE",
       "The package holds vkr7k4-flowmatch and vkr-sim in /usr/bin, a manual page for each, the desktop entry with "
       "its icon, an AppStream metainfo file, and the copyright and the changelog.",
       "Hash every file the package's list names.",
       "Every listed file is present and holds the SHA-256 the package lists (not applicable to a build tree).",
       Part::Installation, installedFiles},
      {"IQ-03", "REQ-LIBRARIES",
       "Its dependencies come from the binaries, plus the Qt SQL drivers the record loads.",
       "Ask Qt for its version; open an SQLite database in memory; look for the PostgreSQL driver.",
       "Qt of the major version built with and no older; the SQLite driver opens a database and gives its version; "
       "the PostgreSQL driver is available.",
       Part::Installation, libraries},
      {"IQ-04", "REQ-SIMULATOR",
       "It comes with its own instrument simulator, vkr-sim, so everything can be tried without hardware.",
       "Find vkr-sim beside the program and run vkr-sim --version.", "vkr-sim of this version.",
       Part::Installation, simulatorInstalled},
      {"OQ-01", "REQ-READ",
       "Click Get 7K4 Settings: 30 registers are read; then the tab shows the gain, the DP range, the display range "
       "and units, and the linearisation table. The first full read of the session is the transmitter's as-found "
       "configuration and table.",
       "Get 7K4 Settings on the simulator's start configuration.",
       "No message; exactly the 30 \"!VE\" requests in order; Display High 1500 ltr/min; the record holds a full "
       "read of the 30 registers as the transmitter holds them, and the session's as-found configuration.",
       Part::SimulatedRig, readSettings},
      {"OQ-02", "REQ-VERIFY-FOUND",
       "Verify measures how wrong the transmitter is, and writes nothing to it; a verification before the "
       "session's first write to the transmitter is as found.",
       "VERIFY + 20% over 10 readings at 300 ltr/min, before any write.",
       "SET FLOW asked; only \"!M\" to the transmitter; the error equals the simulator's true error within 0.01 % "
       "of full scale; recorded as found.",
       Part::SimulatedRig, verifyAsFound},
      {"OQ-03", "REQ-PRESET",
       "PRESET 7K4 writes the settings and a gain of 1, saves them in the transmitter and reads the settings again "
       "to show the result.",
       "PRESET 7K4 with FSD Flow Rdg 1200.0 (the rest as read).",
       "No message; the transmitter holds 12000 in register 08; the 10 registers written are read back holding what "
       "was sent; Display High shows 1200.",
       Part::SimulatedRig, preset},
      {"OQ-04", "REQ-ZERO",
       "Zero the transmitter with no flow through the element: click ZERO 7K4 and wait for \"DEVICE ZEROED\".",
       "ZERO 7K4.",
       "DEVICE ZEROED shown; \"!Z\" alone sent; the simulator's zero offset is 0 afterwards; recorded as completed.",
       Part::SimulatedRig, zero},
      {"OQ-05", "REQ-MATCH",
       "When the average flow lies within the window and the X bits have the sign of the row's side, the point is "
       "accepted: the X and Y bits go into the transmitter's table (and into Linear Bits), and the transmitter saves "
       "them.",
       "SET + 20% over 10 readings at 240 ltr/min.",
       "SET FLOW asked and nothing else; the simulator's X bits and Y 5000 written to registers 43, 48 and their "
       "mirror 53, 58, then \"!SU\", \"!SC\" and their read-back; the transmitter holds them; the record keeps the "
       "10 readings and the run accepted.",
       Part::SimulatedRig, matchPoint},
      {"OQ-06", "REQ-RESET",
       "Reset Linear Table puts the transmitter's table back to its defaults (5000, 10000, ... 25000 at 20 % ... "
       "100 %, every X equal to its Y), after a \"CONFIRM!\" question.",
       "Reset Linear Table on the matched table, CONFIRM! answered OK.",
       "CONFIRM! asked and nothing else; the transmitter holds the default table; the 20 registers read back holding "
       "it; the record keeps the table as it was before.",
       Part::SimulatedRig, resetTable},
      {"OQ-07", "REQ-RESTORE",
       "Write to the VKR7K4 writes only the registers that differ (!SE), then !SU and !SC, and reads each back as "
       "after any write; \"RESTORED\" says how many went back.",
       "Restore the copy the record kept before the reset.",
       "RESTORED names the registers that differ (the matched point's two X bits); the transmitter holds the recorded "
       "table again; each written register read back holding it.",
       Part::SimulatedRig, restoreTable},
      {"OQ-08", "REQ-VERIFY-LEFT",
       "A verification after the last write is as left; matched points verified again are as left, within a few "
       "thousandths of a percent.",
       "VERIFY + 20% over 10 readings at 240 ltr/min after the restore.",
       "SET FLOW asked; only \"!M\" to the transmitter; an error of at most 0.01 % of full scale; recorded as left.",
       Part::SimulatedRig, verifyAsLeft},
      {"OQ-09", "REQ-READBACK",
       "After !SU and !SC, every register that was written is read back with !VE, in the order of the writes. When "
       "each holds what was sent, nothing more is shown.",
       "Go through the session's record and the transmitter's received bytes.",
       "Every answered write of the session has its read-back holding the value sent, and every \"!SE\" on the wire "
       "is followed by \"!SC\" and a \"!VE\" of its register.",
       Part::SimulatedRig, everyWriteReadBack},
      {"OQ-10", "REQ-CERTIFICATE",
       "A number means one certificate: saving or printing a session that has not changed since its last "
       "certificate reprints it, same number, same date, same content.",
       "Give the session a serial number; save its certificate twice.",
       "A PDF under a number <serial>-<yyyymmdd>-<rig>-<n>; the second save reprints the same number.",
       Part::SimulatedRig, certificate},
      {"OQ-11", "REQ-SILENT",
       "The transmitter sent no complete reply within 2 seconds: the operation stopped; nothing more was sent.",
       "Get 7K4 Settings with the transmitter silent.",
       "\"Your VKR7K4 is not responding, Please check cabling and Port configurations!\" once; one request sent; "
       "recorded as stopped by a silent transmitter.",
       Part::SimulatedRig, silentTransmitter},
      {"OQ-12", "REQ-BABBLE",
       "A silent instrument, a corrupt reply and ABORT end the run as they end a match; the operator is told, and "
       "nothing wrong reaches the transmitter.",
       "SET + 20% with junk bytes before every line of the meter's replies; then Get 7K4 Settings once it stops.",
       "The run ends with a message and is not accepted; no \"!SE\", \"!SU\", \"!SC\" or \"!Z\" sent; the read "
       "afterwards goes through without a message.",
       Part::SimulatedRig, babblingMeter},
      {"OQ-13", "REQ-RECORD",
       "Every session of the program leaves a record of itself, without any action by the operator: each operation "
       "with its start, end and outcome, every reading, and every byte on both lines.",
       "Open the record's file read only, as another program would, and read the session back.",
       "The same operations with the same outcomes, commands, reads and read-backs, the same readings, the identity, "
       "and the traffic of both lines.",
       Part::SimulatedRig, recordOnDisk},
      {"OQ-14", "REQ-KILL",
       "Each reading reaches the disk while the next request is on the wire, before the next reading goes in, so a "
       "power cut loses at most the reading in flight.",
       "Start the program in a process of its own on the simulator's ports, match + 20% over 50 readings and kill "
       "it (SIGKILL) after 5 readings were asked; start the record again.",
       "The session is marked interrupted and keeps readings 1 to n without a gap, n the readings asked or one "
       "fewer.",
       Part::SimulatedRig, killDuringMatch},
      {"OQ-15", "REQ-CHAIN",
       "Every row the record keeps carries a hash chained to the one before it; --verify-record walks the chain and "
       "names the first row that was changed, inserted or deleted.",
       "Walk the chain of the session's record as --verify-record does; then edit a reading's flow in a copy of the "
       "record, as sqlite3 could, and walk the copy's.",
       "The session's chain is whole; in the copy the edited reading is named.",
       Part::SimulatedRig, recordChain},
      {"OQ-16", "REQ-DCC",
       "Beside every certificate that is no draft the program writes its DCC: an XML file after the PTB's schema DCC "
       "3.3.0, made from the same view of the session as the PDF.",
       "Give the session a laboratory, its reference's data and an approval, as a lab would; save the certificate "
       "and its DCC side by side; read the DCC back.",
       "<number>.pdf and <number>.xml under a new number that replaces the draft's; the DCC well-formed, of schema "
       "3.3.0, identified by that number, with the PDF beside it embedded byte for byte.",
       Part::SimulatedRig, certificateAndDcc},
      {"RI-01", "REQ-READ",
       "Click Get 7K4 Settings: 30 registers are read; then the tab shows the gain, the DP range, the display range "
       "and units, and the linearisation table.",
       "Get 7K4 Settings on the lab's own transmitter, on the ports the window last chose, through a port that lets "
       "out nothing but reads.",
       "No message; the 30 registers read; nothing but \"!VE\" sent.", Part::RealInstruments, readLabInstruments},
      {"RI-02", "REQ-VERIFY-FOUND",
       "Verify measures how wrong the transmitter is, and writes nothing to it.",
       "VERIFY + 20% over 10 readings on the lab's rig, the flow set by whoever runs the qualification when the "
       "terminal asks for it.",
       "SET FLOW asked; the verification completes; nothing but \"T\" and \"!M\" sent; the transmitter's error "
       "stated.",
       Part::RealInstruments, verifyLabInstruments},
  };
  // The caller gets a reference to the one list, which lives until the program ends and, being
  // const, never moves its entries. A pointer to an entry, such as Result can hold in its check
  // field, therefore stays valid; pointers into a temporary copy of the list would not.
  return checks;
}

}  // namespace qualify
