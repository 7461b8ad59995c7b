#include "control/SkinnedWindow.h"

#include "common/WindowDrag.h"
#include "resources/Skin.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace kv512 {

SkinnedWindow::SkinnedWindow(const QString &objectName, const QString &caption, int width, int height,
                             bool draggable, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(width, height);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, width, height);
    Image1->setPixmap(skinBackground(objectName, width, height));
    Image1->setAccessibleName(caption);

    FormCaption = new QLabel(caption, this);
    FormCaption->setObjectName(QStringLiteral("FormCaption"));
    FormCaption->setGeometry(10, 6, width - 44, 18);
    FormCaption->setStyleSheet(QStringLiteral("color: white; font-family: Verdana, 'DejaVu Sans'; font-size: 12px;"));
    FormCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FormCaption->setAccessibleName(caption);

    CloseButton = new QPushButton(QStringLiteral("✕"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setGeometry(width - 28, 4, 24, 22);
    CloseButton->setFlat(true);
    CloseButton->setToolTip(QStringLiteral("Zamknij"));
    CloseButton->setAccessibleName(QStringLiteral("Zamknij"));
    CloseButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: none; font-size: 14px; }"
        "QPushButton:hover { background: #C0392B; }"));
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::hide);

    if (draggable)
        WindowDrag::install(Image1, this);
}

} // namespace kv512
