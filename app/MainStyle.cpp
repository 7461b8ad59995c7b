/*
 * Paints the main window in one flat look as a QProxyStyle: push buttons, progress bars, combo
 * boxes and the listing's frame are drawn here, everything else by the base style. apply installs
 * the style on those widgets of a window and sets label and fill colours from the dynamic
 * properties role, colour and fill. A push button's look follows kindOf, which checks three object
 * names first and then the group property; stripOf and drawButton then choose fill, border, strip,
 * text colour and alignment from that kind. The colour constants at the top are shared by buttons,
 * bars, combos and the frame.
 */
#include "app/MainStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOption>

namespace kv512 {

namespace {

const QColor Text(0x1d, 0x2a, 0x3a);
const QColor DisabledText(0x8a, 0x94, 0xa0);
const QColor Border(0x8d, 0x9a, 0xab);
const QColor HoverBorder(0xe0, 0x8a, 0x1e);

// What a push button of the main window is, by its name and its "group".
enum class Kind { Plain, Motor, Controller, Direct, Run, Halt, Stop, Minimise, Close };

// Object names win over the group property, so the stop, minimise and close buttons keep their
// look whatever group they carry; an unknown or missing group gives Plain.
Kind kindOf(const QWidget *w)
{
    const QString name = w->objectName();
    if (name == QLatin1String("StopButton"))
        return Kind::Stop;
    if (name == QLatin1String("MinimalizeButton"))
        return Kind::Minimise;
    if (name == QLatin1String("CloseButton"))
        return Kind::Close;
    const QString group = w->property("group").toString();
    if (group == QLatin1String("motor"))
        return Kind::Motor;
    if (group == QLatin1String("controller"))
        return Kind::Controller;
    if (group == QLatin1String("direct"))
        return Kind::Direct;
    if (group == QLatin1String("run"))
        return Kind::Run;
    if (group == QLatin1String("halt"))
        return Kind::Halt;
    return Kind::Plain;
}

// The colour of a command group's strip; none for other buttons.
QColor stripOf(Kind kind)
{
    // Only Motor, Controller and Direct get a strip; Run and Halt differ only by text colour and,
    // having no strip, are centred.
    switch (kind) {
    case Kind::Motor: return QColor(0x5b, 0x7f, 0xa6);
    case Kind::Controller: return QColor(0x4a, 0x4f, 0x57);
    case Kind::Direct: return QColor(0xe0, 0x8a, 0x1e);
    default: return QColor();
    }
}

// A vertical gradient from top at r's top edge to bottom at its bottom edge.
QBrush downwards(const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Moves the outline half a pixel inwards so a one-pixel antialiased pen lies on pixel centres
// inside the widget: QRect(0, 0, 100, 30) becomes a 99 by 29 rectangle from (0.5, 0.5).
QRectF inner(const QRect &r)
{
    return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
}

void drawButton(const QStyleOptionButton &option, Kind kind, QPainter *p, const QWidget *widget, const QStyle *style)
{
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hover = enabled && (option.state & QStyle::State_MouseOver);
    // State_On counts as pressed, so a checked button is drawn down.
    const bool down = option.state & (QStyle::State_Sunken | QStyle::State_On);
    const QRectF r = inner(option.rect);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    // Minimise and Close have no frame; a rounded fill appears only under the mouse while enabled.
    case Kind::Minimise:
    case Kind::Close:
        if (hover) {
            p->setPen(Qt::NoPen);
            p->setBrush(kind == Kind::Close ? QColor(0xc0, 0x39, 0x2b) : QColor(0x4d, 0x65, 0x84));
            p->drawRoundedRect(r, 3, 3);
        }
        break;
    case Kind::Stop:
        p->setPen(QColor(0x6e, 0x14, 0x0e));
        p->setBrush(down    ? QBrush(QColor(0x8c, 0x1c, 0x13))
                    : hover ? downwards(r, QColor(0xee, 0x6a, 0x5f), QColor(0xb9, 0x2d, 0x23))
                            : downwards(r, QColor(0xe2, 0x57, 0x4c), QColor(0xa8, 0x23, 0x1a)));
        p->drawRoundedRect(r, 5, 5);
        break;
    default: {
        p->setPen(hover ? HoverBorder : Border);
        p->setBrush(down    ? QBrush(QColor(0xc9, 0xd3, 0xdf))
                    : hover ? downwards(r, QColor(0xff, 0xff, 0xff), QColor(0xee, 0xf2, 0xf6))
                            : downwards(r, QColor(0xfd, 0xfe, 0xfe), QColor(0xdf, 0xe5, 0xec)));
        p->drawRoundedRect(r, 3, 3);
        // The strip is a 4-pixel column at the left edge, clipped to the rounded outline of the
        // full rect so its corners follow the button's.
        if (const QColor strip = stripOf(kind); strip.isValid()) {
            QPainterPath outline;
            outline.addRoundedRect(QRectF(option.rect), 3, 3);
            p->setClipPath(outline);
            p->fillRect(QRect(option.rect.left(), option.rect.top(), 4, option.rect.height()), strip);
        }
        break;
    }
    }
    p->restore();

    // The name: a group's at the left after its strip, others centred.
    QColor text = Text;
    switch (kind) {
    case Kind::Stop:
    case Kind::Minimise:
    case Kind::Close: text = Qt::white; break;
    case Kind::Run: text = QColor(0x0f, 0x5d, 0x1a); break;
    case Kind::Halt: text = QColor(0x8c, 0x1c, 0x13); break;
    default: text = enabled ? Text : DisabledText; break;
    }
    const bool grouped = stripOf(kind).isValid();
    // Minimise and Close centre their text in the whole rect; grouped buttons start 12 pixels in
    // to clear the strip, and others keep 5 pixels each side.
    const QRect label = kind == Kind::Minimise || kind == Kind::Close
                            ? option.rect
                            : option.rect.adjusted(grouped ? 12 : 5, 1, -5, -1);
    p->save();
    p->setPen(text);
    p->drawText(label, (grouped ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextShowMnemonic,
                option.text);
    p->restore();

    // Keyboard focus shows, as the operator moves through with Tab.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        QStyleOptionFocusRect focus;
        // Copies only the common QStyleOption part of the button's option into the focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect.adjusted(3, 3, -3, -3);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, widget);
    }
}

} // namespace

MainStyle::MainStyle() = default;

void MainStyle::apply(QWidget *window)
{
    const auto recolour = [](QWidget *w, QPalette::ColorRole role, const QColor &colour) {
        QPalette palette = w->palette();
        palette.setColor(role, colour);
        w->setPalette(palette);
    };
    // Every descendant is visited; push buttons, combo boxes, progress bars and the widget named
    // ProgramView are drawn by this style, and the rest keep theirs.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QProgressBar *>(w)
            || w->objectName() == QLatin1String("ProgramView")) {
            w->setStyle(this);
            w->setAttribute(Qt::WA_Hover); // the orange border under the mouse
        }
        // Disabled combos get DisabledText for both the item text and the button text roles.
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QPalette palette = combo->palette();
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText})
                palette.setColor(QPalette::Disabled, role, DisabledText);
            combo->setPalette(palette);
        }
        // A label's colour: its role's, or the one the form names.
        const QString role = w->property("role").toString();
        // The colour property is applied after role, so a widget with both takes colour.
        if (role == QLatin1String("section"))
            recolour(w, QPalette::WindowText, QColor(0x3a, 0x4f, 0x6b));
        else if (role == QLatin1String("status"))
            recolour(w, QPalette::WindowText, Qt::black);
        if (const QVariant colour = w->property("colour"); colour.isValid())
            recolour(w, QPalette::WindowText, QColor(colour.toString()));
        // Without auto fill, the Window role would hold a colour that is never painted.
        if (const QVariant fill = w->property("fill"); fill.isValid()) {
            recolour(w, QPalette::Window, QColor(fill.toString()));
            w->setAutoFillBackground(true);
        }
    }
}

void MainStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    // Only buttons with a widget are custom drawn, since kindOf needs its name and properties;
    // other push buttons go to the base style.
    if (element == CE_PushButton && widget) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawButton(*button, kindOf(widget), painter, widget, this);
            return;
        }
    }
    if (element == CE_ProgressBar) {
        if (const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF r = inner(bar->rect);
            painter->setPen(Border);
            painter->setBrush(Qt::white);
            painter->drawRoundedRect(r, 2, 2);
            // The span is computed in 64 bits so maximum minus minimum cannot overflow int. With
            // minimum 0, maximum 200 and progress 50, part is 0.25, and a 100-pixel-wide bar fills
            // 98 × 0.25 = 24.5 pixels of its inset chunk; progress past maximum is clamped to a
            // full bar.
            const qint64 span = qint64(bar->maximum) - bar->minimum;
            // An empty range, or progress at or below minimum, leaves the bar empty.
            if (span > 0 && bar->progress > bar->minimum) {
                const double part = double(qMin<qint64>(qint64(bar->progress) - bar->minimum, span)) / double(span);
                const QRectF chunk = QRectF(bar->rect).adjusted(1, 1, -1, -1);
                const QRectF filled(chunk.left(), chunk.top(), chunk.width() * part, chunk.height());
                painter->setPen(Qt::NoPen);
                painter->setBrush(downwards(filled, QColor(0x6f, 0xa8, 0xdc), QColor(0x2f, 0x6e, 0xa8)));
                painter->drawRect(filled);
            }
            // The text is drawn last, over the fill.
            if (bar->textVisible) {
                painter->setPen(Text);
                painter->drawText(bar->rect, Qt::AlignCenter, bar->text);
            }
            painter->restore();
            return;
        }
    }
    // Plain text edits, the listing among them, get a one-pixel rectangle; the rect is shrunk by
    // one at right and bottom so that line stays inside the widget.
    if (element == CE_ShapedFrame && widget && qobject_cast<const QPlainTextEdit *>(widget)) {
        painter->save();
        painter->setPen(Border);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MainStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // Only the box and its down arrow are drawn here, with the box greyed when disabled.
    if (control == CC_ComboBox) {
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            const bool enabled = combo->state & State_Enabled;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Border);
            painter->setBrush(enabled ? QColor(Qt::white) : QColor(0xec, 0xef, 0xf3));
            painter->drawRoundedRect(inner(combo->rect), 2, 2);
            painter->restore();
            // The arrow gets its own copy of the option: an 8 by 8 rect centred on the arrow
            // sub-control, with ButtonText carrying the arrow colour.
            QStyleOption arrow = *combo;
            const QRect drop = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            arrow.rect = QRect(0, 0, 8, 8);
            arrow.rect.moveCenter(drop.center());
            arrow.palette.setColor(QPalette::ButtonText, enabled ? Text : DisabledText);
            drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace kv512
