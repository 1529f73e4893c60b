/*
 * Tests the GTK shell's choice between the DMA-BUF and the shared-memory web view renderer. A
 * table runs choose_renderer over lists of render nodes and values of
 * WEBKIT_DISABLE_DMABUF_RENDERER, and checks the renderer, whether the shell sets the variable,
 * and the exact reason text; describe is checked for its one-line summary. probe_render_nodes runs
 * against a temporary folder laid out like /dev/dri and /sys/class/drm. apply_renderer_choice runs
 * on the real machine and process environment, so what it expects depends on whether a usable GPU
 * is found there.
 */
#include "shell/gtk/renderer_choice.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace shell::gtk;

namespace {

// The fields are given in order: path, driver, then read-and-write access. Access defaults to
// true, so most rows need only a path and a driver.
RenderNode node(std::string path, std::string driver, bool access = true) {
    return {std::move(path), std::move(driver), access};
}

// One row of the choice table. variable is nullopt when the environment variable is unset, and
// name becomes the generated test's name.
struct ChoiceCase {
    const char* name;
    std::vector<RenderNode> nodes;
    std::optional<std::string_view> variable;
    Renderer renderer;
    bool set_variable;
    const char* reason;
};

// gtest calls PrintTo when a row fails; printing only the name keeps the output short instead of
// dumping the node vectors.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChooseRenderer : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseRenderer, PicksTheRendererAndSaysWhy) {
    const ChoiceCase& c = GetParam();
    // The reason is compared as exact text, so any change in wording, or in the order the rejected
    // nodes are listed, fails these rows.
    const RendererChoice choice = choose_renderer(c.nodes, c.variable);
    EXPECT_EQ(choice.renderer, c.renderer);
    EXPECT_EQ(choice.set_variable, c.set_variable);
    EXPECT_EQ(choice.reason, c.reason);
}

// The suffix the reason carries when the shell sets the variable itself; DescribeRenderer builds
// its expected text from it.
const std::string kSet = "; setting WEBKIT_DISABLE_DMABUF_RENDERER=1";

// With the variable unset, a node that is readable and writable and whose driver is not vgem or
// vkms selects DMA-BUF, and an empty driver still counts. When no node qualifies, each rejected
// node is listed with its cause. With the variable set, these rows keep DMA-BUF for "0" but select
// shared memory for "1", "", "false" and " 0". In every one of those rows set_variable stays
// false, because the user's value is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseRenderer,
    testing::Values(
        // No variable: the render nodes decide.
        ChoiceCase{"NoDriFolder",
                   {},
                   std::nullopt,
                   Renderer::SharedMemory,
                   true,
                   "no usable GPU render node; setting WEBKIT_DISABLE_DMABUF_RENDERER=1"},
        ChoiceCase{"UsableGpu",
                   {node("/dev/dri/renderD128", "i915")},
                   std::nullopt,
                   Renderer::DmaBuf,
                   false,
                   "GPU render node /dev/dri/renderD128"},
        ChoiceCase{"UnknownDriverCounts",
                   {node("/dev/dri/renderD128", "")},
                   std::nullopt,
                   Renderer::DmaBuf,
                   false,
                   "GPU render node /dev/dri/renderD128"},
        ChoiceCase{"NoAccess",
                   {node("/dev/dri/renderD128", "amdgpu", false)},
                   std::nullopt,
                   Renderer::SharedMemory,
                   true,
                   "no usable GPU render node (/dev/dri/renderD128: no read and write access); setting "
                   "WEBKIT_DISABLE_DMABUF_RENDERER=1"},
        ChoiceCase{
            "MemoryOnlyDrivers",
            {node("/dev/dri/renderD128", "vgem"), node("/dev/dri/renderD129", "vkms")},
            std::nullopt,
            Renderer::SharedMemory,
            true,
            "no usable GPU render node (/dev/dri/renderD128: vgem is no GPU, /dev/dri/renderD129: vkms "
            "is no GPU); setting WEBKIT_DISABLE_DMABUF_RENDERER=1"},
        ChoiceCase{"OneUsableAmongOthers",
                   {node("/dev/dri/renderD128", "vgem"), node("/dev/dri/renderD129", "nouveau", false),
                    node("/dev/dri/renderD130", "amdgpu")},
                   std::nullopt,
                   Renderer::DmaBuf,
                   false,
                   "GPU render node /dev/dri/renderD130"},
        // Set by the user: kept as WebKit reads it, whatever the machine has.
        ChoiceCase{"ZeroKeepsDmaBufWithoutGpu",
                   {},
                   "0",
                   Renderer::DmaBuf,
                   false,
                   "WEBKIT_DISABLE_DMABUF_RENDERER=\"0\" is set"},
        ChoiceCase{"OneWithGpu",
                   {node("/dev/dri/renderD128", "i915")},
                   "1",
                   Renderer::SharedMemory,
                   false,
                   "WEBKIT_DISABLE_DMABUF_RENDERER=\"1\" is set"},
        ChoiceCase{"EmptyDisablesAsWebKitReadsIt",
                   {node("/dev/dri/renderD128", "i915")},
                   "",
                   Renderer::SharedMemory,
                   false,
                   "WEBKIT_DISABLE_DMABUF_RENDERER=\"\" is set"},
        ChoiceCase{"OtherTextDisables",
                   {},
                   "false",
                   Renderer::SharedMemory,
                   false,
                   "WEBKIT_DISABLE_DMABUF_RENDERER=\"false\" is set"},
        ChoiceCase{"ZeroPaddedIsNotZero",
                   {},
                   " 0",
                   Renderer::SharedMemory,
                   false,
                   "WEBKIT_DISABLE_DMABUF_RENDERER=\" 0\" is set"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// describe starts with "Web view renderer: ", names the renderer as "shared memory" or "DMA-BUF",
// and puts the reason in parentheses.
TEST(DescribeRenderer, NamesTheRendererAndTheReason) {
    EXPECT_EQ(describe(choose_renderer({}, std::nullopt)),
              "Web view renderer: shared memory (no usable GPU render node" + kSet + ")");
    EXPECT_EQ(describe(choose_renderer({node("/dev/dri/renderD128", "i915")}, std::nullopt)),
              "Web view renderer: DMA-BUF (GPU render node /dev/dri/renderD128)");
}

// A stand-in /dev/dri and /sys/class/drm in a temporary folder.
class ProbeRenderNodes : public testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test's name, so concurrent runs and the two
        // tests never share a folder; remove_all clears whatever an interrupted earlier run left.
        root_ = fs::temp_directory_path() / ("qh-renderer-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(dri());
        fs::create_directories(drm());
    }
    void TearDown() override {
        // The error_code overloads keep a failed permission change or removal from throwing out of
        // TearDown.
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }
    fs::path dri() const { return root_ / "dri"; }
    fs::path drm() const { return root_ / "drm"; }

    // A device entry (a plain file stands in for the character device) with `mode`, and its driver link.
    void add(const std::string& name, fs::perms mode, const std::string& driver = "") {
        // Writes one NUL byte so that the entry exists as a regular file whose mode then decides
        // whether the probe sees read and write access.
        std::ofstream(dri() / name).put('\0');
        fs::permissions(dri() / name, mode);
        if (!driver.empty()) {
            // The layout is drm/<name>/device/driver, a link to a folder named after the driver,
            // and the test expects that folder's name as the reported driver. Without a driver no
            // link is made, and the probe reports an empty driver.
            fs::create_directories(drm() / name / "device");
            fs::create_directories(root_ / "drivers" / driver);
            fs::create_directory_symlink(root_ / "drivers" / driver, drm() / name / "device" / "driver");
        }
    }

    fs::path root_;
};

TEST_F(ProbeRenderNodes, FindsRenderNodesWithAccessAndDriver) {
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    // card0 has access and a driver but is not a render node, so it must be skipped. The nodes are
    // added out of order, and the expected results come back sorted by path: renderD128,
    // renderD129, renderD130.
    add("card0", rw, "i915");
    add("renderD129", fs::perms::owner_read, "amdgpu");
    add("renderD128", rw, "i915");
    add("renderD130", rw);

    const std::vector<RenderNode> nodes = probe_render_nodes(dri(), drm());
    ASSERT_EQ(nodes.size(), 3u) << "card0 is no render node";
    EXPECT_EQ(nodes[0].path, (dri() / "renderD128").string());
    EXPECT_EQ(nodes[0].driver, "i915");
    EXPECT_EQ(nodes[1].path, (dri() / "renderD129").string());
    EXPECT_EQ(nodes[1].driver, "amdgpu");
    EXPECT_EQ(nodes[2].driver, "") << "no driver link";
    EXPECT_EQ(nodes[2].path, (dri() / "renderD130").string());
    if (::geteuid() != 0) { // root may write whatever the mode says
        // renderD129 has owner_read only, so it must be reported without read and write access.
        EXPECT_FALSE(nodes[1].readable_and_writable);
    }
    EXPECT_TRUE(nodes[0].readable_and_writable);
    EXPECT_TRUE(nodes[2].readable_and_writable);
}

TEST_F(ProbeRenderNodes, MissingOrUnreadableFolderHasNone) {
    // An absent folder, an empty one and one that cannot be listed all give no nodes rather than
    // an error; the last case needs a non-root user, since root can list it anyway.
    EXPECT_TRUE(probe_render_nodes(root_ / "absent", drm()).empty());
    EXPECT_TRUE(probe_render_nodes(dri(), drm()).empty()) << "an empty folder";
    if (::geteuid() != 0) {
        add("renderD128", fs::perms::owner_read | fs::perms::owner_write, "i915");
        fs::permissions(dri(), fs::perms::none);
        EXPECT_TRUE(probe_render_nodes(dri(), drm()).empty());
    }
}

TEST(ApplyRendererChoice, SetsTheVariableOnlyWithoutAGpuAndKeepsTheUsersValue) {
    ::unsetenv(kDisableDmabufVariable);
    const auto nodes = probe_render_nodes();
    const bool gpu = std::any_of(nodes.begin(), nodes.end(), is_usable_gpu);
    apply_renderer_choice();
    const char* value = std::getenv(kDisableDmabufVariable);
    if (gpu) {
        EXPECT_EQ(value, nullptr);
    } else {
        EXPECT_STREQ(value, "1");
    }

    ::setenv(kDisableDmabufVariable, "0", 1);
    apply_renderer_choice();
    EXPECT_STREQ(std::getenv(kDisableDmabufVariable), "0");
    ::unsetenv(kDisableDmabufVariable);
}

} // namespace
