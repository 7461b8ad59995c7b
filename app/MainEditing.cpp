/*
 * Connects the main window's program-editing controls to a ProgramEditor, a ProgramHistory undo
 * stack and the parameter dialog. A private Host adapter gives the editor the motor boxes, the
 * listing redraw, the input-jump reload and the dialogs. windowsCreated wires the command buttons,
 * the pop-up menu, a single-shot double-press timer and the event filters, once. A press on the
 * listing first reaches the text control so the caret moves, then it is handled. Each finished
 * change records an undo step. Undo and redo are refused while editingAllowed is false, and they
 * move the caret to the line their step reports.
 */
#include "app/MainEditing.h"

#include "app/Main.h"
#include "program/EditHost.h"
#include "program/Predkoscminimalna.h"
#include "program/ProgramHistory.h"
#include "program/ProgramEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>

#include <utility>

namespace kv512 {

// Gives the editor what it needs from the main window: the three motor boxes as a selection, the
// listing redraw, the motor labels, the input-jump reload, and the dialogs with the main window as
// their parent.
class MainEditing::Host : public EditHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    std::array<bool, 3> motorSelection() const override
    {
        return {m_main.m1_ch->isChecked(), m_main.m2_ch->isChecked(), m_main.m3_ch->isChecked()};
    }
    // The editor's print request goes through programEdited, so each print it asks for also
    // records an undo step.
    void printProgram() override { m_main.editing->programEdited(); }
    void refreshMotorLabels() override { m_main.PrintMotorLabels(); }
    void reloadInputJumps() override { m_main.editing->reloadInputJumpControls(); }
    Dialogs &dialogs() override { return m_main.dialogs; }
    QWidget *dialogParent() override { return &m_main; }

private:
    TFMain &m_main;
};

namespace {

// The five widgets of one input-jump row. setEnabled leaves the check box itself enabled, so the
// row can be switched on again by ticking it.
struct JumpControlRow
{
    QCheckBox *enable;
    QLabel *text1;
    QComboBox *line;
    QLabel *text2;
    QComboBox *edge;

    void setEnabled(bool on) const
    {
        for (QWidget *w : {static_cast<QWidget *>(text1), static_cast<QWidget *>(line), static_cast<QWidget *>(text2),
                           static_cast<QWidget *>(edge)})
            w->setEnabled(on);
    }
};

// Input 1 gives the first row; any other value gives the second.
JumpControlRow jumpControlRow(TFMain &main, int input)
{
    if (input == 1)
        return {main.input_1_ex, main.input_1_text1, main.input_1_line, main.input_1_text2, main.input_1_state};
    return {main.input_2_ex, main.input_2_text1, main.input_2_line, main.input_2_text2, main.input_2_state};
}

} // namespace

// The editor receives *m_host, so m_host must be built first; the member order m_host, m_editor,
// m_history guarantees this. The undo actions exist from construction, before windowsCreated.
MainEditing::MainEditing(TFMain &main)
    : m_main(main)
    , m_host(std::make_unique<Host>(main))
    , m_editor(std::make_unique<ProgramEditor>(main.buffer, main.edit, main.motorConfig, *m_host, main.shell))
    , m_history(std::make_unique<ProgramHistory>(main.buffer))
{
    buildUndoActions();
}

MainEditing::~MainEditing() = default;

TFParametrLiczbowy *MainEditing::dialog() const
{
    return m_main.FParametrLiczbowy.get();
}

void MainEditing::windowsCreated()
{
    // A second call returns at once, so the connections and filters are never doubled.
    if (m_wired)
        return;
    m_wired = true;

    // Command buttons with the command each one adds.
    const std::pair<QPushButton *, int> buttons[] = {
        {m_main.CommadnConfigButton, CmdDriver},       {m_main.CommadnVminButton, CmdVmin},
        {m_main.CommadnVmaxButton, CmdVmax},           {m_main.CommadnAmaxButton, CmdAmax},
        {m_main.CommadEnableButton, CmdEnable},        {m_main.CommadnVdestButton, CmdVdest},
        {m_main.CommadnXdestButton, CmdGoTo},          {m_main.CommadnHomeButton, CmdHome},
        {m_main.CommadBreakButton, CmdBrake},          {m_main.CommadnStopButton, CmdStop},
        {m_main.CommadnWaitXButton, CmdWaitMotor},     {m_main.CommandClearPos, CmdClearMotor},
        {m_main.CommadnOutButton, CmdSetOut},          {m_main.CommadnCounterButton, CmdCounter},
        {m_main.CommadnJumpButton, CmdJumpLine},       {m_main.CommadnJumpInputButton, CmdInputJump},
        {m_main.CommadnJumpCounterButton, CmdCounterJump}, {m_main.CommadnWaitButton, CmdWaitMs},
        {m_main.CommadnEndButton, CmdEnd},             {m_main.CommadnUsbButton, CmdSetUsb},
        {m_main.CommadnMessageButton, CmdPrintUsb},
    };
    for (const auto &[button, command] : buttons) {
        // Before C++20 a lambda cannot capture a structured-binding name, so the value is copied
        // into a plain variable first.
        const int code = command;
        connect(button, &QPushButton::clicked, this, [this, code] { CommandButtonClick(code); });
    }

    // Pop-up menu of the listing.
    connect(m_main.Usu1, &QAction::triggered, this, &MainEditing::Usu1Click);
    connect(m_main.Edytujzdarzenie1, &QAction::triggered, this, &MainEditing::Edytujzdarzenie1Click);
    // Each submenu action carries its command code as data. An action without numeric data, or
    // with a code of 0 or less, is ignored.
    connect(m_main.Wstawzdarzenie1, &QMenu::triggered, this, [this](QAction *action) {
        bool ok = false;
        const int command = action->data().toInt(&ok);
        if (ok && command > 0)
            WstawzdarzenieClick(command);
    });

    connect(m_main.UpButton, &QPushButton::clicked, this, &MainEditing::UpButtonClick);
    connect(m_main.DownButton, &QPushButton::clicked, this, &MainEditing::DownButtonClick);

    // A second press on the listing within this time opens Edit.
    m_lastClickTimer = new QTimer(&m_main);
    m_lastClickTimer->setObjectName(QStringLiteral("LastClickTimer"));
    m_lastClickTimer->setSingleShot(true);
    m_lastClickTimer->setInterval(DoublePressMs);
    connect(m_lastClickTimer, &QTimer::timeout, this, &MainEditing::LastClickTimerTimer);

    // Presses reach the listing's viewport, keys the listing itself.
    m_main.ProgramView->viewport()->installEventFilter(this);
    m_main.ProgramView->installEventFilter(this);

    // The motor labels toggle their selection boxes.
    for (QLabel *label : {m_main.i1, m_main.i2, m_main.i3}) {
        label->installEventFilter(this);
        label->setCursor(Qt::PointingHandCursor);
    }

    for (int input : {1, 2}) {
        const JumpControlRow c = jumpControlRow(m_main, input);
        connect(c.enable, &QCheckBox::clicked, this, [this, input](bool ticked) { inputEnableClick(input, ticked); });
        // Programmatic changes block the lists' signals, so a change seen here
        // is the operator's choice (mouse, keys or wheel).
        connect(c.line, &QComboBox::currentIndexChanged, this,
                [this, input](int index) { inputLineChange(input, index); });
        connect(c.edge, &QComboBox::currentIndexChanged, this,
                [this, input](int index) { inputStateChange(input, index); });
    }
}

// ---------------------------------------------------------------- undo, redo

void MainEditing::buildUndoActions()
{
    // The actions start disabled and then follow the stack's canUndo and canRedo.
    QMenu *popup = m_main.Popup;
    popup->addSeparator();
    m_undo = popup->addAction(QStringLiteral("Cofnij"));
    m_undo->setObjectName(QStringLiteral("Cofnij1"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = popup->addAction(QStringLiteral("Ponów"));
    m_redo->setObjectName(QStringLiteral("Ponow1"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction *action : {m_undo, m_redo}) {
        // The keys work in the main window, not only in the open menu.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        // Added to the main window, the shortcuts fire even when the pop-up menu is closed.
        m_main.addAction(action);
    }
    QUndoStack &stack = m_history->stack();
    connect(&stack, &QUndoStack::canUndoChanged, m_undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, m_redo, &QAction::setEnabled);
    connect(m_undo, &QAction::triggered, this, &MainEditing::UndoClick);
    connect(m_redo, &QAction::triggered, this, &MainEditing::RedoClick);
}

bool MainEditing::editingAllowed() const
{
    // The editing buttons are hidden while the indexer runs its program; a
    // transfer (or a firmware update) locks the windows.
    return m_main.shell.controlButtonsVisible() && !m_main.shell.windowsLocked();
}

void MainEditing::programEdited()
{
    // selectedLine counts from 1, so the redraw gets the zero-based line; for example,
    // selectedLine 5 gives UpdateProgram(4).
    m_history->recordChange();
    m_main.UpdateProgram(m_main.edit.selectedLine - 1);
}

void MainEditing::restartHistory()
{
    m_history->restart();
}

void MainEditing::UndoClick()
{
    if (editingAllowed())
        showHistoryStep(m_history->undo());
}

void MainEditing::RedoClick()
{
    if (editingAllowed())
        showHistoryStep(m_history->redo());
}

void MainEditing::showHistoryStep(std::optional<int> line)
{
    if (!line) {
        // Nothing taken back; a history that no longer matched the program
        // has started afresh.
        return;
    }
    // A panel open for Edit or Insert points at a line of the program as it
    // was; after the step that line may hold another command, so the panel
    // closes without writing anything.
    TFParametrLiczbowy *d = m_main.FParametrLiczbowy.made();
    if (d && d->isVisible() && m_editor->panelTiedToLine())
        d->hide();
    const int caret = *line == ProgramHistory::NoLine ? m_main.caretLine() : *line;
    // Later redraws keep the caret there, as after an insertion.
    m_main.edit.selectedLine = caret + 1;
    // A step may restore different input-jump settings, so the controls are reloaded from the
    // program.
    reloadInputJumpControls();
    m_main.UpdateProgram(caret);
}

// ---------------------------------------------------------------- commands

void MainEditing::CommandButtonClick(int command)
{
    if (TFParametrLiczbowy *d = dialog())
        d->commandButton(command);
}

void MainEditing::Usu1Click()
{
    // While the indexer runs its program the menu is detached from the listing.
    if (!m_main.isPopupAttached())
        return;
    m_editor->deleteLine(m_main.caretLine());
}

void MainEditing::WstawzdarzenieClick(int command)
{
    if (!m_main.isPopupAttached())
        return;
    if (TFParametrLiczbowy *d = dialog())
        d->insertMenuItem(command, m_main.caretLine());
}

void MainEditing::Edytujzdarzenie1Click()
{
    if (!m_main.isPopupAttached())
        return;
    if (TFParametrLiczbowy *d = dialog())
        d->editLine(m_main.caretLine());
}

void MainEditing::UpButtonClick()
{
    // Only a line that actually moved gets selected; an empty result leaves the selection as it
    // is.
    if (const auto line = m_editor->moveUp(m_main.caretLine()))
        selectWholeLine(*line);
}

void MainEditing::DownButtonClick()
{
    if (const auto line = m_editor->moveDown(m_main.caretLine()))
        selectWholeLine(*line);
}

// ---------------------------------------------------------------- listing

void MainEditing::selectWholeLine(int line)
{
    QPlainTextEdit *view = m_main.ProgramView;
    const QTextBlock block = view->document()->findBlockByNumber(line);
    // A line number past the end gives an invalid block, and then nothing is selected.
    if (!block.isValid())
        return;
    QTextCursor cursor(view->document());
    cursor.setPosition(block.position());
    // length() counts the block separator, so it stops one character short; a line "Abc" has
    // length 4, and 3 characters are selected.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

void MainEditing::ProgramViewMouseDown(Qt::MouseButton button, const QPoint &viewportPos)
{
    QPlainTextEdit *view = m_main.ProgramView;
    // The text control moves the caret only for the left button; the pop-up
    // menu acts on the line under the pointer, so other buttons move it too.
    if (button != Qt::LeftButton)
        view->setTextCursor(view->cursorForPosition(viewportPos));
    const int line = m_main.caretLine();
    // The editor decides whether this press is the second on the same line; a timeout earlier has
    // already reset it through lastClickTimerExpired.
    const bool second = m_editor->linePressed(line);
    selectWholeLine(line);
    m_lastClickTimer->start();
    if (second) {
        if (TFParametrLiczbowy *d = dialog())
            d->editLine(line);
    }
}

void MainEditing::LastClickTimerTimer()
{
    m_lastClickTimer->stop();
    // Tells the editor that the double-press window has closed, so the next press counts as a
    // first one.
    m_editor->lastClickTimerExpired();
}

void MainEditing::ProgramViewKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        selectWholeLine(m_main.caretLine());
        break;
    // Acts on key release, so a held Delete removes a single line only.
    case Qt::Key_Delete:
        m_editor->deleteLine(m_main.caretLine());
        break;
    default:
        break;
    }
}

bool MainEditing::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_main.ProgramView->viewport()
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !m_pressInProgress) {
        // The text control places the caret first; the press is handled after it.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // sendEvent passes the same press back through this filter. The flag makes that pass skip
        // this branch, so the text control places the caret before ProgramViewMouseDown reads it.
        m_pressInProgress = true;
        QCoreApplication::sendEvent(watched, event);
        m_pressInProgress = false;
        ProgramViewMouseDown(mouse->button(), mouse->position().toPoint());
        event->accept();
        // The press has already been delivered once, so it is consumed here.
        return true;
    }
    if (watched == m_main.ProgramView && type == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A held key repeats its release; only letting go of it counts.
        if (!key->isAutoRepeat())
            ProgramViewKeyUp(key->key());
        // The release still reaches the listing.
        return false;
    }
    // A left press on motor label i1, i2 or i3 toggles the matching box m1_ch, m2_ch or m3_ch and
    // is consumed; other watched objects pass through.
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        QCheckBox *box = watched == m_main.i1 ? m_main.m1_ch
                       : watched == m_main.i2 ? m_main.m2_ch
                       : watched == m_main.i3 ? m_main.m3_ch
                                              : nullptr;
        if (box) {
            box->toggle();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- input jumps

void MainEditing::inputEnableClick(int input, bool ticked)
{
    // The editor updates the program, the row's widgets follow the box, and the change becomes one
    // undo step.
    m_editor->inputEnableClicked(input, ticked);
    jumpControlRow(m_main, input).setEnabled(ticked);
    m_history->recordChange();
}

void MainEditing::inputLineChange(int input, int itemIndex)
{
    // The editor returns the index to show, which may differ from the one chosen. The list is then
    // set to it with its signals blocked, so this handler does not run again.
    const int shown = m_editor->inputLineChosen(input, itemIndex);
    QComboBox *line = jumpControlRow(m_main, input).line;
    if (line->currentIndex() != shown) {
        const QSignalBlocker block(line);
        line->setCurrentIndex(shown);
    }
    m_history->recordChange();
}

void MainEditing::inputStateChange(int input, int itemIndex)
{
    m_editor->inputEdgeChosen(input, itemIndex);
    m_history->recordChange();
}

void MainEditing::reloadInputJumpControls()
{
    for (int input : {1, 2}) {
        const JumpControlRow c = jumpControlRow(m_main, input);
        const InputJumpView view = m_editor->inputJumpView(input);
        // Showing the stored settings must not run the change rules, which
        // would clamp the line and zero the reserved bytes.
        const QSignalBlocker b1(c.enable), b2(c.line), b3(c.edge);
        c.enable->setChecked(view.enabled);
        c.setEnabled(view.enabled);
        c.line->setCurrentIndex(view.lineIndex);
        c.edge->setCurrentIndex(view.edgeIndex);
    }
}

void MainEditing::resetInputJumpControls()
{
    for (int input : {1, 2}) {
        const JumpControlRow c = jumpControlRow(m_main, input);
        // Only the controls change; neither the editor nor the history is touched, and the lists
        // keep their indexes.
        const QSignalBlocker b(c.enable);
        c.setEnabled(false);
        c.enable->setChecked(false);
    }
}

} // namespace kv512
