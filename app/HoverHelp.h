#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace kv512 {

class TFMain;

// The hover-help lines and tooltips of the main window: one table keyed by
// object name and one event filter. Moving the mouse over a listed control
// writes its two texts to Info1 and Info2; the background and the listing
// reset both to "..."; other controls leave them.
class HoverHelp : public QObject
{
    Q_OBJECT

public:
    struct Row
    {
        const char *control;
        const char *tooltip; // nullptr: no tooltip
        const char *info1;
        const char *info2;
    };

    explicit HoverHelp(TFMain *main);

    static const std::vector<Row> &rows();
    static const Row *row(const QString &control);

    // Tooltips, accessible names, mouse tracking and the filter on every listed control.
    void install(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFMain *m_main;
};

} // namespace kv512
