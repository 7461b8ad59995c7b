#pragma once

#include <memory>

namespace kv512 {

class FileCommands;
class TFMain;

// Program files in the main window: New, Open, Save, Save as, Print, the
// title and the save question before the station ends.
class MainFiles
{
public:
    explicit MainFiles(TFMain &main);
    ~MainFiles();

    FileCommands &commands() { return *m_commands; }

    void windowsCreated();

private:
    class Host;

    TFMain &m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<FileCommands> m_commands;
};

} // namespace kv512
