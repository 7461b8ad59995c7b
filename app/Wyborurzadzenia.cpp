/*
 * A window in which the operator picks one of several indexers. showChoice keeps a copy of the
 * device list and builds one row per device in the same order, so a row's index leads back to its
 * device. Choosing, by button, by activating a row or by Enter, emits deviceChosen and hides the
 * window. Cancel or Escape only hides it.
 */
#include "app/Wyborurzadzenia.h"

#include "control/FormSkin.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace kv512 {

TFWyborUrzadzenia::TFWyborUrzadzenia(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    skinFormWindow(this, Image1, true);
    // Both columns stretch to share the list's width.
    DeviceList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DeviceList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(ChooseButton, &QPushButton::clicked, this, &TFWyborUrzadzenia::ChooseButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFWyborUrzadzenia::CancelButtonClick);
    // Activating a row, by double-click or Enter on it, chooses it as the button does.
    connect(DeviceList, &QTreeWidget::itemActivated, this, [this] { ChooseButtonClick(); });
    // Choose stays disabled while no row is current, for example on an empty list.
    connect(DeviceList, &QTreeWidget::currentItemChanged, this,
            [this] { ChooseButton->setEnabled(DeviceList->currentItem() != nullptr); });
}

void TFWyborUrzadzenia::showChoice(const std::vector<d2xx::SerialDeviceInfo> &devices, const QString &selectedSerial)
{
    // Stored before the rows are built, so that row n always stands for m_devices[n].
    m_devices = devices;
    DeviceList->clear();
    QTreeWidgetItem *selected = nullptr;
    for (const d2xx::SerialDeviceInfo &d : devices) {
        const QString serial = QString::fromStdString(d.serialNumber);
        auto *item = new QTreeWidgetItem(DeviceList, {serial.isEmpty() ? QStringLiteral("(brak)") : serial,
                                                      QString::fromStdString(d.path)});
        item->setData(0, Qt::AccessibleTextRole,
                      serial.isEmpty() ? QStringLiteral("Bez numeru seryjnego") : QStringLiteral("Numer seryjny ") + serial);
        item->setData(1, Qt::AccessibleTextRole, QStringLiteral("Port ") + QString::fromStdString(d.path));
        // An empty serial never matches, even an empty selectedSerial. Among duplicates the first
        // match is selected.
        if (!selected && !serial.isEmpty() && serial == selectedSerial)
            selected = item;
    }
    if (!selected)
        selected = DeviceList->topLevelItem(0);
    DeviceList->setCurrentItem(selected);
    ChooseButton->setEnabled(selected != nullptr);
    centreWindow(this);
    show();
    raise();
    activateWindow();
    DeviceList->setFocus();
}

void TFWyborUrzadzenia::ChooseButtonClick()
{
    // With no current row the index is -1 and nothing happens.
    const int row = DeviceList->indexOfTopLevelItem(DeviceList->currentItem());
    if (row < 0 || row >= int(m_devices.size()))
        return;
    // Copied, so a slot that calls showChoice again and replaces m_devices cannot change the
    // device being sent.
    const d2xx::SerialDeviceInfo device = m_devices[std::size_t(row)];
    hide();
    emit deviceChosen(device);
}

void TFWyborUrzadzenia::CancelButtonClick()
{
    hide();
}

void TFWyborUrzadzenia::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels, both Return and keypad Enter choose, and any other key goes to QWidget's
    // handling.
    switch (event->key()) {
    case Qt::Key_Escape:
        CancelButtonClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChooseButtonClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kv512
