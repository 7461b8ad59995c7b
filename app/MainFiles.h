#pragma once

#include <memory>

class QObject;
class QString;

namespace kv512 {

class FileCommands;
class TFMain;

// Program files in the main window: New, Open, Save, Save as, Print, the
// title and the save question before the station ends.
class MainFiles
{
public:
    static inline const char *const PrintFailedMessage = "Błąd drukowania";

    explicit MainFiles(TFMain &main);
    ~MainFiles();

    FileCommands &commands() { return *m_commands; }

    void windowsCreated();

    void NewButtonClick();
    void OpenButtonClick();
    // Opens `path` as Open opens the file chosen in its dialog (the program
    // file named on the command line).
    void openFile(const QString &path);
    void SaveButtonClick();
    void SaveAsButtonClick();
    // The print dialog, then the listing as it stands in ProgramView.
    void PrintButtonClick();

private:
    class Host;

    TFMain &m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<FileCommands> m_commands;
    // Receiver of the button connections: they end with this component.
    std::unique_ptr<QObject> m_receiver;
};

} // namespace kv512
