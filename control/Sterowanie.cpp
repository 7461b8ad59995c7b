/*
 * Drives the control dialog. openFor picks one row of the Settings table and shows its caption,
 * unit and the value entry it needs. OK, Enter and the jog buttons pass the motor choice and the
 * entered value to the attached DirectControl. Its outcome decides the feedback: a refusal message
 * when the selection is not one motor, a tinted entry when the number cannot be read. Until attach
 * is called, the buttons return at once.
 */
#include "control/Sterowanie.h"

#include "common/Dialogs.h"
#include "common/NumberListModel.h"
#include "control/DirectControl.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kv512 {

namespace {

// One row per setting: its kind, the caption the dialog shows and the unit beside the value, as
// UTF-8 text.
struct Setting
{
    ControlKind kind;
    const char *caption;
    const char *unit;
};

constexpr Setting Settings[] = {
    {ControlKind::Mode, "Tryb", ""},
    {ControlKind::Vmin, "Prędkość minimalna", "[obr/s]"},
    {ControlKind::Vmax, "Prędkość maksymalna", "[obr/s]"},
    {ControlKind::Amax, "Przyspieszenie maksymalne", "[obr/s^2]"},
    {ControlKind::Vdest, "Prędkość zadana", "[obr/s]"},
    {ControlKind::Xdest, "Pozycja zadana", "[kroków]"},
};

constexpr int DefaultIncrementIndex = 499; // "500"

} // namespace

const QColor &TFSterowanie::badNumberColour()
{
    // Made once on first use and handed out by reference.
    static const QColor c(253, 124, 102);
    return c;
}

TFSterowanie::TFSterowanie(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FSterowanie"), QStringLiteral("Sterowanie"), 300, 160, true, parent)
{
    setupUi(this);
    setCloseButton(QStringLiteral("SpeedButton1"), QStringLiteral("Zamknij okno"));
    // SpeedButton1 and CloseButton are the same button.
    SpeedButton1 = CloseButton;

    Inc->setModel(new NumberListModel(1, motorunits::JogIncrementMax, Inc));
    Inc->setCurrentIndex(DefaultIncrementIndex);
    // The mode list's rows follow MotorMode's values, so the enum converts straight to a row
    // index.
    mode->setCurrentIndex(int(MotorMode::Ramp));

    connect(OkButton, &QPushButton::clicked, this, &TFSterowanie::OkButtonClick);
    connect(UpButton, &QPushButton::clicked, this, &TFSterowanie::UpButtonClick);
    connect(DownButton, &QPushButton::clicked, this, &TFSterowanie::DownButtonClick);
    // Any edit of the number clears the bad-number tint at once.
    connect(number, &QLineEdit::textChanged, this, [this] { setNumberBad(false); });

    // The dialog sees Enter and Esc before its controls do; the labels
    // beside the radio buttons choose their motor.
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // Starts on the position setting, matching m_kind's initial value, so the jog controls show.
    openFor(ControlKind::Xdest);
}

void TFSterowanie::attach(DirectControl &control, Dialogs &dialogs)
{
    // Only pointers are kept; both objects must outlive every click that uses them.
    m_control = &control;
    m_dialogs = &dialogs;
}

void TFSterowanie::openFor(ControlKind kind)
{
    m_kind = kind;
    // A kind missing from Settings leaves the previous caption and unit in place.
    for (const Setting &s : Settings) {
        if (s.kind != kind)
            continue;
        FormCaption->setText(QString::fromUtf8(s.caption));
        FormCaption->setAccessibleName(FormCaption->text());
        unit->setText(QString::fromUtf8(s.unit));
        unit->setAccessibleName(unit->text());
    }
    const bool isMode = kind == ControlKind::Mode;
    mode->setVisible(isMode);
    number->setVisible(!isMode);
    // The mode list keeps its choice; only the number entry is emptied.
    if (!isMode)
        number->clear();
    setNumberBad(false);
    unit->setVisible(true);
    const bool isPosition = kind == ControlKind::Xdest;
    UpButton->setVisible(isPosition);
    DownButton->setVisible(isPosition);
    // The jog controls show only for the position setting; openFor brings them back after hideJog.
    Inc->setVisible(isPosition);
}

void TFSterowanie::hideJog()
{
    UpButton->hide();
    DownButton->hide();
    Inc->hide();
}

std::array<bool, 3> TFSterowanie::motorSelection() const
{
    return {m1_check->isChecked(), m2_check->isChecked(), m3_check->isChecked()};
}

void TFSterowanie::OkButtonClick()
{
    if (!m_control)
        return;
    // Both the typed text and the mode row go along for every kind.
    switch (m_control->send(m_kind, motorSelection(), number->text(), mode->currentIndex())) {
    case DirectControl::Outcome::NotOneMotor:
        refuseManyMotors();
        break;
    case DirectControl::Outcome::Unreadable:
        setNumberBad(true);
        break;
    // A sent value leaves the dialog open and the text as typed.
    case DirectControl::Outcome::Sent:
        break;
    }
}

void TFSterowanie::jog(bool forward)
{
    if (!m_control)
        return;
    // For a jog, only the one-motor refusal gets feedback; other outcomes are silent.
    if (m_control->jog(forward, motorSelection(), Inc->currentIndex()) == DirectControl::Outcome::NotOneMotor)
        refuseManyMotors();
}

void TFSterowanie::refuseManyMotors()
{
    // Without attached dialogs the refusal shows nothing.
    if (m_dialogs)
        m_dialogs->message(nullptr, QStringLiteral("Sterowanie"),
                           QStringLiteral("Nie mozesz sterowac wiecej niz jednym silnikiem jednoczesnie"),
                           Dialogs::Icon::Exclamation);
}

void TFSterowanie::setNumberBad(bool bad)
{
    QPalette pal = number->palette();
    // The normal colour is taken from the dialog's own palette, so clearing the tint restores the
    // usual entry background.
    pal.setColor(QPalette::Base, bad ? badNumberColour() : palette().color(QPalette::Base));
    number->setPalette(pal);
}

bool TFSterowanie::eventFilter(QObject *watched, QEvent *event)
{
    // A drop-down list's popup is a window of its own: its keys are its own.
    if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() != this)
        return SkinnedWindow::eventFilter(watched, event);
    // A left click on a label beside a radio button selects that motor, and the click goes no
    // further.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const std::array<QLabel *, 3> labels{i1, i2, i3};
        const std::array<QRadioButton *, 3> radios{m1_check, m2_check, m3_check};
        for (std::size_t m = 0; m < 3; ++m) {
            if (watched == labels[m]) {
                radios[m]->setChecked(true);
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The filter sits on every child present at construction, so Return or Enter in any of
        // them sends the value, caught before that widget sees the key; Esc hides.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkButtonClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    // Every other event gets the base class's handling.
    return SkinnedWindow::eventFilter(watched, event);
}

} // namespace kv512
