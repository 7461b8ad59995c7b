#pragma once

#include <QProxyStyle>

namespace kv512 {

// The look of the main window's controls: buttons on a soft vertical
// gradient with a thin rounded border that turns orange under the mouse,
// the command groups marked by a coloured strip on the left with their
// names at the left, the red STOP, the caption's flat minimise and close
// buttons, and the framed lists, progress bar and listing. Painted here
// rather than by a style sheet, which would keep a cache of rules for each
// of the window's hundred controls from the start on.
class MainStyle : public QProxyStyle
{
    Q_OBJECT

public:
    MainStyle();

    // Gives every control of `window` this look, and its labels their colours.
    void apply(QWidget *window);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
};

} // namespace kv512
