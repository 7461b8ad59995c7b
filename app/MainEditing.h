#pragma once

#include <QObject>

#include <memory>
#include <optional>

class QAction;
class QTimer;

namespace kv512 {

class EditHost;
class ProgramEditor;
class ProgramHistory;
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
    ProgramHistory &history() { return *m_history; }

    // "Cofnij" and "Ponów" at the end of the listing's pop-up menu; their
    // keys Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, act in the main window.
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

    // Connects the controls to the editor and the parameter dialog.
    void windowsCreated();

    // The input-jump controls shown from the two settings of the program
    // (after renumbering, opening a file, reading from the device, New).
    void reloadInputJumpControls();
    // New: the input-jump texts and lists disabled, the boxes cleared.
    void resetInputJumpControls();

    // An editing change has ended: it becomes one undo step, and the listing
    // shows it (only the lines that changed are written).
    void programEdited();
    // New, Open and a program read from the indexer start a fresh history.
    void restartHistory();
    // Whether the program may be edited now: not while a transfer locks the
    // windows, nor while the indexer runs its program.
    bool editingAllowed() const;
    void UndoClick();
    void RedoClick();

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
    void buildUndoActions();
    void showHistoryStep(std::optional<int> line);

    TFMain &m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<ProgramEditor> m_editor;
    std::unique_ptr<ProgramHistory> m_history;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QTimer *m_lastClickTimer = nullptr;
    bool m_wired = false;
    bool m_pressInProgress = false;
};

} // namespace kv512
