/*
 * Decides whether WebKitGTK's web views draw through DMA-BUF or shared memory, based on the render
 * nodes found on disk and any value the user has set for the variable. probe_render_nodes lists
 * and inspects the nodes, and choose_renderer decides without side effects. describe turns the
 * choice into one log line. apply_renderer_choice runs the three in order and sets the variable
 * only when the choice asks for it.
 */
#include "shell/gtk/renderer_choice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace shell::gtk {

namespace fs = std::filesystem;

// A readable and writable node whose driver is unknown (empty) still counts as usable.
bool is_usable_gpu(const RenderNode& node) {
    return node.readable_and_writable && node.driver != "vgem" && node.driver != "vkms";
}

RendererChoice choose_renderer(const std::vector<RenderNode>& nodes,
                               std::optional<std::string_view> variable) {
    const std::string name = kDisableDmabufVariable;
    if (variable) {
        // Set by the user: WebKit's own reading of it (anything but "0" disables the DMA-BUF renderer).
        const std::string shown = "\"" + std::string(*variable) + "\"";
        // Only the exact string "0" keeps DMA-BUF; an empty value, "false" or "1" all select
        // shared memory, and set_variable stays false either way.
        if (*variable == "0")
            return {Renderer::DmaBuf, false, name + "=" + shown + " is set"};
        return {Renderer::SharedMemory, false, name + "=" + shown + " is set"};
    }
    // The first usable node in the given order wins; probe_render_nodes sorts by path, so
    // renderD128 is checked before renderD129.
    auto gpu = std::find_if(nodes.begin(), nodes.end(), is_usable_gpu);
    if (gpu != nodes.end())
        return {Renderer::DmaBuf, false, "GPU render node " + gpu->path};
    // Example: a single node /dev/dri/renderD128 on vgem gives "no usable GPU render node
    // (/dev/dri/renderD128: vgem is no GPU); setting WEBKIT_DISABLE_DMABUF_RENDERER=1".
    std::string reason = "no usable GPU render node";
    if (!nodes.empty()) {
        reason += " (";
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const RenderNode& node = nodes[i];
            reason += (i ? ", " : "") + node.path + ": ";
            reason += !node.readable_and_writable ? "no read and write access" : node.driver + " is no GPU";
        }
        reason += ")";
    }
    return {Renderer::SharedMemory, true, reason + "; setting " + name + "=1"};
}

std::vector<RenderNode> probe_render_nodes(const fs::path& dri, const fs::path& sys_drm) {
    std::vector<RenderNode> nodes;
    std::error_code error;
    // Errors end the loop without throwing: a missing folder gives an empty list, and a later
    // error keeps the nodes probed so far.
    for (fs::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("renderD"))
            continue;
        RenderNode node;
        node.path = it->path().string();
        // AT_EACCESS checks access with the effective user and group IDs.
        node.readable_and_writable = ::faccessat(AT_FDCWD, node.path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
        std::error_code link_error;
        // The driver is the last component of the device's driver symlink under sys_drm; if the
        // link cannot be read, driver stays empty.
        const fs::path driver = fs::read_symlink(sys_drm / name / "device" / "driver", link_error);
        if (!link_error)
            node.driver = driver.filename().string();
        nodes.push_back(std::move(node));
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const RenderNode& a, const RenderNode& b) { return a.path < b.path; });
    return nodes;
}

std::string describe(const RendererChoice& choice) {
    const char* renderer = choice.renderer == Renderer::DmaBuf ? "DMA-BUF" : "shared memory";
    return std::string("Web view renderer: ") + renderer + " (" + choice.reason + ")";
}

void apply_renderer_choice() {
    const char* value = std::getenv(kDisableDmabufVariable);
    const RendererChoice choice =
        choose_renderer(probe_render_nodes(), value ? std::optional<std::string_view>(value) : std::nullopt);
    if (choice.set_variable)
        ::setenv(kDisableDmabufVariable, "1", /*overwrite=*/0);
    std::fprintf(stderr, "%s\n", describe(choice).c_str());
    std::fflush(stderr);
}

} // namespace shell::gtk
