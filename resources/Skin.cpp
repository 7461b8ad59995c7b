#include "resources/Skin.h"

#include <QEvent>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <memory>

static void initSkinResource()
{
    Q_INIT_RESOURCE(skin);
}

namespace kv512 {

namespace {

QPixmap render(QSvgRenderer &renderer, int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QPixmap render(const QString &path, int width, int height)
{
    initSkin();
    QSvgRenderer renderer(path);
    return render(renderer, width, height);
}

// Draws a window's skin over a control when the control is painted.
class SkinPainter : public QObject
{
public:
    SkinPainter(QWidget *background, const QString &path)
        : QObject(background)
        , m_path(path)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Read at the first showing: a window never opened never reads it.
        if (!m_renderer)
            m_renderer = std::make_unique<QSvgRenderer>(m_path);
        auto *w = static_cast<QWidget *>(watched);
        QPainter painter(w);
        painter.setClipRegion(static_cast<QPaintEvent *>(event)->region());
        m_renderer->render(&painter, QRectF(w->rect()));
        return true;
    }

private:
    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

void initSkin()
{
    static const bool done = (initSkinResource(), true);
    (void)done;
}

void paintSkin(QWidget *background, const QString &window)
{
    initSkin();
    background->installEventFilter(new SkinPainter(background, QStringLiteral(":/skin/%1.svg").arg(window)));
}

QPixmap lampPicture(const QString &name, int size)
{
    // Four pictures in two or three sizes: drawn once, shared by every lamp.
    static QHash<QString, QPixmap> drawn;
    const QString key = name + QLatin1Char('@') + QString::number(size);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    const QPixmap pixmap = render(QStringLiteral(":/lamps/%1.svg").arg(name), size, size);
    drawn.insert(key, pixmap);
    return pixmap;
}

QIcon applicationIcon()
{
    initSkin();
    // The artwork is read once and drawn at the sizes a window's icon is
    // shown at (title bar, task bar, window switcher); launchers and menus
    // take the scalable icon the package installs.
    QSvgRenderer artwork(QStringLiteral(":/icon/kv512-station.svg"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(render(artwork, size, size));
    return icon;
}

} // namespace kv512
