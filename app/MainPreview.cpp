#include "app/MainPreview.h"

#include "app/Main.h"
#include "app/MainEditing.h"
#include "control/FormSkin.h"
#include "preview/Podgladprogramu.h"

#include <QAction>
#include <QMenu>

namespace kv512 {

MainPreview::MainPreview(TFMain &main)
    : m_main(main)
{
    // At the end of the menu: the other items keep their places.
    m_main.Popup->addSeparator();
    m_action = m_main.Popup->addAction(QStringLiteral("Podgląd programu"));
    m_action->setObjectName(QStringLiteral("PodgladProgramu1"));
    QObject::connect(m_action, &QAction::triggered, &m_main, [this] { PodgladProgramuClick(); });
}

MainPreview::~MainPreview() = default;

void MainPreview::PodgladProgramuClick()
{
    const bool first = !m_window;
    if (first) {
        m_window = std::make_unique<TFPodgladProgramu>(m_main.dialogs);
        QObject::connect(m_window.get(), &TFPodgladProgramu::lineChosen, &m_main, [this](int line) {
            if (m_main.editing)
                m_main.editing->selectWholeLine(line - 1);
        });
        QObject::connect(m_window.get(), &TFPodgladProgramu::refreshRequested, &m_main, [this] { refresh(); });
    }
    refresh();
    // Like the other windows: centred on the desktop the first time, then
    // wherever the operator leaves it.
    if (first)
        centreWindow(m_window.get());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainPreview::refresh()
{
    m_window->showProgram(m_main.buffer, m_main.motorConfig);
}

} // namespace kv512
