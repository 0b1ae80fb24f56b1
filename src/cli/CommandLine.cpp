#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/Verbs.h"

namespace cli {

namespace {

// The verbs. A new verb is one line here and one function in Verbs.h.
struct Verb {
  const char* name;
  const char* valueName;  // nullptr: the verb takes no value
  const char* description;
  bool draws;  // needs Qt's drawing (fonts, PDF): a GUI application, offscreen
  int (*run)(const QCommandLineParser&, const QString&);
  const char* options;  // the options of kModifiers it takes, blank-separated
  bool hidden = false;  // the program's own, not offered in --help
};

const Verb kVerbs[] = {
    {"list-records", nullptr, "List the recorded sessions, newest first, one a line, tab-separated.", false,
     listRecords, "record serial"},
    {"export-certificate", "ID",
     "Write the calibration certificate of session ID as a PDF to --output: a reprint under the same number while "
     "the session is unchanged, else a new number that replaces the last. ID may also be a certificate number, "
     "to reprint that certificate.",
     true, exportCertificate, "record output paper replace"},
    {"export-dcc", "ID",
     "Write the Digital Calibration Certificate (DCC XML, with the PDF inside) of session ID to --output, under the "
     "same number as --export-certificate gives; ID may also be a certificate number. A draft has none.",
     true, exportDcc, "record output paper replace"},
    {"export-csv", "ID", "Write the readings, point results and the serial's history of session ID as CSV to --output.",
     false, exportCsv, "record output separator replace"},
    {"export-traffic", "ID", "Write the serial traffic of session ID to --output, for vkr-sim --replay.", false,
     exportTraffic, "record output replace"},
    {"lab-setup", nullptr,
     "Make the tables of the lab database named by VKR7K4_RECORD_DB (or the setting Record/Database), or bring them "
     "to this version, logged in as its owner; say whether the connection is encrypted. Once per lab, and after an "
     "update that brings a new record version.",
     false, labSetup, ""},
    {"verify-record", nullptr,
     "Walk the record's chain (and the lab database's, when one is set): name the first row changed, inserted or "
     "deleted behind the program's back and every place the clock went back. Exit 0 when whole, 1 otherwise.",
     false, verifyRecord, "record"},
    {"impact", "SERIAL",
     "The impact of reference meter SERIAL found out of tolerance: every session that used it since --since, each "
     "verified point's error, U and decision recomputed with its readings corrected by --correction-percent and "
     "--correction-offset, the decisions that change; as a PDF or CSV to --output when given. Nothing recorded "
     "changes.",
     true, impact, "record since correction-percent correction-offset output"},
    {"interval", "SERIAL",
     "A calibration interval for transmitter SERIAL from the record's as-found history: the drift of each point's "
     "as-found error, and the interval test of RP-1's method A3 over every transmitter of the record.",
     false, interval, "record target confidence"},
    {"qualify", nullptr,
     "Run the operational qualification: check the installation, then every operation on the simulator vkr-sim "
     "(started on private pseudo-terminals) through the program's serial ports, record and reports, and write the "
     "report as a PDF to --output. Exit 0 only when every check passed.",
     true, qualify, "output paper instruments"},
    // The program a qualification kills in the middle of a match.
    {"qualify-child", "RECORD", "", false, qualifyChild, "", true},
};

// The options that qualify a verb.
struct Modifier {
  const char* name;
  const char* valueName;  // nullptr: a flag
  const char* description;
};

const Modifier kModifiers[] = {
    {"output", "FILE",
     "The file an export or the qualification's report writes (replaced only once complete); its folder must "
     "exist, and \"..\" is taken as the system takes it, after a symbolic link."},
    {"replace", nullptr, "With an export: an --output file that is read-only is replaced too."},
    {"record", "FILE", "The calibration record to read (default: the program's own, in the data folder)."},
    {"serial", "S", "With --list-records: only the sessions of the transmitter with serial number S."},
    {"separator", "SEP", "With --export-csv: the field separator, \",\" (the default) or \";\"."},
    {"paper", "SIZE",
     "With --export-certificate, --export-dcc or --qualify: A4 or Letter (default: as the locale measures)."},
    {"since", "DATE", "With --impact: the reference's last good calibration, yyyy-mm-dd."},
    {"correction-percent", "A",
     "With --impact: the reference's as-found correction, A % of reading (added to its readings; default 0)."},
    {"correction-offset", "B", "With --impact: the rest of that correction, B in flow units (default 0)."},
    {"target", "R", "With --interval: the reliability target, 0 < R < 1 (default 0.95)."},
    {"confidence", "C", "With --interval: the confidence of the interval test, 0 < C < 1 (default 0.95)."},
    {"instruments", nullptr,
     "With --qualify: also a read-only check on the lab's own instruments (on the ports the window last chose): "
     "the settings read and one verification, the flow set when the terminal asks; nothing but reads is sent."},
};

void configure(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Vkr7K4 Flow Matching Utility. Without a verb, the window opens.\n"
                     "The verbs read the calibration record and exit: 0 when done, 1 when the job could not be done "
                     "(a bad ID, an unwritable file, an unreadable record), 2 for a wrong command line."));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // "-platform" stays Qt's
  parser.addHelpOption();
  parser.addVersionOption();
  for (const Verb& v : kVerbs) {
    QCommandLineOption option = v.valueName ? QCommandLineOption(QString::fromLatin1(v.name),
                                                                 QString::fromUtf8(v.description),
                                                                 QString::fromLatin1(v.valueName))
                                            : QCommandLineOption(QString::fromLatin1(v.name), QString::fromUtf8(v.description));
    if (v.hidden) option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const Modifier& m : kModifiers)
    parser.addOption(m.valueName ? QCommandLineOption(QString::fromLatin1(m.name), QString::fromUtf8(m.description),
                                                      QString::fromLatin1(m.valueName))
                                 : QCommandLineOption(QString::fromLatin1(m.name), QString::fromUtf8(m.description)));
}

std::vector<const Verb*> chosenVerbs(const QCommandLineParser& parser) {
  std::vector<const Verb*> chosen;
  for (const Verb& v : kVerbs)
    if (parser.isSet(QString::fromLatin1(v.name))) chosen.push_back(&v);
  return chosen;
}

bool takes(const Verb& verb, const QString& option) {
  return QString::fromLatin1(verb.options).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(option);
}

// "--export-certificate", "--export-csv or --export-traffic": the verbs
// that take `option`.
QString verbsTaking(const QString& option) {
  QStringList names;
  for (const Verb& v : kVerbs)
    if (takes(v, option)) names << QStringLiteral("--") + QLatin1String(v.name);
  if (names.size() < 2) return names.join(QString());
  const QString last = names.takeLast();
  return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// An option the verb does not use is a mistake in the command line, not
// something to pass over: the one who typed it meant something by it.
std::optional<QString> foreignOption(const QCommandLineParser& parser, const Verb& verb) {
  for (const Modifier& m : kModifiers) {
    const QString name = QString::fromLatin1(m.name);
    if (parser.isSet(name) && !takes(verb, name))
      return QStringLiteral("--%1 belongs to %2, not to --%3").arg(name, verbsTaking(name), QLatin1String(verb.name));
  }
  return std::nullopt;
}

QString verbList() {
  QStringList names;
  for (const Verb& v : kVerbs)
    if (!v.hidden) names << QStringLiteral("--") + QLatin1String(v.name);
  return names.join(QStringLiteral(", "));
}

QString noDisplayAdvice() {
  return QStringLiteral(
             "start the window in a desktop session (or with -platform offscreen, which shows it nowhere); "
             "the record's verbs need no display: %1 (see --help)")
      .arg(verbList());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Why the window would find no display, or nothing. The platform is the
// one Qt would take: -platform, else QT_QPA_PLATFORM, else X11 or Wayland.
std::optional<QString> whyNoDisplay(const QStringList& args) {
  QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if ((a == QLatin1String("-platform") || a == QLatin1String("--platform")) && i + 1 < args.size())
      platform = args[i + 1];
    else if (a.startsWith(QLatin1String("-platform=")) || a.startsWith(QLatin1String("--platform=")))
      platform = a.section(QLatin1Char('='), 1);
  }
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const QStringList wanted = platform.isEmpty() ? QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")}
                                                : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString& p : wanted) {
    const QString name = p.section(QLatin1Char(':'), 0, 0);  // "xcb:option" → "xcb"
    if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland"))) return std::nullopt;
    if ((name == QLatin1String("xcb") && x11) || (name.startsWith(QLatin1String("wayland")) && wayland))
      return std::nullopt;
  }
  return QStringLiteral("no display to open the window on (DISPLAY%1 is not set): %2")
      .arg(platform.isEmpty() ? QStringLiteral(" or WAYLAND_DISPLAY") : QString(), noDisplayAdvice());
}
#else
std::optional<QString> whyNoDisplay(const QStringList&) { return std::nullopt; }
#endif

// A display that is named but cannot be reached (no X server there) is
// found only by Qt, while the window's application starts, and Qt ends the
// program there with an abort. Said here instead, with what to do, and
// with the status of a command line that cannot be done as given.
QtMessageHandler qtHandler = nullptr;
// Qt's own words on it ("could not connect to display :1") come just
// before; its last ones (reinstall the application) do not fit the cause.
void platformFailureIsAUsageError(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && QCoreApplication::startingUp()) {
    complain(QStringLiteral("the window cannot start: no display could be opened (Qt's reason is above); %1")
                 .arg(noDisplayAdvice()));
    std::_Exit(kUsage);
  }
  if (qtHandler) qtHandler(type, context, message);
}

void print(const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

// The command line of a verb, checked whole before anything is done.
int runVerb(QCommandLineParser& parser, const QStringList& args, const std::vector<const Verb*>& verbs) {
  if (!parser.parse(args)) {
    complain(parser.errorText());
    return kUsage;
  }
  if (!parser.positionalArguments().isEmpty()) {
    complain(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst()));
    return kUsage;
  }
  if (verbs.size() > 1) {
    complain(QStringLiteral("give one verb at a time"));
    return kUsage;
  }
  const Verb& verb = *verbs.front();
  if (const std::optional<QString> why = foreignOption(parser, verb)) {
    complain(*why);
    return kUsage;
  }
  return verb.run(parser, verb.valueName ? parser.value(QString::fromLatin1(verb.name)) : QString());
}

// The arguments without those Qt's application takes for itself ("-platform
// offscreen", "-reverse"), which the window may be given.
QStringList withoutQtOptions(const QStringList& args) {
  static const QStringList withValue = {
      QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
      QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowtitle"),
      QStringLiteral("qwindowicon"), QStringLiteral("style"),            QStringLiteral("stylesheet"),
      QStringLiteral("session"),   QStringLiteral("display"),            QStringLiteral("geometry"),
      QStringLiteral("title"),     QStringLiteral("name"),               QStringLiteral("qmljsdebugger")};
  static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                    QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                    QStringLiteral("sync"),    QStringLiteral("visual")};
  QStringList out;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    QString name = a.startsWith(QLatin1String("--")) ? a.mid(2) : a.startsWith(QLatin1Char('-')) ? a.mid(1) : QString();
    const bool inline_ = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    if (i > 0 && withValue.contains(name)) {
      if (!inline_) ++i;  // its value
      continue;
    }
    if (i > 0 && flags.contains(name)) continue;
    out << a;
  }
  return out;
}

}  // namespace

std::optional<int> run(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  configure(parser);
  const bool parsed = parser.parse(withoutQtOptions(args));  // a first look: is this the window or a verb?
  const std::vector<const Verb*> verbs = chosenVerbs(parser);
  const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
  const bool version = parser.isSet(QStringLiteral("version"));
  if (verbs.empty() && !help && !version) {
    // The window starts only when the command line asks for nothing else:
    // an option of a verb without its verb, or one this program does not
    // know, is told here, before any window (or display) is needed.
    QString why;
    if (!parsed) why = parser.errorText();
    for (const Modifier& m : kModifiers)
      if (why.isEmpty() && parser.isSet(QString::fromLatin1(m.name)))
        why = QStringLiteral("--%1 belongs to %2; give the verb (see --help)")
                  .arg(QLatin1String(m.name), verbsTaking(QString::fromLatin1(m.name)));
    if (why.isEmpty() && !parser.positionalArguments().isEmpty())
      why = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().constFirst());
    if (why.isEmpty()) {
      if (const std::optional<QString> noDisplay = whyNoDisplay(args)) {
        complain(*noDisplay);
        return kUsage;
      }
      qtHandler = qInstallMessageHandler(platformFailureIsAUsageError);
      return std::nullopt;
    }
    complain(why);
    return kUsage;
  }

  bool draws = false;
  for (const Verb* v : verbs) draws = draws || v->draws;
  // A verb never shows anything: no display is needed, nor used.
  if (draws) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QCoreApplication> app =
      draws ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  if (help) {
    print(parser.helpText());
    return kDone;
  }
  if (version) {
    print(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    return kDone;
  }
  return runVerb(parser, QCoreApplication::arguments(), verbs);  // Qt's own options taken out
}

}  // namespace cli
