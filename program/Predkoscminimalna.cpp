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

#include <functional>

namespace kv512 {

namespace {

constexpr int WindowWidth = 230;
constexpr int PanelLeft = 1;
constexpr int PanelTop = 32;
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

QPixmap platePicture(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(BodyTop);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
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

// A label that runs an action when pressed (the labels beside boxes).
class ClickLabel : public QLabel
{
public:
    ClickLabel(const QString &text, QWidget *parent, std::function<void()> action)
        : QLabel(text, parent), m_action(std::move(action))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_action)
            m_action();
        QLabel::mousePressEvent(event);
    }

private:
    std::function<void()> m_action;
};

QString numberText(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

TFParametrLiczbowy::TFParametrLiczbowy(ProgramEditor &editor, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("FParametrLiczbowy"));
    setAccessibleName(QStringLiteral("Parametry komendy"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Silver);
    setPalette(pal);
    resize(WindowWidth, 162);

    // The window background drags the borderless window.
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("Image1"));
    m_background->setGeometry(0, 0, WindowWidth, 272);
    WindowDrag::install(m_background, this);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setGeometry(10, 6, WindowWidth - 20, 18);
    m_caption->setStyleSheet(QStringLiteral("color: white; font-family: Verdana, 'DejaVu Sans'; font-size: 12px;"));
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);

    buildPanels();

    // Key preview: Escape and Enter reach the window whichever control has the focus.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Building

QGroupBox *TFParametrLiczbowy::addPanel(const QString &name, int command, const QString &title, int height)
{
    auto *box = new QGroupBox(this);
    box->setObjectName(name);
    box->setAccessibleName(title.isEmpty() ? QStringLiteral("Przyspieszenie maksymalne") : title);
    box->setGeometry(PanelLeft, PanelTop, WindowWidth - 2, height - PanelTop - 1);
    box->hide();
    auto *image = new QLabel(box);
    image->setObjectName(QStringLiteral("Image%1").arg(++m_imageCount));
    image->setGeometry(0, 0, box->width(), box->height());
    image->setPixmap(platePicture(box->size()));
    WindowDrag::install(image, this);
    m_panels[command] = Panel{box, title, height};
    return box;
}

QLineEdit *TFParametrLiczbowy::addNumberField(QGroupBox *panel, const QString &name, const QString &unit, int row,
                                              const QString &accessible)
{
    const int y = 8 + 26 * row;
    auto *field = new QLineEdit(panel);
    field->setObjectName(name);
    field->setGeometry(8, y, 90, 22);
    field->setAccessibleName(accessible + QLatin1Char(' ') + unit);
    // Typing restores the normal background after a refused value.
    connect(field, &QLineEdit::textEdited, this, [field] { field->setPalette(QPalette()); });
    auto *label = new QLabel(unit, panel);
    label->setObjectName(name + QStringLiteral("_unit"));
    label->setGeometry(102, y, 124, 22);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return field;
}

QCheckBox *TFParametrLiczbowy::addBox(QGroupBox *panel, const QString &name, const QString &text, int x, int y,
                                      int width)
{
    auto *box = new QCheckBox(text, panel);
    box->setObjectName(name);
    box->setAccessibleName(text);
    box->setGeometry(x, y, width, 20);
    return box;
}

QCheckBox *TFParametrLiczbowy::addStateBox(QGroupBox *panel, const QString &name, int x, int y)
{
    auto *box = addBox(panel, name, QStringLiteral("Off"), x, y, 60);
    connect(box, &QCheckBox::toggled, box, [box](bool on) {
        box->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    });
    return box;
}

void TFParametrLiczbowy::addButtons(QGroupBox *panel, const QString &confirmName,
                                    void (TFParametrLiczbowy::*confirmSlot)())
{
    const int y = panel->height() - 30;
    auto *close = new QPushButton(QStringLiteral("Zamknij"), panel);
    close->setObjectName(panel->objectName() + QStringLiteral("_close"));
    close->setToolTip(QStringLiteral("Zamknij okno"));
    close->setAccessibleName(close->toolTip());
    close->setGeometry(10, y, 100, 24);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto *ok = new QPushButton(QStringLiteral("Ustaw"), panel);
    ok->setObjectName(confirmName);
    ok->setToolTip(QStringLiteral("Ustaw parametr"));
    ok->setAccessibleName(ok->toolTip());
    ok->setGeometry(118, y, 100, 24);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, confirmSlot);
}

void TFParametrLiczbowy::buildPanels()
{
    const QString speed = QStringLiteral("[obr/s]");
    const QString line = QStringLiteral("[linia]");

    QGroupBox *p = addPanel(QStringLiteral("p_vi"), CmdVmin, QStringLiteral("Prędkość minimalna"));
    m_vmin = addNumberField(p, QStringLiteral("num_vmin"), speed, 0, QStringLiteral("Prędkość minimalna"));
    addButtons(p, QStringLiteral("SetVminButton"), &TFParametrLiczbowy::SetVminButtonClick);

    p = addPanel(QStringLiteral("p_vx"), CmdVmax, QStringLiteral("Prędkość maksymalna"));
    m_vmax = addNumberField(p, QStringLiteral("num_vmax"), speed, 0, QStringLiteral("Prędkość maksymalna"));
    addButtons(p, QStringLiteral("SetVmaxButton"), &TFParametrLiczbowy::SetVmaxButtonClick);

    p = addPanel(QStringLiteral("p_ax"), CmdAmax, QString());
    m_amax = addNumberField(p, QStringLiteral("num_amax"), QStringLiteral("[obr/s^2]"), 0,
                            QStringLiteral("Przyspieszenie maksymalne"));
    addButtons(p, QStringLiteral("SetAmaxButton"), &TFParametrLiczbowy::SetAmaxButtonClick);

    p = addPanel(QStringLiteral("p_vt"), CmdVdest, QStringLiteral("Prędkość docelowa"));
    m_vdest = addNumberField(p, QStringLiteral("num_vdest"), speed, 0, QStringLiteral("Prędkość docelowa"));
    addButtons(p, QStringLiteral("SetVdestButton"), &TFParametrLiczbowy::SetVdestButtonClick);

    p = addPanel(QStringLiteral("p_xt"), CmdGoTo, QStringLiteral("Znajdź pozycję"));
    m_xdest = addNumberField(p, QStringLiteral("num_xdest"), QStringLiteral("[kroków]"), 0,
                             QStringLiteral("Pozycja zadana"));
    addButtons(p, QStringLiteral("SetXdestButton"), &TFParametrLiczbowy::SetXdestButtonClick);

    p = addPanel(QStringLiteral("p_h"), CmdHome, QStringLiteral("Bazuj"));
    m_homeV1 = addNumberField(p, QStringLiteral("num_home_v1"), speed, 0, QStringLiteral("Pierwsza prędkość bazowania"));
    m_homeV2 = addNumberField(p, QStringLiteral("num_home_v2"), speed, 1, QStringLiteral("Druga prędkość bazowania"));
    addButtons(p, QStringLiteral("SetHomeButton"), &TFParametrLiczbowy::SetHomeButtonClick);

    p = addPanel(QStringLiteral("p_ster"), CmdDriver, QStringLiteral("Skonfiguruj sterownik"));
    m_step = addNumberField(p, QStringLiteral("num_step"), QStringLiteral("[podział kroku]"), 0,
                            QStringLiteral("Podział kroku"));
    m_step->setMaxLength(3);
    m_step->setText(QStringLiteral("8"));
    m_mot = addNumberField(p, QStringLiteral("num_mot"), QStringLiteral("[kroków na obrót]"), 1,
                           QStringLiteral("Kroków na obrót"));
    m_mot->setMaxLength(4);
    m_mot->setText(QStringLiteral("200"));
    m_left = addBox(p, QStringLiteral("Left"), QStringLiteral("Czujnik LEWY"), 6, 56, 106);
    m_right = addBox(p, QStringLiteral("Right"), QStringLiteral("Czujnik PRAWY"), 112, 56, 114);
    for (int m = 0; m < 3; ++m) {
        auto *radio = new QRadioButton(p);
        radio->setObjectName(QStringLiteral("m%1_c").arg(m + 1));
        radio->setAccessibleName(QStringLiteral("Silnik %1").arg(m + 1));
        radio->setGeometry(8 + 72 * m, 77, 18, 18);
        radio->setChecked(m == 0);
        auto *label = new ClickLabel(QStringLiteral("Silnik %1").arg(m + 1), p, [radio] { radio->setChecked(true); });
        label->setObjectName(QStringLiteral("l%1").arg(m + 1));
        label->setGeometry(26 + 72 * m, 77, 52, 18);
        m_motorRadio[std::size_t(m)] = radio;
        m_motorRadioLabel[std::size_t(m)] = label;
    }
    addButtons(p, QStringLiteral("SetDriverButton"), &TFParametrLiczbowy::SetDriverButtonClick);

    p = addPanel(QStringLiteral("p_en"), CmdEnable, QStringLiteral("Wyjście enable"));
    m_enable = addStateBox(p, QStringLiteral("enable"), 10, 14);
    addButtons(p, QStringLiteral("SetEnableButton"), &TFParametrLiczbowy::SetEnableButtonClick);

    p = addPanel(QStringLiteral("p_w"), CmdWaitMs, QStringLiteral("Czekaj"));
    m_wait = addNumberField(p, QStringLiteral("num_wait"), QStringLiteral("[ms]"), 0, QStringLiteral("Czekaj"));
    addButtons(p, QStringLiteral("SetWaitButton"), &TFParametrLiczbowy::SetWaitButtonClick);

    p = addPanel(QStringLiteral("p_jl"), CmdJumpLine, QStringLiteral("Skocz do linii"));
    m_line = addNumberField(p, QStringLiteral("num_line"), line, 0, QStringLiteral("Skocz do linii"));
    addButtons(p, QStringLiteral("SetJumpLineButton"), &TFParametrLiczbowy::SetJumpLineButtonClick);

    p = addPanel(QStringLiteral("p_jp"), CmdCounterJump, QStringLiteral("Skocz jeśli licznik powtórzeń"));
    m_jumpLine = addNumberField(p, QStringLiteral("num_jump_line"), line, 0,
                                QStringLiteral("Skocz jeśli licznik powtórzeń"));
    addButtons(p, QStringLiteral("SetJumpCounterButton"), &TFParametrLiczbowy::SetJumpCounterButtonClick);

    p = addPanel(QStringLiteral("p_ji"), CmdInputJump, QStringLiteral("Skocz wejście"));
    m_lineIn = addNumberField(p, QStringLiteral("num_line_in"), line, 0, QStringLiteral("Skocz wejście"));
    m_input = new QComboBox(p);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setAccessibleName(QStringLiteral("Wejście"));
    for (int i = 1; i <= 6; ++i)
        m_input->addItem(QStringLiteral("Wejście %1").arg(i));
    m_input->setCurrentIndex(0);
    m_input->setGeometry(8, 36, 90, 22);
    m_inCh = addStateBox(p, QStringLiteral("in_ch"), 106, 37);
    addButtons(p, QStringLiteral("SetJumpInputButton"), &TFParametrLiczbowy::SetJumpInputButtonClick);

    p = addPanel(QStringLiteral("p_lp"), CmdCounter, QStringLiteral("Ustaw licznik powtórzeń"));
    m_count = addNumberField(p, QStringLiteral("num_count"), QStringLiteral("[powtórzeń]"), 0,
                             QStringLiteral("Ustaw licznik powtórzeń"));
    addButtons(p, QStringLiteral("SetCounterButton"), &TFParametrLiczbowy::SetCounterButtonClick);

    p = addPanel(QStringLiteral("p_out"), CmdSetOut, QStringLiteral("Ustaw Wyjścia"), 272);
    for (int n = 1; n <= 9; ++n) {
        const QString name = n <= 7 ? QStringLiteral("Wyjście %1").arg(n) : QStringLiteral("Przekanik %1").arg(n - 7);
        const int y = 8 + 22 * (n - 1);
        QCheckBox *include = addBox(p, QStringLiteral("w%1").arg(n), name, 10, y, 120);
        QCheckBox *state = addStateBox(p, QStringLiteral("w%1o").arg(n), 140, y);
        state->setAccessibleName(name + QStringLiteral(" stan"));
        state->setEnabled(false);
        connect(include, &QCheckBox::toggled, state, &QWidget::setEnabled);
        m_outInclude[std::size_t(n - 1)] = include;
        m_outState[std::size_t(n - 1)] = state;
    }
    addButtons(p, QStringLiteral("SetOutButton"), &TFParametrLiczbowy::SetOutButtonClick);

    p = addPanel(QStringLiteral("p_edit_out"), CmdEditOneOutput, QStringLiteral("Edytuj wyjścia"));
    m_inputNumber = new QLabel(p);
    m_inputNumber->setObjectName(QStringLiteral("input_number"));
    m_inputNumber->setGeometry(10, 14, 110, 20);
    m_wxo = addStateBox(p, QStringLiteral("wxo"), 130, 14);
    addButtons(p, QStringLiteral("EditOutputButton"), &TFParametrLiczbowy::EditOutputButtonClick);

    p = addPanel(QStringLiteral("p_kom"), CmdPrintUsb, QStringLiteral("Komunikat USB"));
    m_kom = addNumberField(p, QStringLiteral("num_kom"), QStringLiteral("[komunikat]"), 0,
                           QStringLiteral("Komunikat USB"));
    m_kom->setMaxLength(MaxMessageLength);
    addButtons(p, QStringLiteral("SetMessageButton"), &TFParametrLiczbowy::SetMessageButtonClick);

    p = addPanel(QStringLiteral("p_usb"), CmdSetUsb, QStringLiteral("Skonfiguruj komunikację"));
    m_usb = addStateBox(p, QStringLiteral("usb"), 10, 14);
    addButtons(p, QStringLiteral("SetUsbButton"), &TFParametrLiczbowy::SetUsbButtonClick);

    p = addPanel(QStringLiteral("p_m"), CmdWaitMotor, QStringLiteral("Czekaj na pozycję"));
    for (int m = 1; m <= 3; ++m)
        m_waitMotor[std::size_t(m - 1)] =
            addBox(p, QStringLiteral("m%1").arg(m), QStringLiteral("Silnik %1").arg(m), 10, 8 + 22 * (m - 1));
    addButtons(p, QStringLiteral("SetWaitMottor"), &TFParametrLiczbowy::SetWaitMottorClick);
    m_panels[CmdClearMotor] = Panel{p, QStringLiteral("Zeru licznik pozycji"), 162};
}

// ---------------------------------------------------------------------------
// Opening

void TFParametrLiczbowy::setTitle(const QString &title)
{
    setWindowTitle(title);
    m_caption->setText(title);
}

void TFParametrLiczbowy::showCentered()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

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
    if (motor >= 0) {
        const MotorConfig &config = m_editor.motors()[std::size_t(motor)];
        m_step->setText(numberText(config.stepDivision));
        m_mot->setText(numberText(config.stepsPerRevolution));
    }
    return true;
}

bool TFParametrLiczbowy::openPanel(int command)
{
    const auto it = m_panels.find(command);
    if (it == m_panels.end())
        return false;
    const Panel &panel = it->second;
    resize(WindowWidth, panel.height);
    for (auto &entry : m_panels)
        entry.second.box->hide();
    panel.box->show();
    if (!panel.title.isEmpty())
        setTitle(panel.title);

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
    if (m_editor.beginEdit(caretLine) != ProgramEditor::Outcome::OpenPanel)
        return false;
    fillFromRecord(caretLine);
    return openPanel(m_editor.state().pendingCommand);
}

void TFParametrLiczbowy::openDirectConfiguration()
{
    m_editor.state().mode = EditMode::DirectConfig;
    m_editor.state().pendingCommand = CmdDriver;
    openPanel(CmdDriver);
}

void TFParametrLiczbowy::fillFromRecord(int line)
{
    const CommandRecord r = m_editor.buffer().record(line);
    switch (r.type()) {
    case CmdVmin: m_vmin->setText(milliText(r.valueA())); break;
    case CmdVmax: m_vmax->setText(milliText(r.valueA())); break;
    case CmdVdest: m_vdest->setText(milliText(r.valueA())); break;
    case CmdAmax: m_amax->setText(milliText(r.valueA())); break;
    case CmdEnable: m_enable->setChecked(r.p(1) == 1); break;
    case CmdWaitMs: m_wait->setText(numberText(r.valueA())); break;
    case CmdJumpLine: m_line->setText(numberText(r.valueA())); break;
    case CmdGoTo: m_xdest->setText(numberText(r.valueA())); break;
    case CmdHome:
        m_homeV1->setText(milliText(r.valueA()));
        m_homeV2->setText(milliText(r.valueB()));
        break;
    case CmdCounter: m_count->setText(numberText(r.valueA())); break;
    case CmdCounterJump: m_jumpLine->setText(numberText(r.valueA())); break;
    case CmdSetOut:
        m_inputNumber->setText(r.p(1) <= 7 ? QStringLiteral("Wyjście %1").arg(r.p(1))
                                           : QStringLiteral("Przekaźnik %1").arg(r.p(1) - 7));
        m_wxo->setChecked(r.p(2) == 1);
        break;
    case CmdInputJump:
        m_lineIn->setText(numberText(r.valueA()));
        m_input->setCurrentIndex(std::clamp(int(r.p(5)) - 1, 0, 5));
        m_inCh->setChecked(r.p(6) == 1);
        break;
    case CmdDriver:
        m_step->setText(numberText(r.p(3) * 256 + r.p(4)));
        m_mot->setText(numberText(r.valueB()));
        m_left->setChecked(r.p(1) != 0);
        m_right->setChecked(r.p(2) != 0);
        break;
    case CmdSetUsb: m_usb->setChecked(r.p(1) == 1); break;
    case CmdPrintUsb: {
        const int n = std::min<int>(r.p(1), MaxMessageLength);
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes.append(char(r.p(2 + i)));
        m_kom->setText(decodeMessage(bytes));
        break;
    }
    case CmdWaitMotor:
    case CmdClearMotor:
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
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, salmon());
    field->setPalette(pal);
}

void TFParametrLiczbowy::finish()
{
    m_editor.host().printProgram();
    hide();
}

void TFParametrLiczbowy::confirm(int command)
{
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
    const auto motors = m_editor.host().motorSelection();
    const auto value = convertSpeed(field->text(), static_cast<SpeedRange>(range));
    if (!value) {
        markBad(field);
        return;
    }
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
    if (perMotor)
        m_editor.writePerMotor(std::uint8_t(type), motors, params);
    else
        m_editor.writeRecord(std::uint8_t(type), ControllerMotor, params);
    finish();
}

void TFParametrLiczbowy::confirmJump(QLineEdit *field, int type)
{
    const auto value = convertJumpLine(field->text(), m_editor.buffer().commandCount());
    if (!value) {
        markBad(field);
        return;
    }
    m_editor.writeRecord(std::uint8_t(type), ControllerMotor, RecordParams().valueA(*value));
    finish();
}

void TFParametrLiczbowy::SetVminButtonClick() { confirmSpeed(m_vmin, CmdVmin, int(SpeedRange::Unsigned)); }
void TFParametrLiczbowy::SetVmaxButtonClick() { confirmSpeed(m_vmax, CmdVmax, int(SpeedRange::Unsigned)); }
void TFParametrLiczbowy::SetAmaxButtonClick() { confirmSpeed(m_amax, CmdAmax, int(SpeedRange::Acceleration)); }
void TFParametrLiczbowy::SetVdestButtonClick() { confirmSpeed(m_vdest, CmdVdest, int(SpeedRange::Signed)); }

void TFParametrLiczbowy::SetXdestButtonClick()
{
    confirmWhole(m_xdest, CmdGoTo, -MaxPosition, MaxPosition, true);
}

void TFParametrLiczbowy::SetWaitButtonClick() { confirmWhole(m_wait, CmdWaitMs, 0, MaxWaitMs, false); }
void TFParametrLiczbowy::SetCounterButtonClick() { confirmWhole(m_count, CmdCounter, 0, MaxCounter, false); }
void TFParametrLiczbowy::SetJumpLineButtonClick() { confirmJump(m_line, CmdJumpLine); }
void TFParametrLiczbowy::SetJumpCounterButtonClick() { confirmJump(m_jumpLine, CmdCounterJump); }

void TFParametrLiczbowy::SetHomeButtonClick()
{
    const auto motors = m_editor.host().motorSelection();
    const auto first = convertSpeed(m_homeV1->text(), SpeedRange::Unsigned);
    if (!first) {
        markBad(m_homeV1);
        return;
    }
    m_homeV1->setText(first->text);
    const auto second = convertSpeed(m_homeV2->text(), SpeedRange::Unsigned);
    if (!second) {
        markBad(m_homeV2);
        return;
    }
    m_homeV2->setText(second->text);
    m_editor.writePerMotor(CmdHome, motors, RecordParams().valueA(first->milli).valueB(second->milli));
    finish();
}

void TFParametrLiczbowy::SetJumpInputButtonClick()
{
    const auto value = convertJumpLine(m_lineIn->text(), m_editor.buffer().commandCount());
    if (!value) {
        markBad(m_lineIn);
        return;
    }
    RecordParams params = RecordParams().valueA(*value);
    params.set(5, std::uint8_t(m_input->currentIndex() + 1)).set(6, m_inCh->isChecked() ? 1 : 0);
    m_editor.writeRecord(CmdInputJump, ControllerMotor, params);
    finish();
}

void TFParametrLiczbowy::SetEnableButtonClick()
{
    m_editor.writeRecord(CmdEnable, ControllerMotor, RecordParams().set(1, m_enable->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetUsbButtonClick()
{
    m_editor.writeRecord(CmdSetUsb, ControllerMotor, RecordParams().set(1, m_usb->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetMessageButtonClick()
{
    const QByteArray bytes = encodeMessage(m_kom->text());
    RecordParams params;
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
    if (!m_editor.checkOutputCapacity(chosen))
        return;
    const EditMode mode = m_editor.state().mode;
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
        m_editor.writeRecord(CmdSetOut, ControllerMotor, RecordParams().set(2, m_wxo->isChecked() ? 1 : 0));
    finish();
}

void TFParametrLiczbowy::SetWaitMottorClick()
{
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
        motors = m_editor.host().motorSelection();
    }

    const auto division = convertWhole(m_step->text(), 1, MaxStepDivision);
    if (!division) {
        markBad(m_step);
        return;
    }
    m_step->setText(numberText(*division));
    const auto steps = convertWhole(m_mot->text(), 1, MaxStepsPerRevolution);
    if (!steps) {
        markBad(m_mot);
        return;
    }
    m_mot->setText(numberText(*steps));

    for (int m = 0; m < 3; ++m) {
        if (motors[std::size_t(m)])
            m_editor.motors()[std::size_t(m)] = MotorConfig{*division, *steps};
    }
    m_editor.host().refreshMotorLabels();

    if (direct) {
        m_editor.shell().pushStatus(QStringLiteral("Parametry silników zostały ustawione"));
        return;
    }

    RecordParams params;
    params.set(1, m_left->isChecked() ? 1 : 0)
        .set(2, m_right->isChecked() ? 1 : 0)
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
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            confirm(m_editor.state().pendingCommand);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFParametrLiczbowy::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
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
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kv512
