/*
 * Provides a frameless, always-on-top tool window that holds one group-box panel per program
 * command and shows only one of them at a time. Opening a panel hides the others, sizes the window
 * to the panel, fills the fields from a record when a line is edited, and centres the window on
 * the screen. Each confirm button parses and clamps its fields, writes the record through
 * ProgramEditor, then asks the host to reprint the program and hides the window. Refused input
 * only colours the field and leaves the window open. An event filter on every child lets Escape
 * close the window and Enter confirm the pending command from any field.
 */
#include "program/Predkoscminimalna.h"

#include "common/WindowDrag.h"
#include "common/ShellModel.h"
#include "program/EditHost.h"
#include "program/ParameterValues.h"
#include "program/ProgramEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>


namespace kv512 {

namespace {

// Only the width is fixed; the height comes from the panel being shown.
constexpr int WindowWidth = 230;
const QColor Silver(192, 192, 192);

// The station's skin, as on the other windows: a caption bar with an accent
// line below it over a light body, panels drawn as light rounded plates.
constexpr int CaptionBarHeight = 30;
const QColor BarTop(0x3a, 0x4f, 0x6b);
const QColor BarBottom(0x24, 0x34, 0x4a);
const QColor Accent(0xe0, 0x8a, 0x1e);
const QColor BodyTop(0xe9, 0xed, 0xf2);
const QColor BodyBottom(0xd3, 0xd9, 0xe1);
const QColor Frame(0x1b, 0x27, 0x38);
const QColor Plate(0xf4, 0xf6, 0xf9);
const QColor PlateEdge(0xa9, 0xb4, 0xc2);

// The pixmap is filled with BodyTop, so the corners outside the rounded plate blend with the top
// of the body. A second, 70% white rounded rectangle inside the edge gives the plate a highlight.
QPixmap platePicture(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(BodyTop);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel antialiased pen on pixel centres, so the edge
    // stays sharp.
    const QRectF outer = QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(PlateEdge, 1));
    painter.setBrush(Plate);
    painter.drawRoundedRect(outer, 4, 4);
    QColor inner(Qt::white);
    inner.setAlphaF(0.7);
    painter.setPen(QPen(inner, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 3, 3);
    return pixmap;
}

// Plain digits without locale formatting, unlike milliText.
QString numberText(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

TFParametrLiczbowy::TFParametrLiczbowy(ProgramEditor &editor, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_editor(editor)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Silver);
    setPalette(pal);

    // setupUi must run before finishForm, which wires up the widgets it creates.
    setupUi(this);
    finishForm();

    // Key preview: Escape and Enter reach the window whichever control has the focus.
    installEventFilter(this);
    // Only the widgets that exist at this point get the filter; a widget created later would not
    // pass Escape or Enter to the window.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// The form

void TFParametrLiczbowy::finishForm()
{
    // The window background and each panel's plate drag the borderless window.
    WindowDrag::install(Image1, this);
    // Clicks on the caption text fall through to what lies below it.
    Caption->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Panels by command: the title an opening sets (none: the window keeps
    // its title), the confirm button and its operation.
    struct Entry
    {
        int command;
        QGroupBox *box;
        const char *title;
        QPushButton *confirm;
        void (TFParametrLiczbowy::*operation)();
    };
    // An empty title, as for CmdAmax, leaves the previous title in place. CmdClearMotor reuses p_m
    // without a button, so that panel is wired only once, through CmdWaitMotor.
    const Entry entries[] = {
        {CmdVmin, p_vi, "Prędkość minimalna", SetVminButton, &TFParametrLiczbowy::SetVminButtonClick},
        {CmdVmax, p_vx, "Prędkość maksymalna", SetVmaxButton, &TFParametrLiczbowy::SetVmaxButtonClick},
        {CmdAmax, p_ax, "", SetAmaxButton, &TFParametrLiczbowy::SetAmaxButtonClick},
        {CmdVdest, p_vt, "Prędkość docelowa", SetVdestButton, &TFParametrLiczbowy::SetVdestButtonClick},
        {CmdGoTo, p_xt, "Znajdź pozycję", SetXdestButton, &TFParametrLiczbowy::SetXdestButtonClick},
        {CmdHome, p_h, "Bazuj", SetHomeButton, &TFParametrLiczbowy::SetHomeButtonClick},
        {CmdDriver, p_ster, "Skonfiguruj sterownik", SetDriverButton, &TFParametrLiczbowy::SetDriverButtonClick},
        {CmdEnable, p_en, "Wyjście enable", SetEnableButton, &TFParametrLiczbowy::SetEnableButtonClick},
        {CmdWaitMs, p_w, "Czekaj", SetWaitButton, &TFParametrLiczbowy::SetWaitButtonClick},
        {CmdJumpLine, p_jl, "Skocz do linii", SetJumpLineButton, &TFParametrLiczbowy::SetJumpLineButtonClick},
        {CmdCounterJump, p_jp, "Skocz jeśli licznik powtórzeń", SetJumpCounterButton,
         &TFParametrLiczbowy::SetJumpCounterButtonClick},
        {CmdInputJump, p_ji, "Skocz wejście", SetJumpInputButton, &TFParametrLiczbowy::SetJumpInputButtonClick},
        {CmdCounter, p_lp, "Ustaw licznik powtórzeń", SetCounterButton, &TFParametrLiczbowy::SetCounterButtonClick},
        {CmdSetOut, p_out, "Ustaw Wyjścia", SetOutButton, &TFParametrLiczbowy::SetOutButtonClick},
        {CmdEditOneOutput, p_edit_out, "Edytuj wyjścia", EditOutputButton, &TFParametrLiczbowy::EditOutputButtonClick},
        {CmdPrintUsb, p_kom, "Komunikat USB", SetMessageButton, &TFParametrLiczbowy::SetMessageButtonClick},
        {CmdSetUsb, p_usb, "Skonfiguruj komunikację", SetUsbButton, &TFParametrLiczbowy::SetUsbButtonClick},
        {CmdWaitMotor, p_m, "Czekaj na pozycję", SetWaitMottor, &TFParametrLiczbowy::SetWaitMottorClick},
        // Clearing the position counters is edited on the waiting panel.
        {CmdClearMotor, p_m, "Zeru licznik pozycji", nullptr, nullptr},
    };
    for (const Entry &entry : entries) {
        QGroupBox *box = entry.box;
        // The window is as tall as the panel below its caption bar.
        m_panels[entry.command] = Panel{box, QString::fromUtf8(entry.title), box->y() + box->height() + 1};
        if (!entry.confirm)
            continue;
        connect(entry.confirm, &QPushButton::clicked, this, entry.operation);
        // Each panel's close button is found by name: the box's object name followed by "_close".
        auto *close = box->findChild<QPushButton *>(box->objectName() + QStringLiteral("_close"));
        connect(close, &QPushButton::clicked, this, &QWidget::hide);
        // The plate: the panel's own picture, first of its controls.
        auto *plate = qobject_cast<QLabel *>(box->children().value(0));
        plate->setPixmap(platePicture(box->size()));
        WindowDrag::install(plate, this);
    }

    for (QLineEdit *field : findChildren<QLineEdit *>()) {
        // Typing restores the normal background after a refused value.
        connect(field, &QLineEdit::textEdited, this, [field] { field->setPalette(QPalette()); });
        // The unit beside the field lets the mouse through to the plate.
        if (auto *unit = findChild<QLabel *>(field->objectName() + QStringLiteral("_unit")))
            unit->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // State boxes read "On" when ticked, "Off" when not.
    for (QCheckBox *box : {enable, in_ch, w1o, w2o, w3o, w4o, w5o, w6o, w7o, w8o, w9o, wxo, usb})
        connect(box, &QCheckBox::toggled, box, [box](bool on) {
            box->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
        });

    // Index m is motor m; in the output arrays, index n-1 is output n.
    m_motorRadio = {m1_c, m2_c, m3_c};
    m_motorRadioLabel = {l1, l2, l3};
    m_outInclude = {w1, w2, w3, w4, w5, w6, w7, w8, w9};
    m_outState = {w1o, w2o, w3o, w4o, w5o, w6o, w7o, w8o, w9o};
    m_waitMotor = {m1, m2, m3};
}

// ---------------------------------------------------------------------------
// Opening

void TFParametrLiczbowy::setTitle(const QString &title)
{
    setWindowTitle(title);
    Caption->setText(title);
}

void TFParametrLiczbowy::showCentered()
{
    // Without a primary screen the window shows wherever it already is; raise and activateWindow
    // bring it to the front with the focus.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

// In direct configuration the motor radio buttons are shown and the first checked one is used. In
// Edit mode no motor is looked up and the fields keep what fillFromRecord put there. In the other
// modes the host's first ticked motor is used, and the panel is refused if no motor is ticked.
bool TFParametrLiczbowy::prepareDriverPanel()
{
    EditState &state = m_editor.state();
    const bool direct = state.mode == EditMode::DirectConfig;
    for (int m = 0; m < 3; ++m) {
        m_motorRadio[std::size_t(m)]->setVisible(direct);
        m_motorRadioLabel[std::size_t(m)]->setVisible(direct);
    }
    int motor = -1;
    if (direct) {
        for (int m = 0; m < 3 && motor < 0; ++m) {
            if (m_motorRadio[std::size_t(m)]->isChecked())
                motor = m;
        }
    } else if (state.mode != EditMode::Edit) {
        const auto ticked = m_editor.host().motorSelection();
        for (int m = 0; m < 3 && motor < 0; ++m) {
            if (ticked[std::size_t(m)])
                motor = m;
        }
        if (motor < 0)
            return false;
    }
    // The fields show the last configuration kept for that motor; with no motor found they keep
    // their text.
    if (motor >= 0) {
        const MotorConfig &config = m_editor.motors()[std::size_t(motor)];
        num_step->setText(numberText(config.stepDivision));
        num_mot->setText(numberText(config.stepsPerRevolution));
    }
    return true;
}

bool TFParametrLiczbowy::openPanel(int command)
{
    const auto it = m_panels.find(command);
    if (it == m_panels.end())
        return false;
    const Panel &panel = it->second;
    // The window is resized before showCentered, so centring uses the new panel's height.
    resize(WindowWidth, panel.height);
    for (auto &entry : m_panels)
        entry.second.box->hide();
    panel.box->show();
    if (!panel.title.isEmpty())
        setTitle(panel.title);

    // Both refusals come after the panel has been switched in the hidden window, so nothing shows.
    if (command == CmdDriver && !prepareDriverPanel())
        return false;
    // Direct configuration adds nothing to the program, so a full program
    // does not stop it.
    if (m_editor.state().mode != EditMode::DirectConfig && !m_editor.checkCapacity(command))
        return false;
    showCentered();
    // The fields keep their text between openings: the first one takes the
    // focus with its text selected, so what the operator types replaces the
    // old value instead of being appended to it.
    if (auto *first = panel.box->findChild<QLineEdit *>()) {
        first->setFocus(Qt::TabFocusReason);
        first->selectAll();
    }
    return true;
}

void TFParametrLiczbowy::commandButton(int command)
{
    // ProgramEditor decides whether this command needs a panel; any other outcome is handled
    // there.
    if (m_editor.commandButton(command) == ProgramEditor::Outcome::OpenPanel)
        openPanel(command);
}

void TFParametrLiczbowy::insertMenuItem(int command, int caretLine)
{
    if (m_editor.insertMenuItem(command, caretLine) == ProgramEditor::Outcome::OpenPanel)
        openPanel(command);
}

bool TFParametrLiczbowy::editLine(int caretLine)
{
    // The fields are filled before the panel opens, so openPanel selects the loaded text. The
    // panel is chosen by the editor state's pending command.
    if (m_editor.beginEdit(caretLine) != ProgramEditor::Outcome::OpenPanel)
        return false;
    fillFromRecord(caretLine);
    return openPanel(m_editor.state().pendingCommand);
}

void TFParametrLiczbowy::openDirectConfiguration()
{
    // Mode and pending command are set first: prepareDriverPanel and the capacity check read the
    // mode, and Enter confirms the pending command.
    m_editor.state().mode = EditMode::DirectConfig;
    m_editor.state().pendingCommand = CmdDriver;
    openPanel(CmdDriver);
}

void TFParametrLiczbowy::fillFromRecord(int line)
{
    const CommandRecord r = m_editor.buffer().record(line);
    switch (r.type()) {
    // Speeds are shown through milliText and whole numbers through numberText.
    case CmdVmin: num_vmin->setText(milliText(r.valueA())); break;
    case CmdVmax: num_vmax->setText(milliText(r.valueA())); break;
    case CmdVdest: num_vdest->setText(milliText(r.valueA())); break;
    case CmdAmax: num_amax->setText(milliText(r.valueA())); break;
    case CmdEnable: enable->setChecked(r.p(1) == 1); break;
    case CmdWaitMs: num_wait->setText(numberText(r.valueA())); break;
    case CmdJumpLine: num_line->setText(numberText(r.valueA())); break;
    case CmdGoTo: num_xdest->setText(numberText(r.valueA())); break;
    case CmdHome:
        num_home_v1->setText(milliText(r.valueA()));
        num_home_v2->setText(milliText(r.valueB()));
        break;
    case CmdCounter: num_count->setText(numberText(r.valueA())); break;
    case CmdCounterJump: num_jump_line->setText(numberText(r.valueA())); break;
    case CmdSetOut:
        // Values 1 to 7 are labelled as outputs; 8 and up are labelled as relays counted from 1,
        // so 9 shows as relay 2.
        input_number->setText(r.p(1) <= 7 ? QStringLiteral("Wyjście %1").arg(r.p(1))
                                           : QStringLiteral("Przekaźnik %1").arg(r.p(1) - 7));
        wxo->setChecked(r.p(2) == 1);
        break;
    case CmdInputJump:
        num_line_in->setText(numberText(r.valueA()));
        // The stored input is 1-based and the combo box 0-based; the clamp keeps stray bytes in
        // range, so 0 gives index 0 and 9 gives index 5.
        input->setCurrentIndex(std::clamp(int(r.p(5)) - 1, 0, 5));
        in_ch->setChecked(r.p(6) == 1);
        break;
    case CmdDriver:
        // The step division spans two bytes, high byte in p(3) and low byte in p(4): 1 and 0 give
        // 256.
        num_step->setText(numberText(r.p(3) * 256 + r.p(4)));
        num_mot->setText(numberText(r.valueB()));
        Left->setChecked(r.p(1) != 0);
        Right->setChecked(r.p(2) != 0);
        break;
    case CmdSetUsb: usb->setChecked(r.p(1) == 1); break;
    case CmdPrintUsb: {
        // The stored length byte is capped at 7 before the message bytes from p(2) on are read.
        const int n = std::min<int>(r.p(1), MaxMessageLength);
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(char(r.p(2 + i)));
        num_kom->setText(decodeMessage(bytes));
        break;
    }
    case CmdWaitMotor:
    case CmdClearMotor:
        // One flag per motor, in p(1) to p(3).
        for (int m = 0; m < 3; ++m)
            m_waitMotor[std::size_t(m)]->setChecked(r.p(m + 1) != 0);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Confirming

void TFParametrLiczbowy::markBad(QLineEdit *field)
{
    // The textEdited connection in finishForm resets the palette once the operator types again.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, salmon());
    field->setPalette(pal);
}

void TFParametrLiczbowy::finish()
{
    // finish runs only after a successful write; every refusal returns before it, so the window
    // stays open.
    m_editor.host().printProgram();
    hide();
}

void TFParametrLiczbowy::confirm(int command)
{
    // Enter reaches here with the pending command and runs the same handler as that panel's
    // button.
    switch (command) {
    case CmdVmin: SetVminButtonClick(); break;
    case CmdVmax: SetVmaxButtonClick(); break;
    case CmdVdest: SetVdestButtonClick(); break;
    case CmdAmax: SetAmaxButtonClick(); break;
    case CmdEnable: SetEnableButtonClick(); break;
    case CmdWaitMs: SetWaitButtonClick(); break;
    case CmdJumpLine: SetJumpLineButtonClick(); break;
    case CmdGoTo: SetXdestButtonClick(); break;
    case CmdHome: SetHomeButtonClick(); break;
    case CmdCounter: SetCounterButtonClick(); break;
    case CmdCounterJump: SetJumpCounterButtonClick(); break;
    case CmdSetOut: SetOutButtonClick(); break;
    case CmdInputJump: SetJumpInputButtonClick(); break;
    case CmdDriver: SetDriverButtonClick(); break;
    case CmdSetUsb: SetUsbButtonClick(); break;
    case CmdPrintUsb: SetMessageButtonClick(); break;
    case CmdWaitMotor: SetWaitMottorClick(); break;
    case CmdEditOneOutput: EditOutputButtonClick(); break;
    default: break; // end, brake, stop and clear_motor have nothing to confirm
    }
}

void TFParametrLiczbowy::confirmSpeed(QLineEdit *field, int type, int range)
{
    // The motor selection is read before parsing; on refusal nothing is written.
    const auto motors = m_editor.host().motorSelection();
    const auto value = convertSpeed(field->text(), static_cast<SpeedRange>(range));
    if (!value) {
        markBad(field);
        return;
    }
    // Only the milli value is written; the field keeps the operator's text, unlike the homing
    // fields.
    m_editor.writePerMotor(std::uint8_t(type), motors, RecordParams().valueA(value->milli));
    finish();
}

void TFParametrLiczbowy::confirmWhole(QLineEdit *field, int type, int lo, int hi, bool perMotor)
{
    const auto motors = m_editor.host().motorSelection();
    const auto value = convertWhole(field->text(), lo, hi);
    if (!value) {
        markBad(field);
        return;
    }
    const RecordParams params = RecordParams().valueA(*value);
    // Per-motor commands get a record for each ticked motor; the others get one record addressed
    // to ControllerMotor.
    if (perMotor)
        m_editor.writePerMotor(std::uint8_t(type), motors, params);
    else
        m_editor.writeRecord(std::uint8_t(type), ControllerMotor, params);
    finish();
}

void TFParametrLiczbowy::confirmJump(QLineEdit *field, int type)
{
    // The target is checked against the command count at the moment of confirming.
    const auto value = convertJumpLine(field->text(), m_editor.buffer().commandCount());
    if (!value) {
        markBad(field);
        return;
    }
    m_editor.writeRecord(std::uint8_t(type), ControllerMotor, RecordParams().valueA(*value));
    finish();
}

void TFParametrLiczbowy::SetVminButtonClick() { confirmSpeed(num_vmin, CmdVmin, int(SpeedRange::Unsigned)); }
void TFParametrLiczbowy::SetVmaxButtonClick() { confirmSpeed(num_vmax, CmdVmax, int(SpeedRange::Unsigned)); }
void TFParametrLiczbowy::SetAmaxButtonClick() { confirmSpeed(num_amax, CmdAmax, int(SpeedRange::Acceleration)); }
void TFParametrLiczbowy::SetVdestButtonClick() { confirmSpeed(num_vdest, CmdVdest, int(SpeedRange::Signed)); }

void TFParametrLiczbowy::SetXdestButtonClick()
{
    // Positions are symmetric: from -MaxPosition to +MaxPosition steps.
    confirmWhole(num_xdest, CmdGoTo, -MaxPosition, MaxPosition, true);
}

void TFParametrLiczbowy::SetWaitButtonClick() { confirmWhole(num_wait, CmdWaitMs, 0, MaxWaitMs, false); }
void TFParametrLiczbowy::SetCounterButtonClick() { confirmWhole(num_count, CmdCounter, 0, MaxCounter, false); }
void TFParametrLiczbowy::SetJumpLineButtonClick() { confirmJump(num_line, CmdJumpLine); }
void TFParametrLiczbowy::SetJumpCounterButtonClick() { confirmJump(num_jump_line, CmdCounterJump); }

void TFParametrLiczbowy::SetHomeButtonClick()
{
    const auto motors = m_editor.host().motorSelection();
    const auto first = convertSpeed(num_home_v1->text(), SpeedRange::Unsigned);
    if (!first) {
        markBad(num_home_v1);
        return;
    }
    // The field shows the stored form of the value. If the second speed is then refused, the first
    // field already shows its normalised text but nothing has been written.
    num_home_v1->setText(first->text);
    const auto second = convertSpeed(num_home_v2->text(), SpeedRange::Unsigned);
    if (!second) {
        markBad(num_home_v2);
        return;
    }
    num_home_v2->setText(second->text);
    m_editor.writePerMotor(CmdHome, motors, RecordParams().valueA(first->milli).valueB(second->milli));
    finish();
}

void TFParametrLiczbowy::SetJumpInputButtonClick()
{
    const auto value = convertJumpLine(num_line_in->text(), m_editor.buffer().commandCount());
    if (!value) {
        markBad(num_line_in);
        return;
    }
    RecordParams params = RecordParams().valueA(*value);
    // The inverse of fillFromRecord: combo index plus one goes into p(5), and the check box into
    // p(6).
    params.set(5, std::uint8_t(input->currentIndex() + 1)).set(6, in_ch->isChecked() ? 1 : 0);
    m_editor.writeRecord(CmdInputJump, ControllerMotor, params);
    finish();
}

void TFParametrLiczbowy::SetEnableButtonClick()
{
    m_editor.writeRecord(CmdEnable, ControllerMotor, RecordParams().set(1, enable->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetUsbButtonClick()
{
    m_editor.writeRecord(CmdSetUsb, ControllerMotor, RecordParams().set(1, usb->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetMessageButtonClick()
{
    const QByteArray bytes = encodeMessage(num_kom->text());
    RecordParams params;
    // Length in p(1), bytes from p(2) on: "abc" writes 3, then the three bytes in p(2) to p(4).
    params.set(1, std::uint8_t(bytes.size()));
    for (int i = 0; i < bytes.size(); ++i)
        params.set(2 + i, std::uint8_t(bytes[i]));
    m_editor.writeRecord(CmdPrintUsb, ControllerMotor, params);
    finish();
}

void TFParametrLiczbowy::SetOutButtonClick()
{
    int chosen = 0;
    for (QCheckBox *include : m_outInclude)
        chosen += include->isChecked() ? 1 : 0;
    // The capacity check counts one command per chosen output, since each chosen output becomes
    // its own record.
    if (!m_editor.checkOutputCapacity(chosen))
        return;
    const EditMode mode = m_editor.state().mode;
    // Only appending or inserting writes anything, one record per chosen output in ascending
    // order. In other modes the window still closes and the program is reprinted.
    if (mode == EditMode::Append || mode == EditMode::Insert) {
        for (int n = 1; n <= 9; ++n) {
            if (!m_outInclude[std::size_t(n - 1)]->isChecked())
                continue;
            RecordParams params;
            params.set(1, std::uint8_t(n)).set(2, m_outState[std::size_t(n - 1)]->isChecked() ? 1 : 0);
            m_editor.writeRecord(CmdSetOut, ControllerMotor, params);
        }
    }
    finish();
}

void TFParametrLiczbowy::EditOutputButtonClick()
{
    if (m_editor.state().mode == EditMode::Edit)
        m_editor.writeRecord(CmdSetOut, ControllerMotor, RecordParams().set(2, wxo->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetWaitMottorClick()
{
    // Only editing writes anything; the flags go into p(1) to p(3), one per motor.
    if (m_editor.state().mode == EditMode::Edit) {
        const bool f1 = m_waitMotor[0]->isChecked();
        const bool f2 = m_waitMotor[1]->isChecked();
        const bool f3 = m_waitMotor[2]->isChecked();
        if (f1 || f2 || f3) {
            RecordParams params;
            params.set(1, f1 ? 1 : 0).set(2, f2 ? 1 : 0).set(3, f3 ? 1 : 0);
            m_editor.writeRecord(CmdWaitMotor, ControllerMotor, params);
        } else if (m_editor.editTargetMatches()) {
            // A wait or clear for no motor at all is no command: remove the line.
            m_editor.deleteLine(m_editor.state().selectedLine);
        }
    }
    finish();
}

void TFParametrLiczbowy::SetDriverButtonClick()
{
    EditState &state = m_editor.state();
    const bool direct = state.mode == EditMode::DirectConfig;
    std::array<bool, 3> motors{};
    if (direct) {
        for (int m = 0; m < 3; ++m)
            motors[std::size_t(m)] = m_motorRadio[std::size_t(m)]->isChecked();
    } else {
        // Outside direct configuration the motors come from the host's selection, the same as for
        // the other per-motor commands.
        motors = m_editor.host().motorSelection();
    }

    // Both fields are validated and normalised before anything is stored, so a refused second
    // field leaves all configurations unchanged.
    const auto division = convertWhole(num_step->text(), 1, MaxStepDivision);
    if (!division) {
        markBad(num_step);
        return;
    }
    num_step->setText(numberText(*division));
    const auto steps = convertWhole(num_mot->text(), 1, MaxStepsPerRevolution);
    if (!steps) {
        markBad(num_mot);
        return;
    }
    num_mot->setText(numberText(*steps));

    // The kept configuration is updated for each selected motor in every mode, including direct
    // configuration.
    for (int m = 0; m < 3; ++m) {
        if (motors[std::size_t(m)])
            m_editor.motors()[std::size_t(m)] = MotorConfig{*division, *steps};
    }
    m_editor.host().refreshMotorLabels();

    // Direct configuration only posts a status message and returns without finish: the window
    // stays open and nothing is added to the program.
    if (direct) {
        m_editor.shell().pushStatus(QStringLiteral("Parametry silników zostały ustawione"));
        return;
    }

    RecordParams params;
    // The division is split into high and low bytes: 256 gives 1 and 0, 8 gives 0 and 8.
    params.set(1, Left->isChecked() ? 1 : 0)
        .set(2, Right->isChecked() ? 1 : 0)
        .set(3, std::uint8_t(*division >> 8))
        .set(4, std::uint8_t(*division & 0xFF))
        .valueB(*steps);
    m_editor.writePerMotor(CmdDriver, motors, params);
    finish();
}

// ---------------------------------------------------------------------------
// Keys and painting

bool TFParametrLiczbowy::eventFilter(QObject *watched, QEvent *event)
{
    // The label beside a motor's radio button chooses that motor.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The press still goes on to the label after the radio button has been checked.
        for (std::size_t m = 0; m < m_motorRadioLabel.size(); ++m)
            if (watched == m_motorRadioLabel[m])
                m_motorRadio[m]->setChecked(true);
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Escape closes the window without writing anything.
            hide();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The key is consumed, so the focused field or button does not also act on it.
            confirm(m_editor.state().pendingCommand);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFParametrLiczbowy::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole window gets the body gradient, then the caption bar is painted over its top, with
    // a 2-pixel accent line below it.
    QLinearGradient body(0, 0, 0, height());
    body.setColorAt(0, BodyTop);
    body.setColorAt(1, BodyBottom);
    painter.fillRect(rect(), body);
    QLinearGradient bar(0, 0, 0, CaptionBarHeight);
    bar.setColorAt(0, BarTop);
    bar.setColorAt(1, BarBottom);
    painter.fillRect(0, 0, width(), CaptionBarHeight, bar);
    painter.fillRect(0, CaptionBarHeight, width(), 2, Accent);
    painter.setPen(Frame);
    // The -1 adjustment keeps the 1-pixel frame inside the widget's right and bottom edges.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kv512
