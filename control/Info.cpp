/*
 * The about window, draggable by its skin, shows the model's two texts and refreshes them on every
 * change the model signals.
 */
#include "control/Info.h"

#include "control/DeviceMessages.h"
#include "control/FormSkin.h"

#include <QKeyEvent>

namespace kv512 {

TFInfo::TFInfo(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    skinFormWindow(this, Image1, true);
    connect(OkButton, &QPushButton::clicked, this, &TFInfo::OkButtonClick);
}

void TFInfo::setModel(AboutModel *model)
{
    // The previous model is let go, so its changes no longer reach this window.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model)
        connect(model, &AboutModel::changed, this, &TFInfo::sync);
    // Filled at once from the new model; with a null model sync returns early and the texts stay
    // as they were.
    sync();
}

void TFInfo::sync()
{
    if (!m_model)
        return;
    info_pc->setText(m_model->infoPc());
    // The accessible name carries the same text, so assistive tools read the value itself.
    info_pc->setAccessibleName(m_model->infoPc());
    info_uc->setText(m_model->infoUc());
    info_uc->setAccessibleName(m_model->infoUc());
}

void TFInfo::OkButtonClick()
{
    hide();
}

void TFInfo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OkButtonClick();
    else
        QWidget::keyPressEvent(event);
}

} // namespace kv512
