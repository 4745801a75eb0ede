#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace ondalis {

// One key of ondalis.conf as the files give it.
struct Setting {
    // Trimmed and whole: a comma or a quote inside is part of it. Empty: not set.
    QString value;
    // The file the value came from; when `fault` is set, the malformed file that may hold it.
    QString file;
    // Why `file` is malformed ("line 1: \"[ports\""). Set, the value is unknown: whoever reads
    // it must use neither it nor a default of its own, since the file may have meant another.
    QString fault;
    // Its line in `file`; 0 when not set.
    int line = 0;

    bool isSet() const { return !value.isEmpty(); }
    bool unknown() const { return !fault.isEmpty(); }
    // "settings file F is malformed (line 1: \"[ports\")", for the line that says why nothing
    // was used.
    QString malformed() const;
};

// The one reader of the panel's settings file: the user's
// $XDG_CONFIG_HOME/ondalis/ondalis.conf over the system-wide /etc/xdg/ondalis/ondalis.conf.
// Both are read when it is made; make a new one to see edits.
//
// The files are INI: `[section]` lines, `key = value` lines, blank lines and comments (`;`
// or `#` first). A value in double quotes is what lies between them. Any other line makes
// the whole file malformed: none of its values counts, and a key it might hold is unknown.
// A key the user's file has (even empty) is decided there; the system file is asked only for
// the keys the user's file lacks.
class SettingsFile {
public:
    SettingsFile();

    // The key in that section, e.g. value("ports", "COM1").
    Setting value(const QString& section, const QString& key) const;
    // The same, for a file or folder: "~" or "~/…" at its start stands for the home folder.
    Setting path(const QString& section, const QString& key) const;
    // The keys the files give in that section, each once, in order; none when either file is
    // malformed (value() then says so for any key).
    QStringList keys(const QString& section) const;

    // Where the two files are (whether or not they exist).
    static QString userFile();
    static QString systemFile();

private:
    struct File {
        QString name;
        QString fault;                      // empty: well-formed (or absent)
        std::map<QString, QString> values;  // "section/key" → value
        std::map<QString, int> lines;       // "section/key" → its line
        QStringList order;                  // "section/key", as the file gives them
    };
    static File read(const QString& name);

    File user_;
    File system_;
};

}  // namespace ondalis
