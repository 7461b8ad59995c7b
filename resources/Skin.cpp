#include "resources/Skin.h"

#include <QPainter>
#include <QSvgRenderer>

static void initSkinResource()
{
    Q_INIT_RESOURCE(skin);
}

namespace kv512 {

namespace {

QPixmap render(const QString &path, int width, int height)
{
    initSkin();
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

void initSkin()
{
    static const bool done = (initSkinResource(), true);
    (void)done;
}

QPixmap skinBackground(const QString &window, int width, int height)
{
    return render(QStringLiteral(":/skin/%1.svg").arg(window), width, height);
}

QPixmap lampPicture(const QString &name, int size)
{
    return render(QStringLiteral(":/lamps/%1.svg").arg(name), size, size);
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(QStringLiteral(":/icon/kv512-station.svg"), size, size));
    return icon;
}

} // namespace kv512
