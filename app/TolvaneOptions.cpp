/*
 * Turns command-line arguments into a TolvaneOptions value and then applies that value to the
 * running app. Parsing changes no app state: it looks each argument up in a fixed table, checks
 * it, and returns either the options or nothing plus an error text. Applying is a separate call
 * that switches the data folder first, then the built-in school address, then loads a JSON file
 * into the user defaults. That order matters because the defaults belong to the data folder.
 * Errors travel as a false or empty result, with the text written through an optional pointer.
 */
#include "app/TolvaneOptions.h"

#include "Helpers/TLBuiltinSchool.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

enum class Option { School, DataRoot, Settings, Screenshots, ScreenshotsUntil, Offscreen, Help };

struct OptionName {
    const char* name;
    Option option;
    bool takesValue;
};

// Both spellings of help share one Option value, so the duplicate check treats them as the same
// option. A new option needs a row here, a case in the parser's switch and a line in the usage
// text.
const OptionName kOptions[] = {
    {"--school", Option::School, true},       {"--data-root", Option::DataRoot, true},
    {"--settings", Option::Settings, true},   {"--screenshots", Option::Screenshots, true},
    {"--screenshots-until", Option::ScreenshotsUntil, true},
    {"--offscreen", Option::Offscreen, false}, {"--help", Option::Help, false},
    {"-h", Option::Help, false},
};

const OptionName* findOption(const QString& name) {
    for (const OptionName& candidate : kOptions) {
        if (name == QLatin1String(candidate.name))
            return &candidate;
    }
    return nullptr;
}

// Returns false so that bool functions can report and leave in one statement; the parser ignores
// the result and returns nullopt itself.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Whole numbers come back as integers (a port reads as 18081, not 18081.0).
QVariant defaultsValue(const QJsonValue& value) {
    // The bound sits just under 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly, so the cast loses nothing. 18081.0 becomes the integer 18081, while 0.5 or 1e16
    // stays a double.
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QVariant::fromValue(static_cast<qlonglong>(number));
    }
    return value.toVariant();
}

}  // namespace

QString tolvaneUsage() {
    return QStringLiteral(
        "Usage: tolvane [--school URL] [--data-root DIR] [--settings FILE] [--screenshots DIR [--screenshots-until NAME]] [--offscreen]\n"
        "  --school URL       the school entered on the first launch (replaces the built-in one)\n"
        "  --data-root DIR    the app's private data folder (a fresh folder gives a first launch)\n"
        "  --settings FILE    a JSON object whose keys become user defaults (service endpoints,\n"
        "                     CA files, the media server's port)\n"
        "  --screenshots DIR  walk the main screens offscreen, write one PNG each, then exit\n"
        "  --screenshots-until NAME\n"
        "                     end the walk after the picture NAME (first-launch: the first screen)\n"
        "  --offscreen        run without a display\n");
}

// The list must not include the program name, since parsing starts at index 0 and would refuse it
// as an unknown option. Help does not end parsing early, so a bad argument after it still fails
// the whole call.
std::optional<TolvaneOptions> parseTolvaneOptions(const QStringList& arguments, QString* error) {
    TolvaneOptions options;
    QList<Option> seen;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString name = argument;
        // Being optional separates no value from an empty one: "--offscreen=" holds an empty
        // string and is refused, plain "--offscreen" is accepted.
        std::optional<QString> value;
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 2) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        const OptionName* option = findOption(name);
        if (!option) {
            fail(error, QStringLiteral("unknown option: %1").arg(argument));
            return std::nullopt;
        }
        if (seen.contains(option->option)) {
            fail(error, QStringLiteral("option given twice: %1").arg(name));
            return std::nullopt;
        }
        seen.append(option->option);
        if (!option->takesValue) {
            if (value) {
                fail(error, QStringLiteral("%1 takes no value").arg(name));
                return std::nullopt;
            }
        } else if (!value) {
            if (i + 1 >= arguments.size()) {
                fail(error, QStringLiteral("%1 needs a value").arg(name));
                return std::nullopt;
            }
            // Advancing i consumes the next argument, so the loop does not read it as an option.
            value = arguments[++i];
        }
        // Refusing blank values lets an empty field in the result mean that the option was not
        // given.
        if (option->takesValue && value->trimmed().isEmpty()) {
            fail(error, QStringLiteral("%1 needs a value").arg(name));
            return std::nullopt;
        }

        switch (option->option) {
        case Option::School: {
            const QUrl url(*value, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
                url.host().isEmpty()) {
                fail(error, QStringLiteral("--school needs an http(s) address: %1").arg(*value));
                return std::nullopt;
            }
            options.school = url;
            break;
        }
        case Option::DataRoot:
            options.dataRoot = *value;
            break;
        case Option::Settings:
            options.settingsFile = *value;
            break;
        case Option::Screenshots:
            options.screenshotsDir = *value;
            options.offscreen = true;
            break;
        case Option::ScreenshotsUntil:
            options.screenshotsUntil = *value;
            break;
        case Option::Offscreen:
            options.offscreen = true;
            break;
        case Option::Help:
            options.help = true;
            break;
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (!options.screenshotsUntil.isEmpty() && options.screenshotsDir.isEmpty()) {
        fail(error, QStringLiteral("--screenshots-until needs --screenshots"));
        return std::nullopt;
    }
    return options;
}

bool applyTolvaneSettingsFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read the settings file %1: %2").arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("the settings file %1 is not JSON: %2").arg(path, parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("the settings file %1 is not a JSON object").arg(path));

    const QJsonObject settings = document.object();
    os::UserDefaults& defaults = os::UserDefaults::standard();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        // A JSON null deletes the key rather than storing a null value.
        if (it.value().isNull())
            defaults.remove(it.key());
        else
            defaults.setValue(it.key(), defaultsValue(it.value()));
    }
    if (!defaults.synchronize())
        return fail(error, QStringLiteral("cannot write the user defaults at %1").arg(defaults.filePath()));
    return true;
}

bool applyTolvaneOptions(const TolvaneOptions& options, QString* error) {
    if (!options.dataRoot.isEmpty()) {
        if (!os::paths::makePrivateDir(options.dataRoot))
            return fail(error, QStringLiteral("cannot create the data folder %1").arg(options.dataRoot));
        // The root changes only once the folder is ready, and the reset must follow it so that
        // later use of the standard defaults works with the new root.
        os::paths::setDataRoot(options.dataRoot);
        // The defaults of the new root.
        os::UserDefaults::resetStandard();
    }
    if (!options.school.isEmpty())
        TLSetBuiltinSchoolURL(options.school);
    // Runs last so that the keys land in the defaults of the chosen data folder.
    if (!options.settingsFile.isEmpty())
        return applyTolvaneSettingsFile(options.settingsFile, error);
    return true;
}
