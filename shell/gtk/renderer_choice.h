// Which of WebKitGTK's two renderers the web views draw with. The DMA-BUF renderer (WebKit's default) draws
// through the GPU's render node; on a machine without one it draws through software GL, which holds animated
// views well below the display's rate and costs the web process much more memory. The shared-memory renderer
// draws on the CPU and keeps pace there. WebKit reads WEBKIT_DISABLE_DMABUF_RENDERER once, when the first web
// view needs a renderer: any value but "0" selects the shared-memory renderer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

inline constexpr const char* kDisableDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// One /dev/dri/renderD* entry as this process sees it.
struct RenderNode {
    std::string path;
    // The kernel driver behind it ("i915", "amdgpu", "virtio_gpu", "vgem", ...); empty when unknown.
    std::string driver;
    bool readable_and_writable = false;
};

enum class Renderer { DmaBuf, SharedMemory };

struct RendererChoice {
    Renderer renderer = Renderer::DmaBuf;
    // Whether the launcher sets WEBKIT_DISABLE_DMABUF_RENDERER=1 (never when the user has set it).
    bool set_variable = false;
    // Why, for the log line.
    std::string reason;
};

// Whether `node` is a GPU this process can render with: readable and writable, and not one of the kernel's
// memory-only stand-ins (vgem, vkms), which have no GPU behind them.
bool is_usable_gpu(const RenderNode& node);

// The renderer for these render nodes and the variable's current value (nullopt when unset). An explicit
// value is kept as WebKit reads it; without one, no usable GPU means the shared-memory renderer. Pure.
RendererChoice choose_renderer(const std::vector<RenderNode>& nodes,
                               std::optional<std::string_view> variable);

// The render nodes in `dri` (normally /dev/dri), sorted by path; none when the folder is missing. `sys_drm`
// is where their drivers are looked up (normally /sys/class/drm).
std::vector<RenderNode> probe_render_nodes(const std::filesystem::path& dri = "/dev/dri",
                                           const std::filesystem::path& sys_drm = "/sys/class/drm");

// The one log line for `choice`.
std::string describe(const RendererChoice& choice);

// Probes, decides, sets the variable when chosen and logs the choice to standard error. Main thread, before
// the first WebKit object is created and before any other thread reads the environment.
void apply_renderer_choice();

} // namespace shell::gtk
