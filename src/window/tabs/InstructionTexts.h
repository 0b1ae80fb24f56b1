/*
 * Holds the wording of four instruction panels, two for the port settings tab and two for the
 * match tab. Adjacent literals join with nothing between them, so a blank at a split has to stand
 * inside one of the pieces.
 */
#pragma once
// The instruction panels. Their runs of blanks are part of the layout: they
// pad each line out to the panel's width, so they must stay as they are.

#include <QString>

namespace window {

// Under InstructionPanel::displayText the two leading blanks are too short a run to count and
// stay; the long gap after "configured for:" runs on into the next literal and gives an empty
// line.
inline const QString kLabel3Text = QStringLiteral(
    "  Make sure the 7K4 has been:     configured for:                                                                 "
    "                    Gain = 1                                        DP LO = 0 or -FSD                       DP HI "
    "= +FSD                               Display LO = 0 or -FSD Flow      Display HI = +FSD Flow                      "
    "                                            Use the 7K4 Settings tab to        check this before matching        "
    "the flow.");

// The two blanks after "Baud Rate" stay below the run of three that would break the line.
inline const QString kLabel1Text = QStringLiteral(
    "  Make sure the VKR9M2 has        the following RS232 settings:                                                   "
    "          Parity = None                               Send EOF = NO                           Auto Line FEED = "
    "YES                Baud Rate  = 9600                       Output Type = Nornal");

// The four leading blanks do count as a run, but at the very start they are kept as an indent.
inline const QString kLabel14Text = QStringLiteral(
    "    Zero your 7K4 first, then Click on the 'SET' buttons below in           order (20% to 100%) to match the flow "
    "at these calibration             points to your VKR9M2. You can re-match any calibration          points at any "
    "time by clicking on the appropriate 'SET' button.");

// This leading run is over 60 blanks, so it becomes an empty first line instead of an indent.
inline const QString kLabel15Text = QStringLiteral(
    "                                                                             Please make sure your VKR7K4 has the "
    "            correct initial settings and that the                  display scaling and units are set to           "
    "   match the Flow scaling defined on your                                 workorder.                              "
    "                                                                               Use the '7K4 Settings' tab for "
    "this...");

}  // namespace window
