#pragma once

#include <QObject>

#include <memory>

class QTimer;

namespace kv512 {

class EditHost;
class ProgramEditor;
class TFMain;
class TFParametrLiczbowy;

// Program editing in the main window: the command buttons, the pop-up menu
// of the listing, mouse and keys on the listing, the motor boxes and the
// input-jump controls, all acting through the ProgramEditor and the
// parameter dialog.
class MainEditing : public QObject
{
public:
    // How long a press on the listing waits for a second one that opens Edit.
    static constexpr int DoublePressMs = 200;

    explicit MainEditing(TFMain &main);
    ~MainEditing() override;

    ProgramEditor &editor() { return *m_editor; }

    // Connects the controls to the editor and the parameter dialog.
    void windowsCreated();

    // The input-jump controls shown from the two settings of the program
    // (after renumbering, opening a file, reading from the device, New).
    void reloadInputJumpControls();
    // New: the input-jump texts and lists disabled, the boxes cleared.
    void resetInputJumpControls();

    // Handlers of the main window's editing controls.
    void CommandButtonClick(int command);
    void Usu1Click();
    void WstawzdarzenieClick(int command);
    void Edytujzdarzenie1Click();
    void UpButtonClick();
    void DownButtonClick();
    void ProgramViewMouseDown(Qt::MouseButton button, const QPoint &viewportPos);
    void ProgramViewKeyUp(int key);
    void LastClickTimerTimer();
    void inputEnableClick(int input, bool ticked);
    void inputLineChange(int input, int itemIndex);
    void inputStateChange(int input, int itemIndex);

    // Selects the whole text of `line` in the listing (the caret stays on it).
    void selectWholeLine(int line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Host;

    TFParametrLiczbowy *dialog() const;

    TFMain &m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ProgramEditor> m_editor;
    QTimer *m_lastClickTimer = nullptr;
    bool m_wired = false;
    bool m_pressInProgress = false;
};

} // namespace kv512
