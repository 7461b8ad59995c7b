#pragma once

#include <QWidget>

#include "ui_Predkoscminimalna.h"

#include <array>
#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv512 {

class ProgramEditor;

// The command parameter dialog: one panel per command kind, shown one at a
// time. Confirming writes records through the ProgramEditor according to the
// main window's EditMode; the driver panel also serves direct configuration
// of the motors (EditMode 5) without touching the program.
// The panels and their controls are declared in Predkoscminimalna.ui; each
// control is a member named after its object name (p_vi, num_vmin,
// SetVminButton, ...).
class TFParametrLiczbowy : public QWidget, private Ui::TFParametrLiczbowy
{
    Q_OBJECT

public:
    static inline const QColor &salmon()
    {
        static const QColor c(253, 124, 102);
        return c;
    }

    explicit TFParametrLiczbowy(ProgramEditor &editor, QWidget *parent = nullptr);

    // Entry points of the main window.
    // A command button: Append mode; opens the panel or adds at once.
    void commandButton(int command);
    // A "Wstaw zdarzenie" item at the caret's line.
    void insertMenuItem(int command, int caretLine);
    // "Edytuj zdarzenie" or a double press at the caret's line. Returns true
    // when a panel opened.
    bool editLine(int caretLine);
    // Direct configuration of the motors (EditMode 5) through the driver panel.
    void openDirectConfiguration();

    // Opens the panel of `command` (a CommandType, 21 = one output) under the
    // current EditMode. Returns true when the window is shown.
    bool openPanel(int command);
    // What Enter does: the confirm operation of `command`.
    void confirm(int command);

    // Confirm operations.
    void SetVminButtonClick();
    void SetVmaxButtonClick();
    void SetAmaxButtonClick();
    void SetVdestButtonClick();
    void SetXdestButtonClick();
    void SetHomeButtonClick();
    void SetDriverButtonClick();
    void SetEnableButtonClick();
    void SetWaitButtonClick();
    void SetJumpLineButtonClick();
    void SetJumpCounterButtonClick();
    void SetJumpInputButtonClick();
    void SetCounterButtonClick();
    void SetOutButtonClick();
    void EditOutputButtonClick();
    void SetMessageButtonClick();
    void SetUsbButtonClick();
    void SetWaitMottorClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Panel
    {
        QGroupBox *box = nullptr;
        QString title; // empty: the opening keeps the window's title
        int height = 162;
    };

    // What the form cannot declare: the panel table, pictures, attributes
    // and the wiring of the buttons, fields and boxes.
    void finishForm();
    void setTitle(const QString &title);
    void showCentered();
    void markBad(QLineEdit *field);
    void finish();
    void confirmSpeed(QLineEdit *field, int type, int range);
    void confirmWhole(QLineEdit *field, int type, int lo, int hi, bool perMotor);
    void confirmJump(QLineEdit *field, int type);
    void fillFromRecord(int line);
    bool prepareDriverPanel();

    ProgramEditor &m_editor;
    std::map<int, Panel> m_panels;
    std::array<QRadioButton *, 3> m_motorRadio{};
    std::array<QLabel *, 3> m_motorRadioLabel{};
    std::array<QCheckBox *, 9> m_outInclude{};
    std::array<QCheckBox *, 9> m_outState{};
    std::array<QCheckBox *, 3> m_waitMotor{};
};

} // namespace kv512
