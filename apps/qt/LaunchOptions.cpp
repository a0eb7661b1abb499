#include "apps/qt/LaunchOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdlib>
#include <vector>

namespace amfield {
namespace {

// Qt lists its own options only from its own parser, which then ends the program: the same
// table, in Qt's words, with Qt's options after it.
[[noreturn]] void showHelpWithQtOptions(const QString& program) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("amfield: commission and service the AMs behind a burner box."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const HandsetOption& option : handsetOptions()) {
        const QString name = QString::fromUtf8(option.name.substr(2));
        if (name.startsWith(QLatin1String("help")) || name == QLatin1String("version"))
            continue;
        parser.addOption(QCommandLineOption(name, QString::fromUtf8(option.help),
                                            QString::fromUtf8(option.value)));
    }
    parser.process(QStringList{program, QStringLiteral("--help-all")});
    std::exit(0);  // process() has ended the program already
}

}  // namespace

LaunchOptionsResult parseLaunchOptions(const QStringList& arguments) {
    std::vector<std::string> words;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        words.push_back(arguments[i].toStdString());
    const HandsetOptionsParse parsed = parseHandsetOptions(words);

    LaunchOptionsResult result;
    if (!parsed.options) {
        result.message =
            QString::fromStdString(handsetOptionsErrorText(HandsetProgram::Amfield, parsed.error));
        return result;
    }
    if (parsed.options->helpAll)
        showHelpWithQtOptions(arguments.value(0, QStringLiteral("amfield")));
    if (parsed.options->help) {
        result.message = QString::fromStdString(handsetUsage(HandsetProgram::Amfield));
        result.exitOk = true;
        return result;
    }
    if (parsed.options->version) {
        result.message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                         QCoreApplication::applicationVersion() + QLatin1Char('\n');
        result.exitOk = true;
        return result;
    }
    LaunchOptions options;
    static_cast<HandsetOptions&>(options) = *parsed.options;
    options.keepRecords = true;
    result.options = options;
    return result;
}

}  // namespace amfield
