#pragma once

#include <memory>

class QAction;

namespace kv512 {

class TFMain;
class TFPodgladProgramu;

// "Podgląd programu", the last item of the listing's pop-up menu: the
// program of the listing run with the motors' data, without the device; the
// preview's time slider selects the line in the listing.
class MainPreview
{
public:
    explicit MainPreview(TFMain &main);
    ~MainPreview();

    void PodgladProgramuClick();
    // Null until the preview is first opened.
    TFPodgladProgramu *window() { return m_window.get(); }
    QAction *action() { return m_action; }

private:
    void refresh();

    TFMain &m_main;
    QAction *m_action = nullptr;
    std::unique_ptr<TFPodgladProgramu> m_window;
};

} // namespace kv512
