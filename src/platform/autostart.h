#pragma once
// Starting VESK with the desktop session: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<application id>.desktop (~/.config when unset).

#include <QString>

namespace vesk
{

// What the autostart check box ends up as after a change, and the popup that
// tells the user so. The window only applies these.
struct AutostartChange {
    bool checked = false; // the box state that matches the entry on disk
    QString title;        // "完成" or "失败"
    QString message;
};

class Autostart
{
public:
    // The program the entry starts; by default this executable.
    explicit Autostart(QString executablePath = {});

    // $XDG_CONFIG_HOME/autostart/<application id>.desktop, or
    // $HOME/.config/... when the variable is unset or not an absolute path
    // (as the XDG rules say).
    static QString entryPath();
    // vesk.desktop in the same folder, the name earlier builds wrote: it
    // counts as the entry, and a write or a removal takes it away.
    static QString legacyEntryPath();

    // Writes the entry (through a temporary file, so a crash never leaves half
    // of it). Returns false when it could not be written.
    bool write() const;
    // Deletes the entry. A missing entry counts as removed.
    bool remove() const;
    // Whether the entry file is there.
    static bool exists();

    // Writes or removes the entry for the new box state, reads it back and
    // says what the box shows and which popup to give.
    AutostartChange apply(bool checked) const;

    // The full text of the entry.
    QByteArray entryText() const;
    // The Exec value for one program path: always quoted, with the escapes of
    // the desktop-entry rules (quote level, "%%", then string level).
    static QString execValue(const QString &executablePath);

    // The outcome for the requested state and whether the entry exists after
    // the write or delete.
    static AutostartChange outcome(bool requestedChecked, bool existsAfter);

private:
    QString m_executablePath;
};

} // namespace vesk
