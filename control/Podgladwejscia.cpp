#include "control/Podgladwejscia.h"

#include "resources/Skin.h"

#include <QPushButton>

namespace kv512 {

TFPodgladWejscia::TFPodgladWejscia(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FPodgladWejscia"), QStringLiteral("Aktualny stan wejść/wyjść"), 389, 358, true,
                    parent)
{
    setupUi(this);
    setCloseButton(QStringLiteral("closeButton"), QStringLiteral("Zamknij okno"));
    closeButton = CloseButton;
    connect(CloseButton, &QPushButton::clicked, this, &TFPodgladWejscia::closeRequested);

    m_lamps = {im1, im2, im3, im4, im5, im6, im7, im8, im9, im10, im11, im12, im13, im14, im15, im16, im17};
    // Every lamp starts dark. What it stands for, from the form, goes into
    // what a screen reader says with its state.
    for (int k = 1; k <= Lamps; ++k) {
        lamp(k)->setProperty("lampName", lamp(k)->accessibleName());
        lamp(k)->setProperty("loads", 0);
        setLamp(k, false);
    }
    setStale(false);
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TFPodgladWejscia::setLamp(int k, bool lit)
{
    QLabel *l = lamp(k);
    const QString picture = lit ? QStringLiteral("ID_led_on") : QStringLiteral("ID_led_off");
    l->setPixmap(lampPicture(picture, LampSize));
    l->setProperty("picture", picture);
    l->setProperty("loads", l->property("loads").toInt() + 1);
    // Not only the colour tells the state: a screen reader reads it too. A
    // relay is masculine, the outputs and inputs are neuter.
    const QString name = l->property("lampName").toString();
    const bool masculine = name.startsWith(QLatin1String("Przekaźnik"));
    const QString state = lit ? (masculine ? QStringLiteral("włączony") : QStringLiteral("włączone"))
                              : (masculine ? QStringLiteral("wyłączony") : QStringLiteral("wyłączone"));
    l->setAccessibleName(name + QStringLiteral(": ") + state);
}

void TFPodgladWejscia::setStale(bool stale)
{
    m_stale = stale;
    // A lamp that is no longer refreshed is dimmed.
    for (QLabel *l : m_lamps) {
        l->setEnabled(!stale);
        l->setProperty("stale", stale);
    }
}

bool TFPodgladWejscia::eventFilter(QObject *watched, QEvent *event)
{
    return hideOnEscape(watched, event) || SkinnedWindow::eventFilter(watched, event);
}

} // namespace kv512
