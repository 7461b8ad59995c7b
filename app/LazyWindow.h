#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kv512 {

// A window made the first time something needs it, then kept until the
// station ends. Used like a pointer to the window: using it makes the
// window; made() tells whether it exists without making it. Whoever wires
// the window asks whenMade(): the wiring runs when the window is made (at
// once if it already is), so a window made late is wired like one made at
// start.
template <class T>
class LazyWindow
{
public:
    using Make = std::function<std::unique_ptr<T>()>;
    using Wire = std::function<void(T &)>;

    // `objectName` is the name the window is made with.
    LazyWindow(const char *objectName, Make make) : m_name(QLatin1String(objectName)), m_make(std::move(make)) {}
    LazyWindow(const LazyWindow &) = delete;
    LazyWindow &operator=(const LazyWindow &) = delete;

    T *get()
    {
        if (!m_window && m_make) {
            m_window = m_make();
            m_window->setObjectName(m_name);
            // The window exists before its wiring runs: wiring that uses the
            // window again finds it instead of making a second one.
            for (const Wire &wire : m_wiring)
                wire(*m_window);
        }
        return m_window.get();
    }
    T *made() const { return m_window.get(); }
    const QString &objectName() const { return m_name; }

    void whenMade(Wire wire)
    {
        if (m_window)
            wire(*m_window);
        m_wiring.push_back(std::move(wire));
    }

    // Destroys the window for good: it is not made again, and the wiring,
    // which refers to components that go with the station, is dropped.
    void reset()
    {
        m_make = nullptr;
        m_wiring.clear();
        m_window.reset();
    }

    T *operator->() { return get(); }
    T &operator*() { return *get(); }

private:
    QString m_name;
    Make m_make;
    std::vector<Wire> m_wiring;
    std::unique_ptr<T> m_window;
};

} // namespace kv512
