#pragma once

#include <memory>

namespace kv512 {

class EditHost;
class ProgramEditor;
class TFMain;

// Program editing in the main window: the command buttons, the pop-up menu
// of the listing, mouse and keys on the listing, the motor boxes and the
// input-jump controls, all acting through the ProgramEditor and the
// parameter dialog.
class MainEditing
{
public:
    explicit MainEditing(TFMain &main);
    ~MainEditing();

    ProgramEditor &editor() { return *m_editor; }

    // Connects the controls to the editor and the parameter dialog.
    void windowsCreated();

    // The input-jump controls shown from the two settings of the program
    // (after renumbering, opening a file, reading from the device, New).
    void reloadInputJumpControls();
    // New: the input-jump texts and lists disabled, the boxes cleared.
    void resetInputJumpControls();

private:
    class Host;

    TFMain &m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ProgramEditor> m_editor;
};

} // namespace kv512
