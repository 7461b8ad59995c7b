#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kv512 {

// A window made the first time something needs it, then kept until the
// station ends. Used like a pointer to the window: using it makes the
// window; made() tells whether it exists without making it.
template <class T>
class LazyWindow
{
public:
    using Make = std::function<std::unique_ptr<T>()>;

    LazyWindow() = default;
    explicit LazyWindow(Make make) : m_make(std::move(make)) {}
    LazyWindow(const LazyWindow &) = delete;
    LazyWindow &operator=(const LazyWindow &) = delete;

    T *get()
    {
        if (!m_window && m_make)
            m_window = m_make();
        return m_window.get();
    }
    T *made() const { return m_window.get(); }
    void reset() { m_window.reset(); }

    T *operator->() { return get(); }
    T &operator*() { return *get(); }

private:
    Make m_make;
    std::unique_ptr<T> m_window;
};

// What a window that keeps no window of its own holds of a LazyWindow: reads
// like a pointer to the window (using it makes the window); made() tells
// whether it exists without making it.
template <class T>
class WindowHandle
{
public:
    WindowHandle() = default;
    WindowHandle(std::nullptr_t) {}
    WindowHandle(LazyWindow<T> *window) : m_window(window) {}

    T *get() const { return m_window ? m_window->get() : nullptr; }
    T *made() const { return m_window ? m_window->made() : nullptr; }

    T *operator->() const { return get(); }
    operator T *() const { return get(); }

private:
    LazyWindow<T> *m_window = nullptr;
};

} // namespace kv512
