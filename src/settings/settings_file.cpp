#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace ondalis {

QString Setting::malformed() const {
    return "settings file " + file + " is malformed (" + fault + ")";
}

// Qt knows where XDG puts the two files (and tests move /etc/xdg through QSettings::setPath).
// Windows' native settings are the registry: there the files are the INI ones, in the user's
// %APPDATA%\ondalis\ondalis.ini and %ProgramData%\ondalis\ondalis.ini.
#ifdef _WIN32
constexpr QSettings::Format kFormat = QSettings::IniFormat;
#else
constexpr QSettings::Format kFormat = QSettings::NativeFormat;
#endif
QString SettingsFile::userFile() {
    return QSettings(kFormat, QSettings::UserScope, "ondalis", "ondalis").fileName();
}
QString SettingsFile::systemFile() {
    return QSettings(kFormat, QSettings::SystemScope, "ondalis", "ondalis").fileName();
}

SettingsFile::SettingsFile() : user_(read(userFile())), system_(read(systemFile())) {}

// Read by hand rather than through QSettings: QSettings reads a value with a comma as a list
// (whose text is empty), reports a malformed line only on the first parse of an unchanged
// file, and keeps the half it could read.
SettingsFile::File SettingsFile::read(const QString& name) {
    File file{name, {}, {}, {}, {}};
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return file;
    QString section;
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        const qsizetype close = line.indexOf(']');
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('[') && close > 0) {
            section = line.mid(1, close - 1).trimmed();
        } else if (!line.startsWith('[') && equals > 0) {
            QString value = line.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            const QString id = section + '/' + line.left(equals).trimmed();
            if (!file.values.contains(id)) file.order << id;
            file.values[id] = value;
            file.lines[id] = number;
        } else {
            file.fault = "line " + QString::number(number) + ": \"" + line + "\"";
            file.values.clear();
            file.lines.clear();
            file.order.clear();
            return file;
        }
    }
    return file;
}

Setting SettingsFile::value(const QString& section, const QString& key) const {
    const QString id = section + '/' + key;
    for (const File* file : {&user_, &system_}) {
        if (!file->fault.isEmpty()) return {{}, file->name, file->fault};
        if (const auto found = file->values.find(id); found != file->values.end())
            return {found->second, file->name, {}, file->lines.at(id)};
    }
    return {};
}

QStringList SettingsFile::keys(const QString& section) const {
    QStringList out;
    for (const File* file : {&user_, &system_}) {
        if (!file->fault.isEmpty()) return {};
        for (const QString& id : file->order)
            if (id.startsWith(section + '/') && !out.contains(id.mid(section.size() + 1)))
                out << id.mid(section.size() + 1);
    }
    return out;
}

Setting SettingsFile::path(const QString& section, const QString& key) const {
    Setting s = value(section, key);
    if (s.value == "~" || s.value.startsWith("~/")) s.value = QDir::homePath() + s.value.mid(1);
    return s;
}

}  // namespace ondalis
