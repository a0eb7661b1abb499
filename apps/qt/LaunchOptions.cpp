/*
 * Turns the argument list into LaunchOptions or into a message. Parse errors, help and version
 * text end the run early. The later checks reject stray positional arguments, an unknown language,
 * and a bad or conflicting box address. Only a result with options set describes a run; exitOk
 * tells the caller whether the message is an error or help or version text.
 */
#include "apps/qt/LaunchOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace amfield {

// `arguments` is the full list as QCommandLineParser expects it: its first entry is the program
// name, which the parser skips.
LaunchOptionsResult parseLaunchOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "amfield: commission and service the AMs behind a burner box.\n"
        "Without --demo or --box it connects to the default gateway of the Wi-Fi interface on "
        "port 2222.\nQt's own options (-platform offscreen|vnc|linuxfb|eglfs ...) work as "
        "usual."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run a burner box with three AMs in-process on a "
                                                 "free loopback port and connect to it."));
    const QCommandLineOption box(QStringLiteral("box"),
                                 QStringLiteral("Connect to this burner box instead of the "
                                                "default gateway (port 2222 when not given)."),
                                 QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption fullScreen(
        QStringLiteral("fullscreen"),
        QStringLiteral("Fill the screen (the default on the eglfs and linuxfb platforms)."));
    const QCommandLineOption plan(QStringLiteral("plan"),
                                  QStringLiteral("Load this site plan (CSV) at start."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption records(
        QStringLiteral("records"),
        QStringLiteral("Keep the records of every operation in this SQLite file instead of "
                       "$XDG_DATA_HOME/amfield/records.sqlite."),
        QStringLiteral("PATH"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every frame sent and received to this file (amfield-decode "
                       "--trace reads it)."),
        QStringLiteral("FILE"));
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QStringLiteral("The language of this run: original (as built, English and Chinese), en "
                       "or zh. Without it, the language chosen under Setting > Language "
                       "(original until one is chosen)."),
        QStringLiteral("LANGUAGE"));
    const QCommandLineOption operatorName(
        QStringLiteral("operator"),
        QStringLiteral("Who works the handset: written into every record and remembered for the "
                       "next runs (Setting > Operator changes it)."),
        QStringLiteral("NAME"));
    parser.addOptions({demo, box, fullScreen, plan, records, trace, lang, operatorName});

    LaunchOptionsResult result;
    // An unknown option or a missing value lands here; options stays empty and exitOk false, so
    // the caller treats the message as an error.
    if (!parser.parse(arguments)) {
        result.message = parser.errorText();
        return result;
    }
    // Help is checked before version and before the positional check, so "--help stray" still
    // prints the help.
    if (parser.isSet(help)) {
        result.message = parser.helpText();
        result.exitOk = true;
        return result;
    }
    if (parser.isSet(version)) {
        result.message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion() + QLatin1Char('\n');
        result.exitOk = true;
        return result;
    }
    // Only the first stray argument is named; for "amfield a b" the message ends in "a".
    if (!parser.positionalArguments().isEmpty()) {
        result.message = QStringLiteral("unexpected argument: ") + parser.positionalArguments()[0];
        return result;
    }
    LaunchOptions options;
    options.demo = parser.isSet(demo);
    options.fullScreen = parser.isSet(fullScreen);
    // Always on for a real run; only options built directly, as in the front-end tests, leave it
    // false. recordsPath stays empty unless given, meaning the default place.
    options.keepRecords = true;
    if (parser.isSet(records))
        options.recordsPath = parser.value(records).toStdString();
    if (parser.isSet(plan))
        options.planFile = parser.value(plan).toStdString();
    if (parser.isSet(trace))
        options.traceFile = parser.value(trace).toStdString();
    if (parser.isSet(operatorName))
        options.operatorName = parser.value(operatorName).toStdString();
    // languageOfCode returns no value for an unknown code such as "--lang fr", and that stops the
    // run rather than falling back to the saved language.
    if (parser.isSet(lang)) {
        options.language = languageOfCode(parser.value(lang).toStdString());
        if (!options.language) {
            result.message =
                QStringLiteral("--lang: not original, en or zh: ") + parser.value(lang);
            return result;
        }
    }
    if (parser.isSet(box)) {
        // This check runs only when --box is given, so "--demo --box host" is refused whatever the
        // box address.
        if (options.demo) {
            result.message = QStringLiteral("--demo and --box exclude each other");
            return result;
        }
        // parseBoxAddress takes HOST or HOST:PORT; an empty result means the text did not parse.
        options.box = parseBoxAddress(parser.value(box).toStdString());
        if (!options.box) {
            result.message =
                QStringLiteral("not a box address (HOST or HOST:PORT): ") + parser.value(box);
            return result;
        }
    }
    // launchBlockSeconds and settingsFile keep their defaults; nothing here sets them.
    result.options = options;
    return result;
}

}  // namespace amfield
