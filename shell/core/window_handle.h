// The operations a plugin may perform on a window; the backend implements them. Main thread only.
#pragma once

#include "shell/core/result.h"

#include <string>

namespace shell {

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowHandle {
  public:
    virtual ~WindowHandle() = default;
    virtual std::string label() const = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual void toggle_maximize() = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual double scale_factor() const = 0;
    virtual WindowGeometry outer_geometry() const = 0;
    virtual WindowGeometry inner_geometry() const = 0;
    virtual std::string title() const = 0;
    // Starts an interactive move with the pointer button that is currently pressed.
    virtual Result<void> start_dragging() = 0;
};

} // namespace shell
